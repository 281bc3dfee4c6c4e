#pragma once
// A gun the character can hold. The shot itself (ray, bullet, hit record) comes with the shots
// work; the motor and the crosshair read `Type` and `Damage`.
#include "engine/core/Engine.h"

namespace kit {

enum class GunType { Pistol, Sniper, Rifle, Shotgun, Special };
QM_ENUM_NAMES(GunType, "Pistol", "Sniper", "Rifle", "Shotgun", "Special")

class Gun : public engine::Component {
public:
    GunType Type = GunType::Pistol;
    float Damage = 35;
    /// Name of the shop item this gun is (read by the level to find the selected sniper).
    std::string itemName;
    int shotsFired = 0;

    /// Counts the shot; the projectile is launched by the shots work.
    void Fire();
};

}  // namespace kit
