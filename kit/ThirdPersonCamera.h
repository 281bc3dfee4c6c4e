#pragma once
// The aim camera: an over-the-shoulder view of the player character with a yaw `Horizontal` and a
// pitch `Vertical` (degrees, plus offsets added to them), framed per wave, zooming its field of
// view while the character aims or looks through a scope, and predicting every frame while the
// character aims whether the shot would land on an enemy and kill it.
//
// It drives an engine::Camera on its own object (added when missing), so the desktop build
// renders the aim view. The level's framing (is the player walking to the next cover, the current
// wave's angles) and the special-weapon level come through the level port; without one the
// camera frames nothing and predicts without the special-weapon rule. While enabled it provides
// the aim port the guns and body parts read.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "kit/Ports.h"

namespace engine {
class Camera;
}

namespace kit {

class CharacterMotor;

class ThirdPersonCamera : public engine::Component, public AimPort {
public:
    /// The character followed (the player). Its motor is taken from it.
    engine::Ref<engine::GameObject> Target;

    // ---- view angles, degrees ----
    float Horizontal = 0;
    float Vertical = 0;
    float HorizontalOffset = 0;
    float VerticalOffset = 0;
    /// Pitch limits of Vertical + VerticalOffset, so a long drag never turns the view over.
    float minVertical = -40;
    float maxVertical = 50;

    // ---- per-wave framing ----
    bool isSetCameraAngle = false;
    /// Counts down (at half speed) during a walk; the view follows the rig only once it is spent.
    float waitForCamera = 0;
    /// Yaw limits; unbounded until a wave sets them.
    float minHorizontal = -1e6f;
    float maxHorizontal = 1e6f;

    // ---- aim prediction ----
    bool isGotEnemy = false;
    bool isKillable = false;
    bool isBoss = false;
    engine::Vec3 HitPoint{0};
    /// Hits closer than this are the character's own cover or body, not a target.
    float minAimDistance = 2;
    float aimRayLength = 500;
    /// Layers the aim ray passes through (the player's own body, bullets, pick-ups).
    std::vector<std::string> ignoredLayers{"Character", "Ignore Raycast", "Projectile", "Pickup", "UI"};

    // ---- rig pose ----
    /// Point the camera turns about, in the target's space (its shoulders).
    engine::Vec3 pivot{0, 1.5f, 0};
    /// Camera position from the pivot in view space (right, up, forward), normal and aiming.
    engine::Vec3 cameraOffset{0.6f, 0.2f, -2.6f};
    engine::Vec3 aimOffset{0.5f, 0.1f, -1.6f};

    // ---- zoom ----
    float normalFieldOfView = 60;
    float aimFieldOfView = 45;
    float scopeFieldOfView = 20;
    /// Fraction per second of the remaining field-of-view change.
    float zoomSpeed = 10;

    /// Adds a drag: yaw and pitch, degrees.
    void Rotate(float yaw, float pitch);
    /// Places the camera from the angles and the target at once.
    void UpdatePosition();
    /// Casts the aim ray and sets isGotEnemy, isKillable, isBoss and HitPoint.
    void PredictAim();
    /// The per-wave framing step for a frame of `dt` game seconds.
    void UpdateFraming(float dt);

    float yaw() const { return Horizontal + HorizontalOffset; }
    float pitch() const { return Vertical + VerticalOffset; }
    CharacterMotor* motor() const;
    engine::Camera* camera() const;
    /// The target's own yaw and pitch, which the view eases toward during a walk.
    engine::Vec2 RigAngles() const;

    /// The last prediction's flags and point.
    AimReadout Aim() const override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    void ResolveMotor();
    /// The character or prop the last prediction rested on is dead or gone, so the flags it
    /// left no longer describe anything under the crosshair.
    bool AimedAtIsGone() const;
    engine::Ref<CharacterMotor> motor_;
    engine::Ref<engine::GameObject> motorOf_;
    std::uint32_t aimMask_ = 0xFFFFFFFFu;
    // What the flags were last set for (an enemy's body part or a destructible prop), when a
    // prediction set them.
    engine::Ref<engine::GameObject> aimedAt_;
    bool aimed_ = false;
    bool maskReady_ = false;
};

void Describe(engine::TypeBuilder<ThirdPersonCamera>& b);

}  // namespace kit
