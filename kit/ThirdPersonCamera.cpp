/*
 * Turns accumulated yaw and pitch angles into a camera pose around the target and keeps a record
 * of what the view rests on. LateUpdate fixes the order: framing adjusts the angles and yaw
 * limits, UpdatePosition limits the pitch and places the camera, the field of view eases, and
 * PredictAim casts its ray from the pose just written. The motor found by UpdatePosition decides
 * the offset, the zoom and whether a prediction runs at all. The prediction flags outlive the
 * aiming itself and are dropped once the object they describe is dead or gone.
 */
#include "kit/ThirdPersonCamera.h"

#include "kit/CharacterHealth.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "kit/BodyPartHealth.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Gun.h"

namespace kit {

namespace {

// Signed difference from `from` to `to` the shorter way round, in (-180, 180].
float DeltaAngle(float from, float to) {
    // fmod keeps the sign of its first argument, so the result lies between -360 and 360 and one
    // correction is enough. From 350 to 10 the difference is -340, which becomes 20.
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// An angle in [0, 360) as (-180, 180].
float Signed(float degrees) {
    // Brings an engine angle such as 350 to -10, so that it can be compared with limits and sums
    // that run through zero.
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

}  // namespace

void ThirdPersonCamera::Awake() {
    // A camera already on the object keeps its own field of view, and LateUpdate eases it from
    // there; only an added one starts at the normal value.
    if (!GetComponent<engine::Camera>()) {
        auto* cam = gameObject().AddComponent<engine::Camera>();
        cam->fieldOfView = normalFieldOfView;
    }
}

void ThirdPersonCamera::ResolveMotor() {
    if (!Target) {
        // The scene may leave the target to us: the player is the motor tagged "Player".
        for (auto* m : engine().FindObjectsOfType<CharacterMotor>())
            if (m->gameObject().CompareTag("Player")) {
                Target = &m->gameObject();
                break;
            }
    }
    // The motor is cached per target. It is looked up again when the target changes, and on every
    // call while a target has no motor, so a motor added later is still found.
    if (motorOf_.get() != Target.get() || (!motor_ && Target)) {
        motorOf_ = Target;
        motor_ = Target ? Target->GetComponent<CharacterMotor>() : nullptr;
    }
}

CharacterMotor* ThirdPersonCamera::motor() const { return motor_.get(); }

engine::Camera* ThirdPersonCamera::camera() const { return GetComponent<engine::Camera>(); }

engine::Vec2 ThirdPersonCamera::RigAngles() const {
    if (!Target) return {0, 0};
    engine::Vec3 e = Target->transform().eulerAngles();
    // Yaw comes first and pitch second, the reverse of the x and y order of the Euler angles.
    return {Signed(e.y), Signed(e.x)};
}

void ThirdPersonCamera::Rotate(float yawDegrees, float pitchDegrees) {
    // No limit is applied here. Pitch is limited by the next UpdatePosition and yaw by the next
    // UpdateFraming outside a walk.
    Horizontal += yawDegrees;
    Vertical += pitchDegrees;
}

void ThirdPersonCamera::UpdatePosition() {
    ResolveMotor();
    // Pitch limits apply to the sum; the offset takes the correction so Vertical stays the
    // player's own input.
    float p = pitch();
    // With Vertical at 60 and a maximum of 50 the offset becomes -10. Dragging back by 5 then
    // gives a pitch of 45 at once, with no dead stretch to undo first.
    if (p < minVertical) VerticalOffset += minVertical - p;
    if (p > maxVertical) VerticalOffset += maxVertical - p;
    // Reads pitch() again because p was taken before the correction.
    engine::Quat rot = engine::EulerDegrees({pitch(), yaw(), 0});
    engine::Transform& t = transform();
    if (Target) {
        CharacterMotor* m = motor_.get();
        // The offset switches at once when aiming starts, whereas the field of view eases. It is
        // turned with the view, so the camera orbits the pivot.
        const engine::Vec3& off = (m && m->IsAiming) ? aimOffset : cameraOffset;
        engine::Vec3 centre = Target->transform().position() + pivot;
        t.SetPosition(centre + rot * off);
    }
    t.SetRotation(rot);
}

void ThirdPersonCamera::UpdateFraming(float dt) {
    const LevelPort* level = engine().Port<LevelPort>();
    bool walking = level && level->IsWalking();
    std::optional<WaveFraming> wave = level ? level->CurrentWaveFraming() : std::nullopt;
    // During a walk the wave's yaw limits are stored but not enforced, because this branch returns
    // before the checks at the end.
    if (walking) {
        isSetCameraAngle = true;
        if (wave) {
            minHorizontal = wave->minCameraAngle;
            maxHorizontal = wave->maxCameraAngle;
        }
        // The 1.5 set on arrival is used up at half speed, so the next walk holds the view for 3
        // seconds before it follows the rig.
        waitForCamera -= 0.5f * dt;
        if (waitForCamera <= 0) {
            // Capped at 1 so a long frame cannot overshoot: 0.1 s closes half the gap, and 0.3 s
            // closes all of it instead of one and a half times.
            float k = std::min(5.0f * dt, 1.0f);
            engine::Vec2 rig = RigAngles();
            Horizontal += DeltaAngle(yaw(), rig.x) * k;
            Vertical += DeltaAngle(pitch(), rig.y) * k;
        }
        return;
    }
    // The flag was raised during the walk, so this block runs once, on the first frame after it.
    if (isSetCameraAngle) {
        waitForCamera = 1.5f;
        if (wave) {
            // The arrival frames the wave exactly: offsets from before the walk would skew it.
            Horizontal = static_cast<float>(wave->cameraAngle);
            Vertical = wave->verticalCameraAngle;
            HorizontalOffset = VerticalOffset = 0;
        }
        UpdatePosition();
        isSetCameraAngle = false;
    }
    float y = yaw();
    // The offset absorbs the excess, as with pitch: a yaw of 42 against a maximum of 30 lowers the
    // offset by 12.
    if (y < minHorizontal) HorizontalOffset += minHorizontal - y;
    if (y > maxHorizontal) HorizontalOffset += maxHorizontal - y;
}

namespace {
// Either sign is enough, so a body whose health has run out counts as dead even while its flag is
// still unset.
bool IsDead(const CharacterHealth& health) { return health.isDead || !(health.Health > 0); }
}  // namespace

void ThirdPersonCamera::PredictAim() {
    engine::Engine& e = engine();
    // Built at the first prediction and then kept, so later changes to ignoredLayers have no
    // effect. Layers outside 0 to 31 are skipped because the mask has 32 bits.
    if (!maskReady_) {
        aimMask_ = engine::kAllLayers;
        for (const std::string& name : ignoredLayers) {
            int layer = e.NameToLayer(name);
            if (layer >= 0 && layer < 32) aimMask_ &= ~(1u << layer);
        }
        maskReady_ = true;
    }
    const engine::Transform& t = transform();
    // The first thing the view rests on, looking past the player and the cover he rises from.
    std::optional<engine::RaycastHitInfo> hit;
    engine::GameObject* player = Target.get();
    // The first hit that is not skipped wins, so this relies on the hits arriving nearest first.
    for (const auto& h : engine::Physics::RaycastAll(e, t.position(), t.forward(), aimRayLength, aimMask_)) {
        engine::GameObject* go = h.gameObject();
        if (!go) continue;
        if (player && (go->transform().IsChildOf(player->transform()) || IsOwnCover(*go, h.point, *player))) continue;
        hit = h;
        break;
    }
    if (!hit || hit->distance <= minAimDistance || !hit->gameObject()) {
        isGotEnemy = isKillable = isBoss = false;
        // A shot into the open goes where the view points, not at the last thing aimed at.
        HitPoint = t.position() + t.forward() * aimRayLength;
        return;
    }
    HitPoint = hit->point;
    engine::GameObject& object = *hit->gameObject();
    if (!object.CompareTag("Enemy") && !object.CompareTag("Destructable")) {
        // Resting on a wall or the ground: nothing to shoot at, so nothing to kill either.
        isGotEnemy = isKillable = isBoss = false;
        return;
    }
    // A body that is already dead is nothing to shoot at, and nothing to kill.
    if (const auto* health = object.GetComponentInParent<CharacterHealth>(); health && IsDead(*health)) {
        isGotEnemy = isKillable = isBoss = false;
        return;
    }
    isGotEnemy = true;
    aimedAt_ = &object;
    // Lets AimedAtIsGone tell an object that has since been destroyed from never having aimed at
    // one.
    aimed_ = true;
    CharacterMotor* m = motor_.get();
    Gun* gun = m ? m->ActiveGun() : nullptr;
    const LevelPort* level = e.Port<LevelPort>();
    // On a special-weapon level an aimed rifle fires by itself whenever the prediction rests on a
    // live target.
    if (m && gun && gun->Type == WeaponType::Rifle && (m->IsZooming || m->IsAiming) && level &&
        level->IsSpecialWeaponLevel())
        m->InputFire();
    if (auto* part = object.GetComponent<BodyPartHealth>()) {
        // Without an active gun the question is asked with zero damage.
        isKillable = part->IsKillable(gun ? gun->Damage : 0.0f);
        isBoss = part->IsBoss();
    }
}

AimReadout ThirdPersonCamera::Aim() const {
    AimReadout r;
    r.hasCamera = true;
    r.isGotEnemy = isGotEnemy;
    r.isKillable = isKillable;
    r.isBoss = isBoss;
    r.HitPoint = HitPoint;
    return r;
}

// Provided only while enabled: a switched-off camera aims at nothing.
void ThirdPersonCamera::OnEnable() { engine().Provide<AimPort>(this); }

void ThirdPersonCamera::OnDisable() { engine().Withdraw<AimPort>(this); }

void ThirdPersonCamera::LateUpdate() {
    float dt = static_cast<float>(engine().time().deltaTime);
    UpdateFraming(dt);
    UpdatePosition();
    CharacterMotor* m = motor_.get();
    if (auto* cam = camera()) {
        float want = normalFieldOfView;
        if (m && m->IsZooming) want = scopeFieldOfView;
        else if (m && m->IsAiming) want = aimFieldOfView;
        // At a zoomSpeed of 10, a frame of 0.02 s closes a fifth of the remaining gap; the clamp
        // stops a long frame from overshooting.
        float k = std::clamp(dt * zoomSpeed, 0.0f, 1.0f);
        cam->fieldOfView += (want - cam->fieldOfView) * k;
    }
    if (m && m->IsAiming) PredictAim();
    else if ((isGotEnemy || isKillable || isBoss) && AimedAtIsGone()) {
        isGotEnemy = isKillable = isBoss = false;
        aimed_ = false;
    }
}

bool ThirdPersonCamera::AimedAtIsGone() const {
    if (!aimed_) return false;
    const engine::GameObject* object = aimedAt_.get();
    // A deactivated object counts as gone, which is how a prop without CharacterHealth can expire
    // without being destroyed.
    if (!object || !object->activeInHierarchy()) return true;
    const auto* health = object->GetComponentInParent<CharacterHealth>();
    return health && IsDead(*health);
}

void Describe(engine::TypeBuilder<ThirdPersonCamera>& b) {
    b.Field("Target", &ThirdPersonCamera::Target);
    b.Field("Horizontal", &ThirdPersonCamera::Horizontal);
    b.Field("Vertical", &ThirdPersonCamera::Vertical);
    b.Field("HorizontalOffset", &ThirdPersonCamera::HorizontalOffset);
    b.Field("VerticalOffset", &ThirdPersonCamera::VerticalOffset);
    b.Field("minVertical", &ThirdPersonCamera::minVertical);
    b.Field("maxVertical", &ThirdPersonCamera::maxVertical);
    b.Field("isSetCameraAngle", &ThirdPersonCamera::isSetCameraAngle);
    b.Field("waitForCamera", &ThirdPersonCamera::waitForCamera);
    b.Field("minHorizontal", &ThirdPersonCamera::minHorizontal);
    b.Field("maxHorizontal", &ThirdPersonCamera::maxHorizontal);
    b.Field("isGotEnemy", &ThirdPersonCamera::isGotEnemy);
    b.Field("isKillable", &ThirdPersonCamera::isKillable);
    b.Field("isBoss", &ThirdPersonCamera::isBoss);
    b.Field("HitPoint", &ThirdPersonCamera::HitPoint);
    b.Field("minAimDistance", &ThirdPersonCamera::minAimDistance);
    b.Field("aimRayLength", &ThirdPersonCamera::aimRayLength);
    b.Field("ignoredLayers", &ThirdPersonCamera::ignoredLayers);
    b.Field("pivot", &ThirdPersonCamera::pivot);
    b.Field("cameraOffset", &ThirdPersonCamera::cameraOffset);
    b.Field("aimOffset", &ThirdPersonCamera::aimOffset);
    b.Field("normalFieldOfView", &ThirdPersonCamera::normalFieldOfView);
    b.Field("aimFieldOfView", &ThirdPersonCamera::aimFieldOfView);
    b.Field("scopeFieldOfView", &ThirdPersonCamera::scopeFieldOfView);
    b.Field("zoomSpeed", &ThirdPersonCamera::zoomSpeed);
    b.Op("UpdatePosition", &ThirdPersonCamera::UpdatePosition);
    b.Op("PredictAim", &ThirdPersonCamera::PredictAim);
}

}  // namespace kit
