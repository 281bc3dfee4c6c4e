/*
 * Pairs the enemy behaviours, their projectiles and the prisoner components with the string names
 * the engine registers them under, in one fixed run of calls that keeps no state of its own.
 */
#include "game/enemies/Enemies.h"

#include "game/enemies/BossAI.h"
#include "game/enemies/Prisoners.h"
#include "game/enemies/PrisonersEscape.h"
#include "game/enemies/RocketLauncherEnemy.h"
#include "game/enemies/ShotgunEnemy.h"


namespace game {

void RegisterEnemyTypes() {
    // The base first: the kinds copy its fields and operations.
    engine::RegisterComponent<BaseCustomAI>("BaseCustomAI");
    // EnemyAI's Describe names BaseCustomAI through Base, so the line above has to stay ahead of
    // this one.
    engine::RegisterComponent<EnemyAI>("EnemyAI");
    engine::RegisterComponent<MeleeEnemyAI>("MeleeEnemyAI");
    engine::RegisterComponent<FlagMeleeAttack>("FlagMeleeAttack");
    engine::RegisterComponent<MeleeHit>("MeleeHit");
    engine::RegisterComponent<ShotgunEnemy>("ShotgunEnemy");
    engine::RegisterComponent<ShotgunEnemyTwo>("ShotgunEnemyTwo");
    engine::RegisterComponent<RocketLauncherEnemy>("RocketLauncherEnemy");
    engine::RegisterComponent<RocketLauncherBullet>("RocketLauncherBullet");
    engine::RegisterComponent<BossAI>("BossAI");
    engine::RegisterComponent<Bullet>("Bullet");
    engine::RegisterComponent<Prisoners>("Prisoners");
    engine::RegisterComponent<PrisonersEscape>("PrisonersEscape");
}

}  // namespace game
