#pragma once
// Level set pieces: explosive barrels and a shootable security camera, car alarms, doors that
// swing when something explodes beside them, the boss introduction of level index 13, objects
// that exist only before or after a certain level, and the provider of the level's PropPort.
// Timed steps run in game time.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "game/enemies/Hit.h"
#include "game/level/LevelPorts.h"

namespace engine {
class Animator;
class AudioSource;
class Camera;
}  // namespace engine

namespace game {

using engine::GameObject;
using engine::Ref;
using engine::Vec3;
class BaseCustomAI;

/// An oil barrel, a fire hydrant (no behaviour) or a security camera; a prop may be several.
/// A detonation re-tags the prop "Untagged" first, so a chain never reaches it twice.
class InteractableProps : public engine::Component, public engine::Receiver<Hit> {
public:
    bool oilBarrel = false;
    bool fireHydrant = false;
    bool securityCamera = false;
    /// Shown on detonation (a particle effect).
    Ref<GameObject> explosionParticle;
    float explosionRadius = 50;
    float explosionForce = 50;
    float upwardModifier = 1;
    /// Damage at the centre; falls off linearly to 0 at explosionRadius.
    float CenterDamage = 150;
    /// Set off with this one when tagged "Destructable".
    std::vector<Ref<InteractableProps>> surroundingBarrels;
    /// Layer names searched by the blast.
    std::vector<std::string> layerMask;

    void OnHit(Hit hit);
    void Explode();
    void ApplyDamage(GameObject& target, Vec3 point, Vec3 normal, float fraction);
    void DestroyBarrel();

    void Receive(const Hit& hit) override { OnHit(hit); }
    void Awake() override;

    bool detonated() const { return detonated_; }

private:
    std::uint32_t mask_ = engine::kAllLayers;
    // A prop goes off once: a wave start may detonate a barrel a shot or a chain already set off.
    bool detonated_ = false;
};

/// A security camera's sweep: its object turns `angle` degrees either side of where it was
/// placed, there and back every `period` seconds, until a shot kills the tween.
class SecuritySweep : public engine::Component {
public:
    float angle = 40;
    float period = 3;
    void Start() override;
};

/// A car whose alarm sounds once, for the length of its clip, when an explosion reaches it.
class CarAlarm : public engine::Component {
public:
    Ref<engine::AudioSource> alarmSound;
    Ref<GameObject> carLights;

    void CarDamaged(std::string damageType);
    void Awake() override;

private:
    engine::Task Alarm();
    bool sounding_ = false;
};

/// A door whose animator's trigger "Door" opens it (explosions and wave starts). On the desktop
/// the door's leaf (its first child, or itself) swings `swingDegrees` about the hinge when the
/// animator reaches its "Open" state.
class DoorOpening : public engine::Component {
public:
    Ref<engine::Animator> animator;
    float swingDegrees = 100;

    void Awake() override;
    void Update() override;

private:
    bool swung_ = false;
};

/// The 10 s boss introduction, only when the stored "UnlockedLevels" is 13: its own camera, black
/// bars, boss music and voice, then the boss and its escort are released. Without `mainCamera`
/// the object tagged "MainCamera" is the one switched off and on. On any other level it
/// releases the escort and the boss at once, so no enemy of the wave is left hidden.
class BossCutScene : public engine::Component {
public:
    Ref<GameObject> mainCamera;
    Ref<GameObject> animationCamera;
    /// The level's boss (an enemy with isBoss set).
    Ref<BaseCustomAI> bossEnemy;
    std::vector<Ref<GameObject>> enemiesToEnable;
    Ref<engine::Animator> bossAnimator;
    Ref<GameObject> bossCanvas;
    Ref<GameObject> blackBarTop;
    Ref<GameObject> blackBarBottom;
    Ref<engine::AudioSource> bossMusic;
    Ref<engine::AudioSource> bossVO;

    static constexpr int kBossLevel = 13;

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;

    bool started() const { return started_; }

private:
    engine::Task Sequence();
    engine::Camera* MainCamera();
    void Release();
    void SetControlsShown(bool shown);
    bool started_ = false;
};

/// Exists only up to level 12: destroyed at creation when "UnlockedLevels" is above 12.
class AgentUnlocked : public engine::Component {
public:
    void Awake() override;
};

/// Headgear and vest by level: below 12 as the flags say, from 12 on both. Needs both set.
class Costumes : public engine::Component {
public:
    Ref<GameObject> Helmet;
    Ref<GameObject> Vest;
    bool canWearHelmet = false;
    bool canWearVest = false;

    void Awake() override;
};

/// Hides `hat` whenever enabled.
class RemoveHat : public engine::Component {
public:
    Ref<GameObject> hat;
    void OnEnable() override;
};

/// Data only: the enemies a scripted event alerts.
class EnemiesToEnable : public engine::Component {
public:
    std::vector<Ref<GameObject>> enemiesToAlert;
};

/// The level's PropPort: detonates the explosive prop on an object as a shot would.
class PropDetonator : public engine::Subsystem, public PropPort {
public:
    void Detonate(GameObject& prop) override;
};

void RegisterPropTypes();

}  // namespace game
