#pragma once
// A displayed gun model the player spins with a finger in the upper third of the screen. It spins
// slowly by itself; a drag stops the spin and turns the model; 1.5 s after the finger lifts the
// model returns over 1.5 s to its rest angle (a new drag aborts the return), then spins again.
#include "engine/core/Engine.h"

namespace game {

class GunRotateWithFinger : public engine::Component {
public:
    /// Not consulted.
    bool restrictToTopHalf = true;
    /// Degrees per pixel of drag.
    float rotationSpeed = 0.2f;
    /// Rest angle about the vertical axis, taken 0.85 s after start.
    float initialYRotation = 0;
    bool isDragging = false;
    /// Input is handled once set.
    bool runFunc = false;
    /// Id of the pending return sequence (0: none).
    int rotateBackCoroutine = 0;
    bool isSlowRotating = true;
    /// Degrees per second of the idle spin.
    float slowRotationSpeed = 10;

    /// The screen position's y is above screen height / 1.5.
    bool IsTouchWithinTopHalf(engine::Vec2 position) const;

    void Start() override;
    void Update() override;

private:
    engine::Task StartUp();
    engine::Task RotateBack();
    float ScreenHeight() const;
    float YAngle() const;
    void SetYAngle(float degrees);
};

void Describe(engine::TypeBuilder<GunRotateWithFinger>& b);

}  // namespace game
