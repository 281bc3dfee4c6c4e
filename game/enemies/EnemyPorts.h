#pragma once
// What the enemies need of the level scene, as ports the level's managers provide (see
// kit/Ports.h for the pattern). Nobody providing one is normal (enemy tests, a scene without a
// level): the answers written beside each apply.
#include "engine/core/Engine.h"

namespace game {

/// Kills and rewards. Provided by EnemyManager; absent: no kill report and no reward.
class EnemyReportPort {
public:
    virtual ~EnemyReportPort() = default;
    /// An enemy died: the kill counts against the current wave.
    virtual void EnemyKilled() = 0;
    /// Coins earned by a kill, credited when the level completes.
    virtual void AddReward(int coins) = 0;
};

/// The player as the enemies see it. Provided by GameManager; absent: the object tagged
/// "Player" and no stun effect.
class PlayerPort {
public:
    virtual ~PlayerPort() = default;
    /// The player character; null when the level has none.
    virtual engine::GameObject* PlayerCharacter() const = 0;
    /// The full-screen stun effect a melee hit shows; null when the level has none.
    virtual engine::GameObject* PlayerStunEffect() const = 0;
};

}  // namespace game
