#pragma once
// A drag-and-edge look-angle accumulator for free-look scenes: a drag that starts inside
// `touchArea` turns `MousePosition` (x pitch-like, y yaw-like), and a finger or held mouse at the
// left or right screen edge keeps turning it.
#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace game {

class CameraController : public engine::Component {
public:
    float rotationSpeed = 2;
    /// Width in pixels of the edge strips.
    float edgeThreshold = 100;
    float continuousRotationSpeed = 10;
    /// Not consulted.
    bool continuousHorizontalRotation = true;
    bool continuousVerticalRotation = false;
    /// Where a drag may start, in screen pixels; the whole screen at creation.
    engine::ScreenRect touchArea;
    engine::Vec2 startDragPos{0, 0};
    bool isDragging = false;
    engine::Vec3 continuousRotationDirection{0, 0, 0};
    /// The accumulated angles.
    engine::Vec2 MousePosition{0, 0};
    /// Outline colour of the touch area in design tools only.
    engine::Color touchAreaColor{0, 1, 0, 0.2f};

    void Awake() override;
    void Update() override;

private:
    void EdgeTest(engine::Vec2 position, float screenWidth);
};

void Describe(engine::TypeBuilder<CameraController>& b);

}  // namespace game
