#include "game/enemies/Enemies.h"

#include "game/enemies/BossAI.h"
#include "game/enemies/Prisoners.h"


namespace game {

void RegisterEnemyTypes() {
    // The base first: the kinds copy its fields and operations.
    engine::RegisterComponent<BaseCustomAI>("BaseCustomAI");
    engine::RegisterComponent<EnemyAI>("EnemyAI");
    engine::RegisterComponent<MeleeEnemyAI>("MeleeEnemyAI");
    engine::RegisterComponent<FlagMeleeAttack>("FlagMeleeAttack");
    engine::RegisterComponent<MeleeHit>("MeleeHit");
    engine::RegisterComponent<BossAI>("BossAI");
    engine::RegisterComponent<Bullet>("Bullet");
    engine::RegisterComponent<Prisoners>("Prisoners");
}

}  // namespace game
