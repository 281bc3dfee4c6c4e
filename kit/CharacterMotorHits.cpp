// The motor's hit intake and its weapons at creation.
#include "kit/CharacterEffects.h"
#include "kit/CharacterMotor.h"
#include "kit/Ports.h"

namespace kit {

namespace {
// Decides what a guard can stop. A new melee kind has to be listed here, or it falls to the
// default and passes through a block.
bool IsMelee(HitType type) {
    switch (type) {
        case HitType::Fist:
        case HitType::Machete:
        case HitType::PistolMelee:
        case HitType::RifleMelee:
        case HitType::ShotgunMelee:
        case HitType::SniperMelee: return true;
        default: return false;
    }
}
}  // namespace

void CharacterMotor::Receive(const Hit& hit) {
    // A blocked hit ends here, with no hit animation and no damage; shots and explosions go
    // through the guard.
    if (IsBlocking && IsMelee(hit.Type)) {
        if (auto* effects = GetComponent<CharacterEffects>()) effects->OnBlock();
        return;
    }
    SetAnimatorTrigger("OnHit");
    // Sent as a different type because this motor receives Hit on the same object and would be
    // called again.
    engine::SendMessage(gameObject(), TakenHit{hit});
}

void CharacterMotor::EquipFromRecords() {
    const LevelPort* level = engine().Port<LevelPort>();
    if (level && level->IsSpecialWeaponLevel()) {
        if (!specialWeapons.empty()) {
            activeSet = WeaponSet::Special;
            activeIndex = 0;
        }
        // Returns even when there is no special weapon, so pistol records play no part on such a
        // level.
        return;
    }
    const TuningPort* tuning = engine().Port<TuningPort>();
    if (!tuning) return;
    for (std::size_t i = 0; i < pistols.size(); ++i) {
        Gun* gun = pistols[i].gun.get();
        if (!gun || gun->itemName.empty()) continue;
        auto record = tuning->GunRecord(*gun);
        if (record && record->isSelected) {
            activeSet = WeaponSet::Pistol;
            activeIndex = static_cast<int>(i);
        }
    }
}

}  // namespace kit
