/*
 * Heals the character health found through the toucher's parents, then deactivates the pick-up,
 * which also disappears when no such component is found.
 */
#include "game/health/PowerUps.h"

#include "engine/physics/Physics.h"
#include "kit/CharacterHealth.h"

namespace game {

void PowerUps::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& toucher = other.gameObject();
    if (toucher.tag != "Player") return;
    if (auto* health = toucher.GetComponentInParent<kit::CharacterHealth>()) health->Heal(kHealAmount);
    gameObject().SetActive(false);
}

}  // namespace game
