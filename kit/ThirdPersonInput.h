#pragma once
// The player's input controller: turns the touch controls into motor actions. It is disabled
// while the player is walked along a scripted path. Reading the touch controls (aim pad, fire,
// reload) is the touch-input work; this piece owns the cover reset the game calls.
#include "engine/core/Engine.h"

namespace kit {

class CharacterMotor;

class ThirdPersonInput : public engine::Component {
public:
    /// Puts the character back into its cover pose and stops aiming, at once.
    void ResetPlayerToCover();

    void Awake() override;
    void OnDisable() override;

    CharacterMotor* motor() const;

private:
    engine::Ref<CharacterMotor> motor_;
};

void Describe(engine::TypeBuilder<ThirdPersonInput>& b);

}  // namespace kit
