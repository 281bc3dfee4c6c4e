#pragma once
// What the kit needs of the game it runs in, as small abstract ports. The game implements each
// and provides it to the engine that runs it (`engine().Provide<LevelPort>(this)` in Awake);
// the kit asks `engine().Port<LevelPort>()`. Nobody providing a port is normal (kit tests,
// tools, a scene without a level): every caller then uses the answer written beside the port.
//
//   port              provided by (game)          answer when absent
//   LevelPort         EnemyManager                no level: no wave rules, no kill report
//   PresentationPort  GameManager                 nothing shown or played
//   EffectPort        PoolManager                 no pooled effect
//   ShotPort          CrosshairController         the shot has no feedback
//   TuningPort        GameManager                 scene values stay (no remote, no record)
//   SettingsPort      GameManager                 haptics off, no level unlocked, full volume
//   AimPort           kit::ThirdPersonCamera      nothing aimed at
//
// What the kit needs of one enemy (its behaviour on the character's object) is not a port but an
// interface the enemy behaviour implements: EnemyTarget, found with GetComponent.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace kit {

class BaseGun;

/// The camera angles of one wave, degrees.
struct WaveFraming {
    float minCameraAngle = -1e6f;
    float maxCameraAngle = 1e6f;
    float cameraAngle = 0;
    float verticalCameraAngle = 0;
};

/// The level being played.
class LevelPort {
public:
    virtual ~LevelPort() = default;
    /// `noOfEnemies` of the current wave of the current level; -1 when there is none.
    virtual int EnemiesLeftInWave() const = 0;
    /// The current wave is the level's last.
    virtual bool IsLastWave() const = 0;
    /// The level chosen by the stored "UnlockedLevels" is a special-weapon level.
    virtual bool IsSpecialWeaponLevel() const = 0;
    /// A character that is neither the player nor an enemy behaviour died: count it as a kill.
    virtual void EnemyKilled() = 0;
    /// A killing headshot landed: the level's headshot count goes up by one.
    virtual void CountKillingHeadshot() = 0;
    /// The player character walks to the next cover (the aim camera eases to the rig meanwhile).
    virtual bool IsWalking() const = 0;
    /// The framing of the current wave; nullopt when there is none.
    virtual std::optional<WaveFraming> CurrentWaveFraming() const = 0;
};

/// Sounds and screens of the level scene.
class PresentationPort {
public:
    virtual ~PresentationPort() = default;
    /// Shows or hides the two control canvases (the bullet camera hides them).
    virtual void ShowControls(bool shown) = 0;
    /// The concussion sound of a heavy hit on the player.
    virtual void PlayConcussion() = 0;
    /// The killing-headshot clip and feedback object.
    virtual void KillingHeadshot() = 0;
};

/// Pooled effects.
class EffectPort {
public:
    virtual ~EffectPort() = default;
    /// Shows the pooled effect `tag` at `position` for `seconds` of game time.
    virtual void SpawnEffect(const std::string& tag, const engine::Vec3& position, float seconds) = 0;
};

/// One player shot that consumed a bullet.
struct ShotInfo {
    /// The gun's object.
    engine::GameObject* gun = nullptr;
    /// The shot came from a sniper rifle.
    bool sniper = false;
    /// The object the shot's ray struck (null: nothing within range) and where.
    engine::GameObject* struck = nullptr;
    engine::Vec3 point{0};
};

/// Feedback on the player's shots.
class ShotPort {
public:
    virtual ~ShotPort() = default;
    /// Called by the gun once per shot that consumed a bullet.
    virtual void PlayerShot(const ShotInfo& shot) = 0;
};

/// The current values of one gun record, as the shop computed them for its upgrade level.
struct GunRecordValues {
    bool isPistol = false;
    bool isSniper = false;
    bool isSelected = false;
    float currentMagazineSize = 0;
    float currentAccuracyAndZoom = 0;
    float currentGunDamage = 0;
    /// The designer values of the record's second level (used for records that are neither).
    float magazineSizeSecond = 0;
    float gunDamageSecond = 0;
};

