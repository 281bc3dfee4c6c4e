#pragma once
// The game's own slow-motion and kill-camera pieces. The bullet camera of a killing shot itself
// (the decision, its start and its end) belongs to the player's gun and bullet in the kit; these
// are the scene-level extras: a bullet that flies to the aim point and hands the view back on
// contact, an orbiting kill camera, a scene bullet launcher, a gradual return to normal speed and
// a marker object. All use the engine's global time scale (1 is normal speed).
#include "engine/core/Engine.h"

namespace engine {
class Rigidbody;
class Camera;
}  // namespace engine

namespace kit {
class ThirdPersonCamera;
}

namespace game {

using engine::GameObject;
using engine::Ref;
using engine::Vec3;

/// A visible bullet flying straight to the aim camera's last HitPoint; the first trigger volume it
/// enters ends the flight and gives the view back to the gameplay camera.
class AS_Rotation : public engine::Component {
public:
    /// Not used.
    float Speed = 0;
    /// Distance per second of game time toward the hit point.
    float MovingSpeed = 0.8f;
    Ref<engine::Rigidbody> rb;
    /// The kit's gameplay camera, found on the main camera at creation.
    Ref<kit::ThirdPersonCamera> _thirdPersonCamera;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    Vec3 Target() const;
};

/// Where the kill camera looks on what it circles: the chest of its figure when that is drawn on
/// a posed humanoid rig (following the body as it falls), else a standing chest height above its
/// origin (which is at its feet).
Vec3 KillCameraFocus(const GameObject& target);

/// The kill camera: a child of what it circles. It slows the game to 0.35, drifts forward and
/// sideways while looking at its parent's upper body for 1.8 s of game time, and goes at 2 s,
/// restoring speed 1 and the main camera. While it runs, the touch controls are hidden and the
/// image effect (vignette and chromatic aberration) is strong.
class RotateCam : public engine::Component {
public:
    Ref<GameObject> target;
    /// Forward drift stopped.
    bool stop = false;
    /// True while a kill camera is drifting.
    static bool rot_cam_on;

    void StopIt();
    void FalseThis();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    engine::Camera* MainCamera() const;
    void HideControls();
    void RestoreControls();
    bool savedEffects_ = false;
    // The touch controls this camera hid, and the wave then in play: they come back only while
    // that wave is still fought (a wave end or the level's end meanwhile keeps them as it left them).
    bool hidControls_ = false;
    int hiddenAtLevel_ = -1, hiddenAtWave_ = -1;
    bool effectsWereOn_ = true;
    float vignetteWas_ = 0, aberrationWas_ = 0;
};

/// A scene-level bullet launcher (scene bindings call Bullet_Spawn).
class BulletSlowMo : public engine::Component {
public:
    engine::PrefabRef Bullet;
    Ref<GameObject> spawnposition;
    bool BulletActive = false;
    static BulletSlowMo* Instance;

    void Bullet_Spawn();
    /// Pauses all audio listening, 3 s of game time after the bullet appears.
    void Level_Completed();

    void Awake() override;
    void OnDestroy() override;
};

/// While active in a scene, any slow motion climbs back linearly to normal speed in
/// `slowDownLength` real seconds.
class TimeManager : public engine::Component {
public:
    float slowDownFactor = 0.05f;
    /// Real seconds to climb from 0 back to normal speed.
    float slowDownLength = 2;

    void DoSlowotion(float timeValue, float duration);
    void Update() override;
};

/// A marker object; `instance` is set when it starts.
class bulletRayHit1 : public engine::Component {
public:
    /// Not used.
    bool runningDetect = false;
    static bulletRayHit1* instance;

    void Start() override;
    void OnDestroy() override;
};

void RegisterBulletTimeTypes();

}  // namespace game
