#pragma once
// Health of a character (the player or an enemy), in health points. Hits reach it as
// "OnTakenHit" from the character's motor; enemies take hits in their own behaviours and call
// Deal (the one way health goes down). The player's health component derives from it and may
// override Deal.
#include <string>

#include "engine/core/Engine.h"
#include "kit/Event.h"
#include "kit/Hit.h"

namespace engine {
class Image;
}

namespace kit {

class CharacterMotor;

class CharacterHealth : public engine::Component, public engine::Receiver<TakenHit> {
public:
    float Health = 100;
    float MaxHealth = 100;
    /// Health points regained per second while alive (0: none).
    float Regeneration = 0;
    /// Multiplies every amount Deal takes.
    float DamageMultiplier = 1;
    bool IsTakingDamage = true;
    bool IsRegisteringHits = true;
    /// Set once the health reached 0; a dead character takes no more damage or healing.
    bool isDead = false;

    bool useHealthText = false;
    engine::Ref<engine::GameObject> healthText;
    /// Shown when a hit is taken (the floating health bar of a character).
    engine::Ref<engine::GameObject> hudCanvas;
    /// The full-screen damage image of the player: flashed on every hit, shown at death.
    engine::Ref<engine::Image> HealthImage;

    /// Raised once, when the health reaches 0.
    Event<> onDeath;
    /// Raised when the health differs from the last value reported, with the new health.
    Event<float> onChanged;
    /// Raised for every amount that was dealt (after the multiplier).
    Event<float> onHurt;
    /// Raised for every heal that raised the health, with the new health.
    Event<float> onHealed;

    /// Raises the health by `amount`, capped at MaxHealth. Ignored when dead or not positive.
    void Heal(float amount);
    /// The damage step: nothing unless alive and IsTakingDamage; the player gets haptics and the
    /// hit flash (a long one and a return to cover above 70); at 0 the motor dies.
    virtual void Deal(float amount);
    /// Sets MaxHealth and Health to `value` (creation and remote tuning). A dead character
    /// stays dead.
    void SetHealthAndMax(float value);
    /// Sets the global time scale to `factor` and back to 1 after 0.5 s of game time.
    void SlowMoFeature(float factor);
    void ResetTime();

    /// A shooter standing at `attackerPosition` (world space) has hit this character: points the
    /// damage-direction indicator from the character toward it. The player's health shows
    /// nothing once dead.
    virtual void OnDamage(engine::Vec3 attackerPosition);

    /// "OnTakenHit": shows the hud canvas and deals the hit's damage.
    void Receive(const TakenHit& taken) override;

    CharacterMotor* motor() const { return motor_.get(); }
    float lastReportedHealth() const { return lastReported_; }

    void Awake() override;
    void Update() override;

protected:
    /// Shows the damage image at full strength and fades it out over `seconds` of real time.
    void FlashHealthImage(float seconds);
    /// The player's death: untagged, image shown, haptics, kinematic body.
    void PlayerDied();
    void ReportChange();

private:
    engine::Task FadeHealthImage(float seconds);
    engine::Ref<CharacterMotor> motor_;
    float lastReported_ = 0;
    int fadeTask_ = 0;
};

/// Derived health types start their Describe with `b.Base<kit::CharacterHealth>()`.
void Describe(engine::TypeBuilder<CharacterHealth>& b);

}  // namespace kit
