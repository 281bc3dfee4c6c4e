#pragma once
// The enemies of a level: the shared base, the rifle enemy and the melee enemy with its baton.
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/MeleeEnemyAI.h"

namespace game {

/// Registers the enemy component types (idempotent) and connects the enemies to the level
/// library's hooks when it is built in.
void RegisterEnemyTypes();

}  // namespace game
