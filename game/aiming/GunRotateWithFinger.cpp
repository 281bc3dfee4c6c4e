/*
 * Turns a displayed model about the vertical axis, driven by the first touch and by elapsed time.
 * Update handles the drag and the idle spin but does nothing until StartUp has recorded the rest
 * angle. Lifting the finger starts RotateBack, whose id in rotateBackCoroutine lets a new drag
 * cancel it; once RotateBack reaches the rest angle it turns the idle spin on again.
 */
#include "game/aiming/GunRotateWithFinger.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"

namespace game {

namespace {
constexpr double kReturnDelay = 1.5;
constexpr double kReturnDuration = 1.5;
}  // namespace

float GunRotateWithFinger::ScreenHeight() const {
    auto* input = engine().Get<engine::Input>();
    return input ? input->screenSize().y : 0.0f;
}

bool GunRotateWithFinger::IsTouchWithinTopHalf(engine::Vec2 position) const {
    // The border lies at two thirds of the height, not at half: on a screen 1920 pixels high, y
    // must exceed 1280.
    return position.y > ScreenHeight() / 1.5f;
}

float GunRotateWithFinger::YAngle() const { return transform().eulerAngles().y; }

void GunRotateWithFinger::SetYAngle(float degrees) {
    engine::Vec3 e = transform().eulerAngles();
    transform().SetEulerAngles({e.x, degrees, e.z});
}

void GunRotateWithFinger::Start() { StartCoroutine(StartUp()); }

engine::Task GunRotateWithFinger::StartUp() {
    co_await engine::WaitForSeconds(0.85);
    // The angle is read before runFunc opens Update, so the idle spin can't have shifted it yet.
    initialYRotation = YAngle();
    runFunc = true;
}

void GunRotateWithFinger::Update() {
    if (!runFunc) return;
    engine::Transform& t = transform();
    auto* input = engine().Get<engine::Input>();
    if (input && input->touchCount() > 0) {
        const engine::Touch& touch = input->GetTouch(0);
        if (IsTouchWithinTopHalf(touch.position)) {
            if (touch.phase == engine::TouchPhase::Moved) {
                // The minus sign turns a rightward drag into a negative angle: 50 pixels at 0.2
                // give -10 degrees.
                float degrees = rotationSpeed * -touch.deltaPosition.x;
                t.SetRotation(glm::angleAxis(glm::radians(degrees), engine::kUp) * t.rotation());
                isDragging = true;
                if (rotateBackCoroutine) StopCoroutine(rotateBackCoroutine);
                rotateBackCoroutine = 0;
                isSlowRotating = false;
            } else if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
                isDragging = false;
                // One return at a time: a second lift restarts the wait.
                if (rotateBackCoroutine) StopCoroutine(rotateBackCoroutine);
                rotateBackCoroutine = StartCoroutine(RotateBack());
            }
        }
    }
    if (isSlowRotating) {
        float degrees = -slowRotationSpeed * static_cast<float>(engine().time().deltaTime);
        t.SetRotation(glm::angleAxis(glm::radians(degrees), engine::kUp) * t.rotation());
    }
}

engine::Task GunRotateWithFinger::RotateBack() {
    co_await engine::WaitForSeconds(kReturnDelay);
    const float start = YAngle();
    // Shortest signed turn to the rest angle. From 350 to 10, fmod gives -340 and adding 360 gives
    // 20, so the model turns 20 degrees forward and not 340 back.
    float d = std::fmod(initialYRotation - start, 360.0f);
    if (d < 0) d += 360;
    if (d > 180) d -= 360;
    double elapsed = 0;
    while (elapsed < kReturnDuration) {
        if (isDragging) {
            rotateBackCoroutine = 0;
            co_return;
        }
        elapsed += engine().time().deltaTime;
        float k = std::clamp(static_cast<float>(elapsed / kReturnDuration), 0.0f, 1.0f);
        SetYAngle(start + k * d);
        co_await engine::NextFrame();
    }
    // start + d can differ from the rest angle by a full turn or by rounding, so the recorded
    // value is written last.
    SetYAngle(initialYRotation);
    isSlowRotating = true;
    rotateBackCoroutine = 0;
}

void Describe(engine::TypeBuilder<GunRotateWithFinger>& b) {
    using G = GunRotateWithFinger;
    b.Field("restrictToTopHalf", &G::restrictToTopHalf);
    b.Field("rotationSpeed", &G::rotationSpeed);
    b.Field("initialYRotation", &G::initialYRotation);
    b.Field("isDragging", &G::isDragging);
    b.Field("runFunc", &G::runFunc);
    b.Field("isSlowRotating", &G::isSlowRotating);
    b.Field("slowRotationSpeed", &G::slowRotationSpeed);
}

}  // namespace game
