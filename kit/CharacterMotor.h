#pragma once
// The character motor: the state the rest of the game reads every frame (aiming, zooming,
// reloading, moving, cover pose, the active weapon), the weapon sets the level switches between,
// and death.
#include <vector>

#include "engine/core/Engine.h"
#include "kit/Event.h"
#include "kit/Gun.h"
#include "kit/Hit.h"

namespace kit {

/// One weapon the motor can hold: the model object and its gun.
struct WeaponDescription {
    engine::Ref<engine::GameObject> item;
    engine::Ref<Gun> gun;

    static void Reflect(engine::RecordBuilder<WeaponDescription>& b) {
        b.Field("item", &WeaponDescription::item);
        b.Field("gun", &WeaponDescription::gun);
    }
};

enum class WeaponSet { Pistol, Sniper, Special };
QM_ENUM_NAMES(WeaponSet, "Pistol", "Sniper", "Special")

class CharacterMotor : public engine::Component, public engine::Receiver<Hit> {
public:
    bool IsAiming = false;
    bool IsZooming = false;
    bool IsReloading = false;
    /// Guarding against melee: a melee hit is blocked and not passed on.
    bool IsBlocking = false;
    /// Multiplies damage dealt to this character by enemies.
    float DamageMultiplier = 1;
    /// The current spread of the character's shots, degrees (the gun draws within it).
    float bloom = 0;
    bool isAlive = true;
    /// In the crouched cover pose (the animator's "IsInCover").
    bool isInCover = false;

    std::vector<WeaponDescription> pistols;
    std::vector<WeaponDescription> snipers;
    /// Models carried on the back, one per entry of `snipers` (same order).
    std::vector<engine::Ref<engine::GameObject>> holsters;
    std::vector<WeaponDescription> specialWeapons;
    WeaponSet activeSet = WeaponSet::Pistol;
    int activeIndex = 0;
    /// The visible body, lowered in the cover pose (optional).
    engine::Ref<engine::GameObject> body;
    /// Body height as a fraction of standing height in the cover pose.
    float coverHeight = 0.6f;

    /// Raised when the character dies.
    Event<> onDie;

    /// True while the character travels (its navigation agent moves, or a mover says so).
    bool IsMoving() const { return isMoving_; }
    void SetMoving(bool moving) {
        isMoving_ = moving;
        ApplyPose();
    }

    /// The weapon held now, or null when the active set has no entry at the active index.
    const WeaponDescription* ActiveWeapon() const;
    Gun* ActiveGun() const;
    /// Switches to a weapon set; models of the other sets are hidden.
    void SelectWeaponSet(WeaponSet set, int index = 0);
    /// The switch buttons: take up the sniper or the pistol set at its selected weapon (the gun
    /// record marked selected, else the first). Nothing while a special weapon is held, when the
    /// set is already held or empty, or once dead.
    void SwitchToSniper();
    void SwitchToPistol();

    /// Rises to aim (leaves the cover pose) or goes back down.
    void SetAiming(bool aiming);
    void TakeCover();
    void LeaveCover();
    /// The fire input (the aim camera presses it): fires the active gun while aiming.
    void InputFire();
    /// Refills the active gun's magazine after `reloadTime` seconds of game time, during which
    /// the character does not fire (`IsReloading`). Nothing when already reloading, dead, or the
    /// magazine is full.
    void Reload();
    float reloadTime = 1.2f;
    void Die();

    /// "OnHit": a hit the character does not block goes on to its components as "OnTakenHit".
    void Receive(const Hit& hit) override;
    /// Weapons at creation: on a special-weapon level the special weapon; otherwise the pistol
    /// whose gun record is selected (the last selected one wins). Without records the scene's
    /// choice stays.
    void EquipFromRecords();

    void Start() override;

private:
    /// Moves the cover body and hands the motor's state to the character's animator.
    void ApplyPose();
    void SetAnimatorTrigger(const char* name);
    void SwitchWeaponSet(WeaponSet set);
    engine::Task ReloadSequence();
    bool isMoving_ = false;
    // The holster model hidden because its rifle is in hand (shown again when it is put away).
    engine::Ref<engine::GameObject> holsterInHand_;
};

/// Horizontal reach, metres, within which a cover collider counts as the one a character
/// crouches behind and rises over to shoot.
inline constexpr float kOwnCoverReach = 1.6f;

/// True when `object` is on the "Cover" layer and `point` (on it), or the cover's face nearest the
/// character, lies within kOwnCoverReach of `character` across the floor: the cover the character
/// rises from, which its own aim and shots pass over.
bool IsOwnCover(const engine::GameObject& object, const engine::Vec3& point, const engine::GameObject& character);

}  // namespace kit
