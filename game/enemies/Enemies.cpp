#include "game/enemies/Enemies.h"

#include "game/enemies/EnemyLinks.h"

namespace game {

void RegisterEnemyTypes() {
    // The base first: the kinds copy its fields and operations.
    engine::RegisterComponent<BaseCustomAI>("BaseCustomAI");
    engine::RegisterComponent<EnemyAI>("EnemyAI");
    engine::RegisterComponent<MeleeEnemyAI>("MeleeEnemyAI");
    engine::RegisterComponent<FlagMeleeAttack>("FlagMeleeAttack");
    engine::RegisterComponent<MeleeHit>("MeleeHit");
    engine::RegisterComponent<HudText>("HudText");
    engine::RegisterComponent<HudBar>("HudBar");
    ConnectEnemiesToKit();
    ConnectEnemiesToLevel();
}

void Describe(engine::TypeBuilder<HudText>& b) { b.Field("text", &HudText::text); }
void Describe(engine::TypeBuilder<HudBar>& b) { b.Field("fillAmount", &HudBar::fillAmount); }

}  // namespace game
