#pragma once
// Turns the kit's aiming state into the crosshair the player sees, after every frame's updates:
// the fire and reload buttons, the crosshair colour (green over an enemy), the fade of the
// crosshair layer while looking through the scope, the pistol/sniper switch button, the sniper
// scope dot, and one of four animated crosshair shapes.
//
// The shapes form a small state machine through the per-state indexes: entering a state (its
// index 0) sets its index to 1 and plays its frames; finishing the frames resets the other three
// indexes. So staying in a state never replays its frames, and a later change re-enters cleanly.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "kit/Ports.h"

namespace engine {
class Image;
}
namespace kit {
class CharacterMotor;
class ThirdPersonCamera;
}  // namespace kit

namespace game {

// Provides kit::ShotPort while it is the instance (ShotFeedback.cpp).
class CrosshairController : public engine::Component, public kit::ShotPort {
public:
    /// The live instance (the first one created); null when none.
    static CrosshairController* Instance;

    engine::Ref<engine::Image> idleCrosshair, movingCrosshair, aimingCrosshair, shootingCrosshair;
    engine::Ref<engine::Image> shootingCrosshairAddOns;
    std::vector<std::string> idleStates, movingStates, aimingStates, shootingStates, shootingAddOns;
    /// Not read: the motor's moving flag is.
    bool isMoving = false;
    /// Set by the feedback of a shot at an enemy; cleared by the shooting sequence.
    bool isShooting = false;
    /// Not read: the motor's aiming state is.
    bool isAiming = false;
    /// The player character's motor (GameManager.Player's, at scene start).
    engine::Ref<kit::CharacterMotor> target;
    engine::Ref<kit::ThirdPersonCamera> _thirdPersonCamera;
    /// The layer holding the crosshairs; its canvas group's alpha is faded.
    engine::Ref<engine::GameObject> parentCanvas;
    float targetAlpha = 1;
    float currentAlpha = 1;
    float fadeSpeed = 5;
    engine::Ref<engine::Image> sniperDot;
    engine::Ref<engine::GameObject> killSkull;
    int idleIndex = 0, movingIndex = 0, aimingIndex = 0, shootingIndex = 0;
    /// Clips of the player's shot: the report at the gun, and the ring of a round striking cover,
    /// a wall or the ground (not a body). Empty: silent.
    std::string shotClip = "gunshot";
    std::string ricochetClip = "ricochet";

    void IdleCrosshairCall();
    void MovingCrosshairCall();
    void AimingCrosshairCall();
    void ShootingCrosshairCall();

    /// The aim camera's flags (false without a camera).
    bool CameraGotEnemy() const;
    /// The gun's shot feedback: haptics, the shot's sounds, the shooting shape, the tutorial's
    /// sniper step.
    void PlayerShot(const kit::ShotInfo& shot) override;
    bool CameraKillable() const;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void PlayShotSounds(const kit::ShotInfo& shot);
    engine::Task Idle();
    engine::Task Moving();
    engine::Task Aiming();
    engine::Task Shooting();
    engine::Task ShootingTail();
    void ShowShape(const engine::Ref<engine::Image>& image, bool shown);
};

void Describe(engine::TypeBuilder<CrosshairController>& b);

}  // namespace game
