#pragma once
// What the enemies need of other areas, reached through small seams so the enemies build and
// test on their own and each area plugs its real behaviour in when it is registered:
//
//   EnemyLevelLink   the level scene's managers: the player, the kill report, the reward,
//                    the level's headshot count and the stun effect (wired to GameManager and
//                    EnemyManager by ConnectEnemiesToLevel when the level library is built in).
//   the kit's links  the body parts find the enemy behaviour of their owner and count killing
//                    head shots on it (ConnectEnemiesToKit, chained before the level's handler).
//
// Without a link every call has a documented empty answer: no level manager means no kill
// report and no reward. Remote tuning comes from the remote data store (RemoteDouble); without
// a store, or a key in it, the local defaults below stand.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "game/enemies/Hit.h"
#include "kit/Event.h"

namespace kit {
class CharacterHealth;
}

namespace game {

struct EnemyLevelLink {
    /// The player character (GameManager.Instance.Player). Empty: the object tagged "Player".
    std::function<engine::GameObject*()> player;
    /// True when the scene has a level manager (EnemyManager.Instance).
    std::function<bool()> hasLevelManager;
    /// EnemyManager.Instance.EnemyKilled().
    std::function<void()> enemyKilled;
    /// Starts EnemyManager.Instance.EnemyKilledCall directly.
    std::function<void()> enemyKilledCall;
    /// EnemyManager.Instance.reward += coins.
    std::function<void(int coins)> addReward;
    /// EnemyManager.Instance.totalHeadshots += 1.
    std::function<void()> addLevelHeadshot;
    /// GameManager.Instance.stunEffect.
    std::function<engine::GameObject*()> stunEffect;

    static EnemyLevelLink& Get();
    /// Drops every hook (tests).
    void Reset() { *this = EnemyLevelLink{}; }
};

/// Local defaults of the enemy tuning keys (health and kill rewards).
std::optional<double> EnemyRemoteDefault(const std::string& key);
/// The remote data store's double for `key`; else the local default (0 for unknown keys).
double RemoteDouble(const std::string& key);

/// Fills the kit's enemy slots: the behaviour of an owner, and the enemy's own headshot count
/// ahead of whatever killing-headshot handler was set before. Called by RegisterEnemyTypes.
void ConnectEnemiesToKit();

/// Wires the links and the level's enemy hooks to the level library when it is built in;
/// does nothing otherwise. Called by RegisterEnemyTypes.
void ConnectEnemiesToLevel();

// ---- small helpers shared by the enemy kinds ----

/// The player object as the link answers it (may be null).
engine::GameObject* FindPlayerObject(engine::Engine& engine);
/// Preference-store reads with defaults when there is no store.
int StoredInt(engine::Engine& engine, const std::string& key, int defaultValue);
float StoredFloat(engine::Engine& engine, const std::string& key, float defaultValue);
/// The stored "sfxVolume" (default 1).
float SfxVolume(engine::Engine& engine);
/// The float in general notation, up to 7 significant digits (35 -> "35", 17.5 -> "17.5").
std::string FormatDamage(float damage);

/// Deals damage to a character that has no hit intake of its own yet: when nothing on `target`
/// received the hit, its character health takes the damage (the kit's hit intake replaces this).
void DealIfUnreceived(engine::GameObject& target, const Hit& hit, int received);

}  // namespace game
