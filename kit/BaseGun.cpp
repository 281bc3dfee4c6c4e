/*
 * Turns a trigger pull into a delivered hit. Fire checks the magazine and picks the aim point;
 * FireAt bends the direction by the spread and casts a ray that settles what is struck before the
 * bullet exists. The finished Hit then travels with the bullet's projectile or, without one, is
 * delivered on the spot. Slow motion is decided from the aim readout while the shot is being
 * built. Damage and magazine size can be replaced by a shop record each time the gun is enabled.
 */
#include "kit/BaseGun.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "kit/CharacterMotor.h"
#include "kit/Projectile.h"

namespace kit {

namespace {

// The bullet camera's time scale per metre of shot.
constexpr float kPistolSloMoPerMetre = 0.005f;
constexpr float kSniperSloMoPerMetre = 0.0025f;
// The stored "UnlockedLevels" of the boss level, where a killing shot at the boss is always shown.
constexpr int kBossLevel = 13;

// Walks up the parents from the object, which itself counts as part of the root. A null root
// matches nothing, so a gun without a shooter skips only its own colliders.
bool IsPartOf(const engine::GameObject& object, const engine::GameObject* root) {
    if (!root) return false;
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (&t->gameObject() == root) return true;
    return false;
}

engine::Quat LookRotation(const engine::Vec3& direction) {
    // Looking almost straight up or down leaves no usable sideways axis against the up vector, so
    // forward takes its place there.
    engine::Vec3 up = std::abs(direction.y) > 0.999f ? engine::kForward : engine::kUp;
    return glm::quatLookAtLH(direction, up);
}

// Clears every trail and particle effect on the bullet, so a reused template starts clean.
void ClearTrails(engine::GameObject& bullet) {
    for (auto* effect : bullet.GetComponentsInChildren<engine::ParticleEffect>(true)) effect->Clear();
}

}  // namespace

void BaseGun::Awake() {
    // A gun carried by a character belongs to it unless the scene says otherwise.
    if (!Character) Character = GetComponentInParent<CharacterMotor>();
    // Gives the switches their values at creation; the subscription opened in OnEnable calls the
    // same method again.
    RemoteDataFetch();
}

// Applying the record also refills the magazine, so disabling and enabling a gun that has one
// reloads it. A gun without an item name or a record keeps its current values.
void BaseGun::OnEnable() {
    remote_.Enable(engine());
    if (auto* tuning = engine().Port<TuningPort>(); tuning && !itemName.empty())
        if (auto record = tuning->GunRecord(*this)) ApplyGunRecord(*record);
}

void BaseGun::OnDisable() { remote_.Disable(); }

void BaseGun::RemoteDataFetch() {
    ReadSloMoSwitches(engine(), ShowSloMoAfterEveryKill, ShowSloMoAfterEveryWave, ShowSloMoAfterEveryLevel);
}

// Damage 35 with accuracy 1 gives 3.5, which rounds to the even 4, so the result is 39.
float BaseGun::PistolDamage(float gunDamage, float accuracyAndZoom) {
    // Computed in double so 25 × 1 ÷ 10 is exactly 2.5 and goes to 2.
    double bonus = std::nearbyint(static_cast<double>(gunDamage) * accuracyAndZoom / 10.0);
    return static_cast<float>(gunDamage + bonus);
}

void BaseGun::ApplyGunRecord(const GunRecordValues& record) {
    // Truncates toward zero, and turns NaN or infinity into 0 because casting those to int is
    // undefined.
    auto whole = [](float v) { return std::isfinite(v) ? static_cast<int>(std::trunc(v)) : 0; };
    // The pistol flag is tested first, so a record with both flags counts as a pistol. Pistols
    // spend the accuracy value on damage and leave zoom as it was; snipers store it as zoom.
    if (record.isPistol || record.isSniper) {
        magazineSize = loadedBullets = whole(record.currentMagazineSize);
        if (record.isPistol) {
            Damage = PistolDamage(record.currentGunDamage, record.currentAccuracyAndZoom);
        } else {
            Damage = record.currentGunDamage;
            zoom = record.currentAccuracyAndZoom;
        }
    } else {
        // Other guns read the second set of fields and lose any fraction of their damage: 42.9
        // becomes 42.
        magazineSize = loadedBullets = whole(record.magazineSizeSecond);
        Damage = static_cast<float>(whole(record.gunDamageSecond));
    }
}

HitType BaseGun::HitTypeFor(WeaponType type) {
    switch (type) {
        case WeaponType::Rifle: return HitType::Rifle;
        case WeaponType::Shotgun: return HitType::Shotgun;
        case WeaponType::Sniper: return HitType::Sniper;
        default: return HitType::Pistol;
    }
}

// The first test overrules everything after it, the boss rule included. FireAt asks before it
// hands over the hit, so the enemy being shot is still among those left and the last one shows as
// 1. Without a level port, lastEnemy is false, which also guards the later call through the
// pointer.
bool BaseGun::DecideSloMo(const AimReadout& aim) const {
    engine::Engine& e = engine();
    const int unlocked = UnlockedLevels(e);
    if (unlocked < 1 || !aim.isKillable) return false;
    const LevelPort* level = e.Port<LevelPort>();
    const bool lastEnemy = level && level->EnemiesLeftInWave() == 1;
    bool show = ShowSloMoAfterEveryKill || (ShowSloMoAfterEveryWave && lastEnemy) ||
                (ShowSloMoAfterEveryLevel && lastEnemy && level->IsLastWave());
    if (unlocked == kBossLevel && aim.isBoss) show = true;
    return show;
}

engine::Vec3 BaseGun::SpreadDirection(const engine::Vec3& direction) {
    CharacterMotor* character = Character.get();
    if (!character) return direction;
    engine::Random& random = engine().random();
    float x = random.Range(-1.0f, 1.0f);
    float y = random.Range(-1.0f, 1.0f);
    // Points in the corners of the square are pulled back to the unit circle, so the two turns
    // together stay within about r degrees. A draw of (1, 1) becomes (0.71, 0.71), and r = 2 then
    // turns about 1.4 degrees on each axis.
    if (x * x + y * y > 1) {
        float len = std::sqrt(x * x + y * y);
        x /= len;
        y /= len;
    }
    // Bloom is the largest spread in degrees; a negative one counts as zero.
    float r = random.Range(0.0f, std::max(0.0f, character->bloom));
    engine::Vec3 right = glm::cross(engine::kUp, direction);
    // A vertical shot has no cross product with up, and normalizing a zero vector would give NaN.
    if (glm::length(right) < 1e-6f) right = engine::kRight;
    right = glm::normalize(right);
    engine::Quat turn = glm::angleAxis(glm::radians(y * r), engine::kUp) * glm::angleAxis(glm::radians(x * r), right);
    return glm::normalize(turn * direction);
}

void BaseGun::Fire() {
    // A gun with a magazine (from its shop record) spends a bullet per shot; the empty gun
    // reloads through its character instead of firing.
    CharacterMotor* character = Character.get();
    // A magazineSize of 0 means bullets are not counted: such a gun fires without limit and asks
    // for no reload here.
    if (magazineSize > 0 && loadedBullets <= 0) {
        if (character) character->Reload();
        return;
    }
    engine::Engine& e = engine();
    AimReadout aim = ReadAim(e);
    engine::GameObject* origin = rayOrigin ? rayOrigin.get() : muzzle ? muzzle.get() : &gameObject();
    engine::Vec3 target = aim.hasCamera ? aim.HitPoint : origin->transform().position() + origin->transform().forward() * range;
    FireAt(target);
    // The bullet is spent after the shot, and the one that empties the magazine asks for the
    // reload at once. With a magazine of 7, the seventh shot does so.
    if (magazineSize > 0 && --loadedBullets <= 0 && character) character->Reload();
}

// Neither checks nor spends ammunition; that is Fire's part, so a direct call shoots even with an
// empty magazine.
ShotResult BaseGun::FireAt(const engine::Vec3& aimPoint) {
    engine::Engine& e = engine();
    ShotResult result;
    ++shotsFired;
    CharacterMotor* character = Character.get();
    engine::GameObject* shooter = character ? &character->gameObject() : nullptr;
    engine::GameObject* originObject = rayOrigin ? rayOrigin.get() : muzzle ? muzzle.get() : &gameObject();
    engine::GameObject* muzzleObject = muzzle ? muzzle.get() : &gameObject();
    const engine::Vec3 origin = originObject->transform().position();

    engine::Vec3 direction = aimPoint - origin;
    // An aim point on top of the origin has no direction to normalize, so the origin's forward is
    // used.
    direction = glm::length(direction) > 1e-6f ? glm::normalize(direction) : originObject->transform().forward();
    direction = SpreadDirection(direction);

    // The nearest collider that is not the shooter's own body or gun, nor the cover it rises
    // from to shoot (a gun still coming up from the crouch would otherwise shoot the cover).
    const engine::RaycastHitInfo* struck = nullptr;
    // The loop keeps the first hit that passes its tests, so it relies on the list being ordered
    // nearest first. `struck` points into this list, which must stay alive and unchanged until the
    // end of the method.
    auto hits = engine::Physics::RaycastAll(e, origin, direction, range);
    for (const auto& h : hits) {
        engine::GameObject* go = h.gameObject();
        if (!go || IsPartOf(*go, shooter) || IsPartOf(*go, &gameObject())) continue;
        if (shooter && IsOwnCover(*go, h.point, *shooter)) continue;
        struck = &h;
        break;
    }
    // A miss still gets an end point at full range, so the bullet has somewhere to fly.
    const engine::Vec3 hitPoint = struck ? struck->point : origin + direction * range;

    Hit& hit = result.hit;
    hit.Position = hitPoint;
    // Points back along the shot; it is not the normal of the struck surface.
    hit.Normal = -direction;
    hit.Damage = Damage * (character ? character->DamageMultiplier : 1.0f);
    hit.Attacker = shooter;
    hit.Source = shooter ? shooter : &gameObject();
    hit.Target = struck ? struck->gameObject() : nullptr;
    hit.Type = HitTypeFor(Type);
    hit.ReactionDelay = DamageResponseWaitTime;
    result.struck = struck != nullptr;

    const AimReadout aim = ReadAim(e);
    if (!muzzleEffect.empty()) SpawnEffect(e, muzzleEffect, muzzleObject->transform().position(), 0.2f);
    Projectile* projectile = nullptr;
    if (Bullet) {
        const engine::Vec3 from = muzzleObject->transform().position();
        // The ray may start elsewhere than the muzzle, so the bullet gets its own line from the
        // muzzle to the point the ray found.
        const engine::Vec3 v = hitPoint - from;
        const float length = glm::length(v);
        const engine::Vec3 facing = length > 1e-6f ? v / length : direction;
        engine::GameObject* bullet = e.Instantiate(Bullet, from, LookRotation(facing));
        result.bullet = bullet;
        if (bullet) {
            if (DecideSloMo(aim)) {
                result.sloMo = true;
                BulletSlowMo(*bullet, v);
            }
            ClearTrails(*bullet);
            projectile = bullet->GetComponent<Projectile>();
            if (projectile) {
                projectile->Distance = length;
                projectile->Direction = length > 1e-6f ? v / length : engine::Vec3(0);
                // On a miss, Target and Hit are not written and only the distance and direction
                // steer the bullet.
                if (struck) {
                    projectile->Target = struck->gameObject();
                    projectile->Hit = hit;
                }
            }
            // Activated last, so the projectile already holds its path and hit when the bullet
            // goes live.
            bullet->SetActive(true);
        }
    }
    // The projectile carries the hit if there is one. Delivering it here as well would apply the
    // damage twice.
    if (!projectile && struck) DeliverHit(*struck->gameObject(), hit);
    // Reported for misses too, with a null target and the end point of the shot.
    if (auto* feedback = e.Port<ShotPort>())
        feedback->PlayerShot({&gameObject(), Type == WeaponType::Sniper, struck ? struck->gameObject() : nullptr, hitPoint});
    return result;
}

void BaseGun::BulletSlowMo(engine::GameObject& bullet, const engine::Vec3& velocity) {
    auto* camera = bullet.GetComponentInChildren<engine::Camera>(true);
    // A bullet without a camera leaves time and the controls untouched.
    if (!camera) return;
    camera->gameObject().SetActive(true);
    camera->SetEnabled(true);
    const float length = glm::length(velocity);
    // The scale grows with the distance, so shorter shots run slower: 20 m gives 0.1 for a pistol
    // and 0.05 for a sniper. Other types keep the current scale but still get the camera and lose
    // the controls.
    if (Type == WeaponType::Pistol) engine().SetTimeScale(length * kPistolSloMoPerMetre);
    else if (Type == WeaponType::Sniper) engine().SetTimeScale(length * kSniperSloMoPerMetre);
    ShowControls(engine(), false);
}

// Magazine and damage values set through these fields last only until OnEnable finds a shop record
// for the gun. The shot counter is not registered.
void Describe(engine::TypeBuilder<BaseGun>& b) {
    b.Field("Type", &BaseGun::Type);
    b.Field("Damage", &BaseGun::Damage);
    b.Field("Bullet", &BaseGun::Bullet);
    b.Field("DamageResponseWaitTime", &BaseGun::DamageResponseWaitTime);
    b.Field("Character", &BaseGun::Character);
    b.Field("ShowSloMoAfterEveryKill", &BaseGun::ShowSloMoAfterEveryKill);
    b.Field("ShowSloMoAfterEveryWave", &BaseGun::ShowSloMoAfterEveryWave);
    b.Field("ShowSloMoAfterEveryLevel", &BaseGun::ShowSloMoAfterEveryLevel);
    b.Field("itemName", &BaseGun::itemName);
    b.Field("muzzle", &BaseGun::muzzle);
    b.Field("muzzleEffect", &BaseGun::muzzleEffect);
    b.Field("rayOrigin", &BaseGun::rayOrigin);
    b.Field("range", &BaseGun::range);
    b.Field("magazineSize", &BaseGun::magazineSize);
    b.Field("loadedBullets", &BaseGun::loadedBullets);
    b.Field("zoom", &BaseGun::zoom);
    b.Op("Fire", &BaseGun::Fire);
    b.Op("RemoteDataFetch", &BaseGun::RemoteDataFetch);
}

}  // namespace kit
