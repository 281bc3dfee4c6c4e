/*
 * Turns a character's hits and movement events into short pooled effects. Awake caches the motor,
 * adds a missing Footsteps and subscribes to the health's death event; OnDestroy takes the
 * subscription back. Receive places its effects at the point of impact, while the event handlers
 * go through SpawnHere and use the character's own position.
 */
#include "kit/CharacterEffects.h"

#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Footsteps.h"
#include "kit/Ports.h"

namespace kit {

namespace {
constexpr float kEffectSeconds = 3;
}  // namespace

void CharacterEffects::Awake() {
    motor_ = GetComponent<CharacterMotor>();
    if (!GetComponent<Footsteps>()) gameObject().AddComponent<Footsteps>();
    // The lambda holds this component's address, so the returned id is kept for OnDestroy to
    // remove the listener.
    if (auto* health = GetComponent<CharacterHealth>()) deathListener_ = health->onDeath.Add([this] { OnDeath(); });
}

void CharacterEffects::OnDestroy() {
    if (auto* health = GetComponent<CharacterHealth>()) health->onDeath.Remove(deathListener_);
}

void CharacterEffects::Receive(const TakenHit& taken) {
    // A character without a motor counts as alive here.
    if (CharacterMotor* m = motor_.get(); m && !m->isAlive) return;
    if (!useDamageParticle) return;
    const Hit& hit = taken.hit;
    if (hurtSoundTimer < 1) {
        hurtSoundTimer = 0.5f;
        SpawnEffect(engine(), "Hurt", hit.Position, kEffectSeconds);
    }
    // Blood only while the player stands out of cover, where the camera can see it.
    engine::GameObject* player = engine().FindWithTag("Player");
    // A player that went through CharacterHealth::PlayerDied has lost its tag and is not found
    // here, so it brings no more blood.
    auto* playerMotor = player ? player->GetComponent<CharacterMotor>() : nullptr;
    if (!playerMotor || !playerMotor->IsAiming) return;
    // The threshold itself counts as big: at 50, a hit of 50 shows BigHit and 49 BloodHit. This is
    // the raw damage, before the health's DamageMultiplier.
    SpawnEffect(engine(), hit.Damage >= BigDamageThreshold ? "BigHit" : "BloodHit", hit.Position, kEffectSeconds);
}

void CharacterEffects::SpawnHere(const char* tag) {
    SpawnEffect(engine(), tag, transform().position(), kEffectSeconds);
}

void CharacterEffects::OnLand() { SpawnHere("Land"); }
void CharacterEffects::OnFootstep() { SpawnHere("FootSteps"); }
void CharacterEffects::OnJump() { SpawnHere("Jump"); }
void CharacterEffects::OnBlock() { SpawnHere("Block"); }
void CharacterEffects::OnDeath() { SpawnHere("Death"); }
void CharacterEffects::OnResurrection() { SpawnHere("Resurrection"); }

void Describe(engine::TypeBuilder<CharacterEffects>& b) {
    b.Field("BigDamageThreshold", &CharacterEffects::BigDamageThreshold);
    b.Field("useDamageParticle", &CharacterEffects::useDamageParticle);
    b.Op("OnLand", &CharacterEffects::OnLand);
    b.Op("OnFootstep", &CharacterEffects::OnFootstep);
    b.Op("OnJump", &CharacterEffects::OnJump);
    b.Op("OnBlock", &CharacterEffects::OnBlock);
    b.Op("OnDeath", &CharacterEffects::OnDeath);
    b.Op("OnResurrection", &CharacterEffects::OnResurrection);
}

}  // namespace kit
