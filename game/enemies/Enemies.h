#pragma once
// The enemies of a level: the shared base, the rifle enemy, the melee enemy with its baton, the
// shotgun enemies and the rocket enemy with its rocket.
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/enemies/RocketLauncherEnemy.h"
#include "game/enemies/ShotgunEnemy.h"

namespace game {

/// Registers the enemy component types (idempotent).
void RegisterEnemyTypes();

}  // namespace game
