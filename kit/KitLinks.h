#pragma once
// What the kit's shot, hit and health pieces need of the game, reached through one seam so the
// kit depends on the engine only. The game fills the slots when its types are registered
// (game::RegisterHealthTypes); an empty slot has a documented answer, so the kit also runs on
// its own (tests, tools):
//
//   remote tuning      remoteBool / subscribeFetch: no store means the scene's values stay;
//   the level          enemiesLeftInWave, isLastWave, isSpecialWeaponLevel, enemyKilled,
//                      showControls: no level manager means no slow motion by wave, no kill
//                      report and nothing to hide;
//   enemies            enemyBehaviourOf, isRocketEnemy, killingHeadshot;
//   presentation       spawnEffect (the effect pool), playConcussion;
//   gun records        gunRecord: no record means the gun keeps its scene values;
//   the aim camera     aim: the camera's flags (all false without a camera).
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace kit {

class BaseGun;

/// What the aim camera last saw: the flags `fire` and the body parts read.
struct AimReadout {
    bool hasCamera = false;
    bool isGotEnemy = false;
    bool isKillable = false;
    bool isBoss = false;
    engine::Vec3 HitPoint{0};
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

struct KitLinks {
    // ---- remote tuning ----
    /// A remote boolean by key; nullopt when there is no store or no such value.
    std::function<std::optional<bool>(const std::string& key)> remoteBool;
    /// Calls `listener` on every completed remote fetch; returns an id for unsubscribeFetch.
    std::function<int(std::function<void()> listener)> subscribeFetch;
    std::function<void(int id)> unsubscribeFetch;

    // ---- the level ----
    /// `noOfEnemies` of the current wave of the current level; -1 when there is no level.
    std::function<int()> enemiesLeftInWave;
    /// The current wave is the level's last.
    std::function<bool()> isLastWave;
    /// The level chosen by the stored "UnlockedLevels" is a special-weapon level.
    std::function<bool()> isSpecialWeaponLevel;
    /// The level manager is told that an enemy was killed.
    std::function<void()> enemyKilled;
    /// Shows or hides the game's two control canvases (the bullet camera hides them).
    std::function<void(bool shown)> showControls;

    // ---- enemies ----
    /// The enemy behaviour on a character's object, or null.
    std::function<engine::Component*(engine::GameObject& owner)> enemyBehaviourOf;
    /// The enemy behaviour is a rocket-launcher enemy.
    std::function<bool(engine::Component& enemyBehaviour)> isRocketEnemy;
    /// A killing headshot landed: clip, feedback object, the enemy's and the level's counts.
    /// `enemyBehaviour` may be null.
    std::function<void(engine::Component* enemyBehaviour)> killingHeadshot;

    // ---- presentation ----
    /// A pooled effect by tag at a position for a number of game seconds.
    std::function<void(const std::string& tag, const engine::Vec3& position, float seconds)> spawnEffect;
    /// The game's concussion sound at the stored "sfxVolume".
    std::function<void()> playConcussion;

    // ---- gun records ----
    /// The record of the shop item a gun is (by its itemName); nullopt when it has none.
    std::function<std::optional<GunRecordValues>(const BaseGun& gun)> gunRecord;

    // ---- the aim camera ----
    /// The aim camera's flags. Empty: the kit's own camera when one exists, else all false.
    std::function<AimReadout(engine::Engine& engine)> aim;

    static KitLinks& Get();
    /// Drops every slot (tests).
    void Reset() { *this = KitLinks{}; }

    // Answers with the empty-slot defaults.
    std::optional<bool> RemoteBool(const std::string& key) const { return remoteBool ? remoteBool(key) : std::nullopt; }
    int EnemiesLeftInWave() const { return enemiesLeftInWave ? enemiesLeftInWave() : -1; }
    bool IsLastWave() const { return isLastWave && isLastWave(); }
    bool IsSpecialWeaponLevel() const { return isSpecialWeaponLevel && isSpecialWeaponLevel(); }
    void ShowControls(bool shown) const {
        if (showControls) showControls(shown);
    }
    void SpawnEffect(const std::string& tag, const engine::Vec3& position, float seconds) const {
        if (spawnEffect) spawnEffect(tag, position, seconds);
    }
    AimReadout Aim(engine::Engine& engine) const;
};

/// Reads "ShowSloMoAfterEveryKill", "ShowSloMoAfterEveryWave" and "ShowSloMoAfterEveryLevel"
/// from the remote store; each keeps its value when the store has none.
void ReadSloMoSwitches(bool& everyKill, bool& everyWave, bool& everyLevel);

/// Listens to completed remote fetches while enabled (the owner calls Enable/Disable from its
/// OnEnable/OnDisable); without a remote seam it does nothing.
class FetchSubscription {
public:
    explicit FetchSubscription(std::function<void()> onFetch) : onFetch_(std::move(onFetch)) {}
    ~FetchSubscription() { Disable(); }
    FetchSubscription(const FetchSubscription&) = delete;
    FetchSubscription& operator=(const FetchSubscription&) = delete;
    void Enable();
    void Disable();

private:
    std::function<void()> onFetch_;
    int id_ = 0;
};

/// The stored "UnlockedLevels" (0 without a preference store).
int StoredUnlockedLevels(engine::Engine& engine);
/// A stored int by key with a default (the default without a preference store).
int StoredInt(engine::Engine& engine, const std::string& key, int defaultValue);

}  // namespace kit
