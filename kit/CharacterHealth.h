#pragma once
// Health of a character (the player or an enemy). Damage and healing are in health points;
// the full damage step of shots (the hit record, headshots) builds on `Deal`.
#include "engine/core/Engine.h"
#include "kit/Event.h"

namespace kit {

class CharacterHealth : public engine::Component {
public:
    float Health = 100;
    float MaxHealth = 100;
    /// Set once the health reached 0; a dead character takes no more damage or healing.
    bool isDead = false;

    /// Raised once, when the health reaches 0.
    Event<> onDeath;
    /// Raised after every change, with the new health.
    Event<float> onChanged;

    /// Adds `amount` (clamped to MaxHealth). Ignored when dead or when amount is not positive.
    void Heal(float amount);
    /// Subtracts `amount`; at 0 the character dies (its motor's Die, then onDeath).
    void Deal(float amount);

    void Awake() override;
};

}  // namespace kit
