/*
 * Turns touches, or the left mouse button when there is no touch, into a running pair of look
 * angles. Each update first handles the pointer, which may add a drag step and set or clear an
 * edge direction, and then applies that direction whichever branch ran. The angles stay in
 * MousePosition; nothing here moves a camera.
 */
#include "game/aiming/CameraController.h"

namespace game {

void CameraController::Awake() {
    // Scene data may give its own area; an empty one means the whole screen.
    if (touchArea.width <= 0 || touchArea.height <= 0) {
        auto* input = engine().Get<engine::Input>();
        engine::Vec2 screen = input ? input->screenSize() : engine::Vec2{0, 0};
        touchArea = {0, 0, screen.x, screen.y};
    }
}

// With a threshold of 100 on a 1920-pixel screen, x up to 100 gives y = -1 and x from 1820 gives y
// = +1. On a screen 200 pixels wide or less both strips can match, and they cancel out.
void CameraController::EdgeTest(engine::Vec2 position, float screenWidth) {
    continuousRotationDirection = {0, 0, 0};
    if (position.x <= edgeThreshold) continuousRotationDirection += engine::Vec3{0, -1, 0};
    if (position.x >= screenWidth - edgeThreshold) continuousRotationDirection += engine::Vec3{0, 1, 0};
}

void CameraController::Update() {
    auto* input = engine().Get<engine::Input>();
    if (!input) return;
    const float dt = static_cast<float>(engine().time().deltaTime);
    const float width = input->screenSize().x;

    if (input->touchCount() > 0) {
        const engine::Touch& touch = input->GetTouch(0);
        switch (touch.phase) {
            case engine::TouchPhase::Began:
                if (touchArea.Contains(touch.position)) {
                    isDragging = true;
                    startDragPos = touch.position;
                }
                break;
            case engine::TouchPhase::Moved:
                if (isDragging) {
                    // The axes cross over: vertical travel changes x and horizontal travel changes
                    // y. At speed 2 and a 0.02 s frame, 50 pixels to the right lower y by 2.
                    MousePosition.x += touch.deltaPosition.y * rotationSpeed * dt;
                    MousePosition.y -= touch.deltaPosition.x * rotationSpeed * dt;
                }
                // Runs without a drag too, so a finger that went down outside the touch area can
                // still turn the view at an edge.
                EdgeTest(touch.position, width);
                break;
            case engine::TouchPhase::Ended:
            case engine::TouchPhase::Canceled:
                isDragging = false;
                continuousRotationDirection = {0, 0, 0};
                break;
            // The direction is left as it was, which keeps a finger resting at the edge turning.
            case engine::TouchPhase::Stationary:
                break;
        }
    } else if (input->GetMouseButton(0) || input->GetMouseButtonUp(0)) {
        engine::Vec2 mouse = input->mousePosition();
        if (input->GetMouseButtonDown(0) && touchArea.Contains(mouse)) {
            isDragging = true;
            startDragPos = mouse;
        }
        // The release frame enters this branch through GetMouseButtonUp, so that the drag and the
        // edge direction get cleared.
        if (input->GetMouseButtonUp(0)) {
            isDragging = false;
            continuousRotationDirection = {0, 0, 0};
        } else {
            if (isDragging) {
                engine::Vec2 d = mouse - startDragPos;
                MousePosition.x += d.y * rotationSpeed * dt;
                MousePosition.y -= d.x * rotationSpeed * dt;
                // The start point follows the mouse, so each step measures only the travel since
                // the last frame.
                startDragPos = mouse;
            }
            EdgeTest(mouse, width);
        }
    } else {
        isDragging = false;
    }

    if (continuousRotationDirection != engine::Vec3{0, 0, 0}) {
        const float k = continuousRotationSpeed * rotationSpeed * dt;
        // Subtracting makes the right edge lower y, the same way a drag to the right does. At the
        // default speeds a 0.02 s frame gives k = 10 * 2 * 0.02 = 0.4.
        MousePosition -= engine::Vec2{continuousRotationDirection.x, continuousRotationDirection.y} * k;
    }
}

void Describe(engine::TypeBuilder<CameraController>& b) {
    using C = CameraController;
    b.Field("rotationSpeed", &C::rotationSpeed);
    b.Field("edgeThreshold", &C::edgeThreshold);
    b.Field("continuousRotationSpeed", &C::continuousRotationSpeed);
    b.Field("continuousHorizontalRotation", &C::continuousHorizontalRotation);
    b.Field("continuousVerticalRotation", &C::continuousVerticalRotation);
    b.Field("touchArea", &C::touchArea);
    b.Field("isDragging", &C::isDragging);
    b.Field("MousePosition", &C::MousePosition);
    b.Field("touchAreaColor", &C::touchAreaColor);
}

}  // namespace game
