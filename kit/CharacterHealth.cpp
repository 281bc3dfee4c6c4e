/*
 * Keeps a character's health and turns its changes into events, player feedback and death. A
 * TakenHit goes through Receive to Deal, which lowers Health, reports the change and, at zero,
 * runs the death steps once. Healing and regeneration share Heal, and ReportChange compares with
 * the last reported value so that listeners hear only real changes. The hit flash and the death
 * image share one picture and one coroutine id, fadeTask_, so a running fade is stopped before
 * either takes over.
 */
#include "kit/CharacterHealth.h"

#include <algorithm>

#include "engine/device/Device.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Ui.h"
#include "kit/CharacterMotor.h"
#include "kit/Ports.h"
#include "kit/ThirdPersonInput.h"

namespace kit {

namespace {

// Hits above this amount knock the player back into cover with the long flash.
constexpr float kHeavyHit = 70;
constexpr float kHeavyFlashSeconds = 1.5f;
constexpr float kLightFlashSeconds = 0.5f;

void PlayHaptic(engine::Engine& engine, engine::HapticPreset preset) {
    if (!HapticsOn(engine)) return;
    if (auto* device = engine.Get<engine::DeviceServices>()) device->PlayHaptic(preset);
}

}  // namespace

void CharacterHealth::Awake() {
    // Deal clamps Health between 0 and MaxHealth, which needs an upper bound that is not negative.
    if (MaxHealth <= 0) MaxHealth = 1;
    if (Health > MaxHealth) Health = MaxHealth;
    // A character that starts with no health is dead from the outset without onDeath being raised,
    // since Deal refuses it.
    isDead = Health <= 0;
    lastReported_ = Health;
    motor_ = GetComponent<CharacterMotor>();
}

void CharacterHealth::Update() {
    // At 5 points a second, a frame of 0.02 s heals 0.1 and raises the heal events like any other
    // heal.
    if (Regeneration > 0 && !isDead && Health < MaxHealth)
        Heal(Regeneration * static_cast<float>(engine().time().deltaTime));
}

void CharacterHealth::ReportChange() {
    if (Health == lastReported_) return;
    lastReported_ = Health;
    onChanged.Raise(Health);
}

void CharacterHealth::Heal(float amount) {
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (isDead || !(amount > 0)) return;
    Health = std::min(MaxHealth, Health + amount);
    ReportChange();
    onHealed.Raise(Health);
}

void CharacterHealth::SetHealthAndMax(float value) {
    MaxHealth = value;
    Health = value;
    ReportChange();
}

void CharacterHealth::OnDamage(engine::Vec3 attackerPosition) {
    if (auto* device = engine().Get<engine::DeviceServices>())
        device->ShowDamageDirection(attackerPosition - transform().position());
}

void CharacterHealth::Deal(float amount) {
    if (!(Health > 0) || !IsTakingDamage) return;
    amount = std::max(amount * DamageMultiplier, 0.0f);  // also turns NaN into 0
    const bool player = gameObject().tag == "Player";
    if (player) {
        PlayHaptic(engine(), engine::HapticPreset::SoftImpact);
        // Compares the multiplied amount, strictly: 50 with a multiplier of 1.5 is 75 and heavy,
        // exactly 70 is light.
        if (amount > kHeavyHit) {
            if (auto* presentation = engine().Port<PresentationPort>()) presentation->PlayConcussion();
            if (auto* input = GetComponent<ThirdPersonInput>()) input->ResetPlayerToCover();
            FlashHealthImage(kHeavyFlashSeconds);
        } else {
            FlashHealthImage(kLightFlashSeconds);
        }
    }
    // A hit of 75 on 30 health leaves 0, yet onHurt reports the full 75.
    Health = std::clamp(Health - amount, 0.0f, MaxHealth);
    ReportChange();
    onHurt.Raise(amount);
    // Checked after the events: a listener that healed the character in onHurt has kept it alive,
    // and a nested Deal that already killed it has set isDead.
    if (Health > 0 || isDead) return;
    // Set before Die and the events, so whatever they call already sees a dead character.
    isDead = true;
    // Without a motor only onDeath follows. The player flag was read earlier because PlayerDied
    // clears the tag.
    if (CharacterMotor* m = motor_.get()) {
        m->Die();
        if (player) {
            PlayerDied();
        } else if (auto* level = engine().Port<LevelPort>()) {
            level->EnemyKilled();
        }
    }
    // The level listens here for the player's death (level fail) and for plain enemies.
    onDeath.Raise();
}

void CharacterHealth::PlayerDied() {
    gameObject().tag = "Untagged";
    if (auto* image = HealthImage.get()) {
        // The killing hit has just started a flash; left running, it would fade out the image that
        // must stay visible.
        if (fadeTask_) StopCoroutine(fadeTask_);
        fadeTask_ = 0;
        image->gameObject().SetActive(true);
        image->color.a = 1;
    }
    PlayHaptic(engine(), engine::HapticPreset::RigidImpact);
    // Forces no longer move the body, while its capsule becomes solid.
    if (auto* body = GetComponent<engine::Rigidbody>()) body->SetKinematic(true);
    if (auto* capsule = GetComponent<engine::CapsuleCollider>()) capsule->isTrigger = false;
}

void CharacterHealth::FlashHealthImage(float seconds) {
    auto* image = HealthImage.get();
    if (!image) return;
    // A new hit replaces the fade in progress, otherwise two coroutines would write the same
    // alpha.
    if (fadeTask_) StopCoroutine(fadeTask_);
    image->gameObject().SetActive(true);
    image->color.a = 1;
    fadeTask_ = StartCoroutine(FadeHealthImage(seconds));
}

// Real time, so the flash fades at its own pace during slow motion.
engine::Task CharacterHealth::FadeHealthImage(float seconds) {
    float elapsed = 0;
    while (elapsed < seconds) {
        co_await engine::NextFrame();
        elapsed += static_cast<float>(engine().time().unscaledDeltaTime);
        // With 1.5 s, alpha is about 0.67 after 0.5 s; the lower bound catches a last frame that
        // overshoots. The image is fetched anew each frame because it may disappear during the
        // wait.
        if (auto* image = HealthImage.get()) image->color.a = std::max(0.0f, 1 - elapsed / seconds);
    }
    fadeTask_ = 0;
}

void CharacterHealth::SlowMoFeature(float factor) {
    engine().SetTimeScale(factor);
    // The delay is in game time, which the new scale also slows: at a factor of 0.25 it lasts 2 s
    // of real time.
    Invoke("ResetTime", 0.5f);
}

void CharacterHealth::ResetTime() { engine().SetTimeScale(1); }

void CharacterHealth::Receive(const TakenHit& taken) {
    // Shown even when Deal then ignores the damage.
    if (auto* hud = hudCanvas.get()) hud->SetActive(true);
    Deal(taken.hit.Damage);
}

void Describe(engine::TypeBuilder<CharacterHealth>& b) {
    b.Field("Health", &CharacterHealth::Health);
    b.Field("MaxHealth", &CharacterHealth::MaxHealth);
    b.Field("Regeneration", &CharacterHealth::Regeneration);
    b.Field("DamageMultiplier", &CharacterHealth::DamageMultiplier);
    b.Field("IsTakingDamage", &CharacterHealth::IsTakingDamage);
    b.Field("IsRegisteringHits", &CharacterHealth::IsRegisteringHits);
    b.Field("useHealthText", &CharacterHealth::useHealthText);
    b.Field("healthText", &CharacterHealth::healthText);
    b.Field("hudCanvas", &CharacterHealth::hudCanvas);
    b.Field("HealthImage", &CharacterHealth::HealthImage);
    b.Op("Heal", &CharacterHealth::Heal);
    b.Op("Deal", &CharacterHealth::Deal);
    b.Op("SlowMoFeature", &CharacterHealth::SlowMoFeature);
    b.Op("ResetTime", &CharacterHealth::ResetTime);
}

}  // namespace kit
