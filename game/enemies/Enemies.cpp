#include "game/enemies/Enemies.h"


namespace game {

void RegisterEnemyTypes() {
    // The base first: the kinds copy its fields and operations.
    engine::RegisterComponent<BaseCustomAI>("BaseCustomAI");
    engine::RegisterComponent<EnemyAI>("EnemyAI");
    engine::RegisterComponent<MeleeEnemyAI>("MeleeEnemyAI");
    engine::RegisterComponent<FlagMeleeAttack>("FlagMeleeAttack");
    engine::RegisterComponent<MeleeHit>("MeleeHit");
}

}  // namespace game