/// Remote tuning and saved gun records.
class TuningPort {
public:
    virtual ~TuningPort() = default;
    /// The remote boolean `key` over its local default; nullopt when neither knows the key.
    virtual std::optional<bool> RemoteBool(const std::string& key) const = 0;
    /// Calls `listener` after every completed remote fetch; the id is for Unsubscribe.
    virtual int SubscribeFetch(std::function<void()> listener) = 0;
    virtual void UnsubscribeFetch(int id) = 0;
    /// The record of the shop item `gun` is (by its itemName); nullopt when it has none.
    virtual std::optional<GunRecordValues> GunRecord(const BaseGun& gun) const = 0;
};

/// Saved settings and progress the kit acts on.
class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    /// Haptic pulses play (the stored "HapticsStatus" is 1).
    virtual bool HapticsOn() const = 0;
    /// The stored "UnlockedLevels".
    virtual int UnlockedLevels() const = 0;
    /// The stored "sfxVolume" (0..1), at which one-shot sounds play.
    virtual float SfxVolume() const = 0;
};

/// What the aim camera last saw.
struct AimReadout {
    bool hasCamera = false;
    bool isGotEnemy = false;
    bool isKillable = false;
    bool isBoss = false;
    engine::Vec3 HitPoint{0};
};

/// The aim camera (provided while an aim camera is enabled).
class AimPort {
public:
    virtual ~AimPort() = default;
    /// The flags and point of the last aim prediction.
    virtual AimReadout Aim() const = 0;
};

/// The enemy behaviour on a character's object, as the body parts see it.
class EnemyTarget {
public:
    virtual ~EnemyTarget() = default;
    /// A rocket-launcher enemy (the boss rule of the slow motion).
    virtual bool IsRocketEnemy() const = 0;
    /// A killing headshot landed on this enemy: its own count goes up by one.
    virtual void CountKillingHeadshot() = 0;
};

// ---- the answers with nobody providing ----

/// The aim port's readout; all false without an aim camera.
AimReadout ReadAim(engine::Engine& engine);
/// The remote boolean through the tuning port; `value` stays when there is none.
void ReadRemoteSwitch(engine::Engine& engine, const std::string& key, bool& value);
/// Reads "ShowSloMoAfterEveryKill", "ShowSloMoAfterEveryWave" and "ShowSloMoAfterEveryLevel";
/// each keeps its value without an answer.
void ReadSloMoSwitches(engine::Engine& engine, bool& everyKill, bool& everyWave, bool& everyLevel);
/// Spawns a pooled effect when there is a pool.
void SpawnEffect(engine::Engine& engine, const std::string& tag, const engine::Vec3& position, float seconds);
/// Shows or hides the level's controls when there is a level scene.
void ShowControls(engine::Engine& engine, bool shown);
bool HapticsOn(engine::Engine& engine);
int UnlockedLevels(engine::Engine& engine);
/// The stored effects volume; 1 without a settings port.
float SfxVolume(engine::Engine& engine);

/// Listens to completed remote fetches while enabled (the owner calls Enable/Disable from its
/// OnEnable/OnDisable); without a tuning port it does nothing. The port is looked up at Enable,
/// so a component enabled before the game's managers woke listens from its next enable.
class FetchSubscription {
public:
    explicit FetchSubscription(std::function<void()> onFetch) : onFetch_(std::move(onFetch)) {}
    ~FetchSubscription() { Disable(); }
    FetchSubscription(const FetchSubscription&) = delete;
    FetchSubscription& operator=(const FetchSubscription&) = delete;
    void Enable(engine::Engine& engine);
    void Disable();

private:
    std::function<void()> onFetch_;
    // Kept with the id: the port may be withdrawn (its provider destroyed) before we disable.
    engine::Engine* engine_ = nullptr;
    TuningPort* port_ = nullptr;
    int id_ = 0;
};

}  // namespace kit
