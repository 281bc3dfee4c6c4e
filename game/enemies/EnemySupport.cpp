#include "game/enemies/EnemySupport.h"

#include <cstdio>

#include "game/enemies/EnemyAI.h"
#include "game/enemies/EnemyPorts.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "kit/CharacterHealth.h"

namespace game {

engine::GameObject* FindPlayerObject(engine::Engine& engine) {
    if (auto* port = engine.Port<PlayerPort>())
        if (auto* p = port->PlayerCharacter()) return p;
    return engine.FindWithTag("Player");
}

std::string FormatDamage(float damage) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(damage));
    return buf;
}

void DealIfUnreceived(engine::GameObject& target, const Hit& hit, int received) {
    if (received > 0) return;
    if (auto* h = target.GetComponentInParent<kit::CharacterHealth>()) h->Deal(hit.Damage);
}

bool AlertEnemyOf(engine::GameObject& collider) {
    bool found = false;
    if (auto* rifle = collider.GetComponentInParent<EnemyAI>()) {
        found = true;
        if (!rifle->isAlerted) rifle->AlertEnemy();
    }
    if (auto* melee = collider.GetComponent<MeleeEnemyAI>()) {
        found = true;
        if (!melee->isAlerted) {
            melee->isAlerted = true;
            melee->DelayedStart();
        }
    }
    return found;
}

}  // namespace game
