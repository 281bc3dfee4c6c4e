#pragma once
// A gun the character holds. One shot (`Fire`): the spread from the character's bloom, a ray,
// the `Hit` record, the visible bullet with its `Projectile`, and the decision to follow the
// bullet with its camera in slow motion. Without a bullet (or a bullet without a Projectile)
// the hit is delivered at once. The motor and the crosshair read `Type` and `Damage`; when the
// gun is enabled it takes magazine, damage and zoom from its shop record.
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "kit/Hit.h"
#include "kit/Ports.h"

namespace kit {

enum class WeaponType { Pistol, Rifle, Shotgun, Sniper, Fist, Machete };
QM_ENUM_NAMES(WeaponType, "Pistol", "Rifle", "Shotgun", "Sniper", "Fist", "Machete")
/// The kit's older name for the gun type.
using GunType = WeaponType;

class CharacterMotor;

/// What one shot did (for callers that look: tests, tools, the bench).
struct ShotResult {
    /// The ray hit a collider; `hit` is then complete.
    bool struck = false;
    Hit hit;
    /// The bullet created for the shot, or null.
    engine::GameObject* bullet = nullptr;
    bool sloMo = false;
};

class BaseGun : public engine::Component {
public:
    WeaponType Type = WeaponType::Pistol;
    float Damage = 35;
    /// Template of the visible bullet; may be empty.
    engine::PrefabRef Bullet;
    /// Copied to Hit.ReactionDelay.
    float DamageResponseWaitTime = 0;
    /// The owning character (the motor above the gun when the scene names none); may be empty
    /// (then no spread and no damage multiplier).
    engine::Ref<CharacterMotor> Character;
    bool ShowSloMoAfterEveryKill = false;
    bool ShowSloMoAfterEveryWave = false;
    bool ShowSloMoAfterEveryLevel = false;

    /// Name of the shop item this gun is (its gun record).
    std::string itemName;
    /// Where the bullet leaves the gun; the gun's own object when empty.
    engine::Ref<engine::GameObject> muzzle;
    /// Pool tag of the flash shown at the muzzle on every shot; empty: none.
    std::string muzzleEffect = "MuzzleFlash";
    /// Where the shot's ray starts; the muzzle when empty.
    engine::Ref<engine::GameObject> rayOrigin;
    /// Longest shot, metres.
    float range = 500;
    int magazineSize = 0;
    int loadedBullets = 0;
    float zoom = 0;
    int shotsFired = 0;

    /// One shot at the aim camera's point (straight ahead of the ray origin without a camera).
    void Fire();
    /// One shot toward `aimPoint` (world space).
    ShotResult FireAt(const engine::Vec3& aimPoint);
    /// Follows `bullet` with its camera: the time scale drops with the shot's length.
    void BulletSlowMo(engine::GameObject& bullet, const engine::Vec3& velocity);
    /// Reloads the three slow-motion switches from the remote store.
    void RemoteDataFetch();
    /// Takes magazine, damage and zoom from a gun record's current values.
    void ApplyGunRecord(const GunRecordValues& record);

    /// Whether a shot with these aim flags is shown in slow motion (the level's state read
    /// through the level port; never in the very first level).
    bool DecideSloMo(const AimReadout& aim) const;
    /// The hit kind a gun type deals: rifles, shotguns and snipers their own, others Pistol.
    static HitType HitTypeFor(WeaponType type);
    /// A pistol's damage from its record: damage + the nearest whole number to
    /// damage × accuracy ÷ 10 (halves go to the even neighbour).
    static float PistolDamage(float gunDamage, float accuracyAndZoom);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Vec3 SpreadDirection(const engine::Vec3& direction);
    FetchSubscription remote_{[this] { RemoteDataFetch(); }};
};

void Describe(engine::TypeBuilder<BaseGun>& b);

}  // namespace kit
