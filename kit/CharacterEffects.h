#pragma once
// The pooled effects of a character: blood and hurt effects for every hit it takes
// ("OnTakenHit"), and landing, footstep, jump, block, death and resurrection effects for the
// kit's movement events. Effects come from the game's effect pool by tag, for 3 s each. A
// character with effects also has footfalls: without a Footsteps of its own it gets one, which
// calls OnFootstep on every stride.
#include "engine/core/Engine.h"
#include "kit/Hit.h"

namespace kit {

class CharacterMotor;

class CharacterEffects : public engine::Component, public engine::Receiver<TakenHit> {
public:
    /// Hits of at least this damage show "BigHit" instead of "BloodHit".
    float BigDamageThreshold = 50;
    bool useDamageParticle = true;
    /// The hurt effect is shown while this is below 1.
    float hurtSoundTimer = 0;

    void Receive(const TakenHit& taken) override;

    void OnLand();
    void OnFootstep();
    void OnJump();
    void OnBlock();
    void OnDeath();
    void OnResurrection();

    void Awake() override;
    void OnDestroy() override;

private:
    void SpawnHere(const char* tag);
    engine::Ref<CharacterMotor> motor_;
    int deathListener_ = 0;
};

void Describe(engine::TypeBuilder<CharacterEffects>& b);

}  // namespace kit
