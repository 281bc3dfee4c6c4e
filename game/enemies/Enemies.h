#pragma once
// The enemies of a level: the shared base, the rifle enemy and the melee enemy with its baton.
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/MeleeEnemyAI.h"

namespace game {

/// Registers the enemy component types (idempotent).
void RegisterEnemyTypes();

}  // namespace game
