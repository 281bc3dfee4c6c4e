/*
 * Keeps a character's pose, weapon and walking in step with a few state flags. The motor owns the
 * flags and weapon lists; its methods change a flag and then run ApplyPose, which passes the
 * result to the animator and the body's height. On scripted walks AIWaypoints hands AIMovement one
 * point at a time. AIMovement follows a navigation path or, failing that, slides straight to the
 * point, and tells the motor each frame whether the character moves. The Describe functions and
 * RegisterKitTypes make the components known to the engine.
 */
#include "kit/Kit.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "kit/AI.h"
#include "kit/BodyPart.h"
#include "kit/CharacterEffects.h"
#include "kit/Footsteps.h"
#include "kit/HitEffect.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Gun.h"
#include "kit/Projectile.h"
#include "kit/ThirdPersonCamera.h"
#include "kit/ThirdPersonInput.h"

namespace kit {

// ---- CharacterMotor ----

const WeaponDescription* CharacterMotor::ActiveWeapon() const {
    const std::vector<WeaponDescription>* set = activeSet == WeaponSet::Pistol   ? &pistols
                                                : activeSet == WeaponSet::Sniper ? &snipers
                                                                                 : &specialWeapons;
    // An index of -1, or one past the end as in an empty list, means no weapon, so callers must
    // expect null. The pointer leads into the vector itself and goes stale when that list grows or
    // is replaced.
    if (activeIndex < 0 || activeIndex >= static_cast<int>(set->size())) return nullptr;
    return &(*set)[static_cast<std::size_t>(activeIndex)];
}

Gun* CharacterMotor::ActiveGun() const {
    const WeaponDescription* w = ActiveWeapon();
    return w ? w->gun.get() : nullptr;
}

// Sets visibility over all three lists, not just the old and new weapon, so the result doesn't
// depend on what was showing before. Sniper with index 1 hides every pistol, every special weapon
// and sniper 0. The index isn't checked: one out of range shows nothing and makes ActiveWeapon
// return null.
void CharacterMotor::SelectWeaponSet(WeaponSet set, int index) {
    activeSet = set;
    activeIndex = index;
    auto show = [&](std::vector<WeaponDescription>& list, WeaponSet s) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (auto* go = list[i].item.get()) go->SetActive(s == set && static_cast<int>(i) == index);
    };
    show(pistols, WeaponSet::Pistol);
    show(snipers, WeaponSet::Sniper);
    show(specialWeapons, WeaponSet::Special);
    // The rifle taken in hand leaves the back: its holstered copy hides while it is held and
    // comes back (as the level left it) when it is put away.
    engine::GameObject* inHand =
        set == WeaponSet::Sniper && index >= 0 && index < static_cast<int>(holsters.size())
            ? holsters[static_cast<std::size_t>(index)].get()
            : nullptr;
    engine::GameObject* hidden = holsterInHand_.get();
    if (hidden && hidden != inHand) hidden->SetActive(true);
    holsterInHand_ = nullptr;
    // Only a holster that was showing is taken over, so one the level left hidden is not switched
    // on later. Selecting the same rifle again finds its holster already hidden by the earlier
    // call; the comparison with hidden keeps it remembered, or it would not come back.
    if (inHand && (inHand == hidden || inHand->activeSelf())) {
        inHand->SetActive(false);
        holsterInHand_ = inHand;
    }
}

void CharacterMotor::SwitchToSniper() { SwitchWeaponSet(WeaponSet::Sniper); }
void CharacterMotor::SwitchToPistol() { SwitchWeaponSet(WeaponSet::Pistol); }

void CharacterMotor::SwitchWeaponSet(WeaponSet set) {
    // While a special weapon is active no switch gets through; leaving that set takes a direct
    // SelectWeaponSet call.
    if (!isAlive || activeSet == set || activeSet == WeaponSet::Special) return;
    const std::vector<WeaponDescription>& list = set == WeaponSet::Sniper ? snipers : pistols;
    if (list.empty()) return;
    int index = 0;
    // Looks for the gun whose record is marked selected. The loop doesn't stop at the first match,
    // so with guns 0 and 2 both marked the index ends as 2. Without a tuning port or a marked
    // record it stays 0.
    if (const TuningPort* tuning = engine().Port<TuningPort>())
        for (std::size_t i = 0; i < list.size(); ++i)
            if (Gun* gun = list[i].gun.get(); gun && !gun->itemName.empty())
                if (auto record = tuning->GunRecord(*gun); record && record->isSelected) index = static_cast<int>(i);
    SelectWeaponSet(set, index);
}

void CharacterMotor::SetAiming(bool aiming) {
    // For a dead character the request becomes a lowering. Zoom is dropped together with the aim
    // but not raised with it.
    if (!isAlive) aiming = false;
    IsAiming = aiming;
    if (!aiming) IsZooming = false;
    ApplyPose();
}

void CharacterMotor::TakeCover() {
    isInCover = true;
    ApplyPose();
}

void CharacterMotor::LeaveCover() {
    isInCover = false;
    ApplyPose();
}

void CharacterMotor::InputFire() {
    // Aiming is required, so a character in cover must first rise through SetAiming(true) before a
    // shot can leave.
    if (!isAlive || !IsAiming || IsReloading) return;
    if (Gun* gun = ActiveGun()) {
        gun->Fire();
        SetAnimatorTrigger("Shoot");
    }
}

void CharacterMotor::Die() {
    // Makes a second call harmless: onDie is raised once per death. The flag falls before the
    // event, so a listener that calls SetAiming or Reload already meets a dead character.
    if (!isAlive) return;
    isAlive = false;
    IsAiming = IsZooming = false;
    ApplyPose();
    SetAnimatorTrigger("Dead");
    onDie.Raise();
}

void CharacterMotor::Reload() {
    Gun* gun = ActiveGun();
    // A full magazine refuses to reload (30 of 30 returns, 29 of 30 goes on), and so does a gun
    // whose magazine size is zero or less. The IsReloading test keeps two sequences from running
    // side by side.
    if (!isAlive || IsReloading || !gun || gun->magazineSize <= 0 || gun->loadedBullets >= gun->magazineSize) return;
    IsReloading = true;
    ApplyPose();
    StartCoroutine(ReloadSequence());
}

engine::Task CharacterMotor::ReloadSequence() {
    co_await engine::WaitForSeconds(reloadTime);
    // The weapon may have changed meanwhile: the one in hand now is the one refilled.
    if (Gun* gun = ActiveGun()) gun->loadedBullets = gun->magazineSize;
    // Cleared even if no gun is in hand after the wait, because InputFire and Reload both refuse
    // while it is set.
    IsReloading = false;
    ApplyPose();
}

// A rig without the parameter just doesn't show that motion.
void CharacterMotor::SetAnimatorTrigger(const char* name) {
    if (auto* animator = GetComponent<engine::Animator>(); animator && animator->HasParameter(name))
        animator->SetTrigger(name);
}

void CharacterMotor::Start() {
    EquipFromRecords();
    // Runs even though the choice itself is unchanged: this call brings the items and holsters in
    // line with activeSet and activeIndex before play.
    SelectWeaponSet(activeSet, activeIndex);
    ApplyPose();
}

bool IsOwnCover(const engine::GameObject& object, const engine::Vec3& point, const engine::GameObject& character) {
    const int cover = object.engine().NameToLayer("Cover");
    // Without a "Cover" layer the lookup is negative and nothing counts as cover.
    if (cover < 0 || object.layer != cover) return false;
    const engine::Vec3 at = character.transform().position();
    auto within = [&](engine::Vec3 d) {
        // Height is ignored, so a hit high on the wall counts like one at the feet: an offset of
        // (0.3, 1.2, 0.4) measures 0.5.
        d.y = 0;
        return glm::length(d) <= kOwnCoverReach;
    };
    if (within(point - at)) return true;
    // A shot angled across a wide wall meets it well to the side of a character standing
    // right behind it: the wall is still the one it rises from.
    const auto* collider = object.GetComponent<engine::Collider>();
    return collider && within(collider->ClosestPoint(at) - at);
}

// The cover pose crouches the body; aiming rises from it.
void CharacterMotor::ApplyPose() {
    // The whole pose is recomputed from the flags on each call. Code that changes IsAiming,
    // isInCover or IsReloading must call this afterwards, or the change stays unseen.
    if (auto* animator = GetComponent<engine::Animator>()) {
        auto set = [&](const char* name, bool value) {
            if (animator->HasParameter(name)) animator->SetBool(name, value);
        };
        set("isAiming", IsAiming);
        set("isInCover", isInCover);
        set("isReloading", IsReloading);
        if (animator->HasParameter("Speed")) animator->SetFloat("Speed", isMoving_ ? 3.0f : 0.0f);
    }
    auto* b = body.get();
    if (!b) return;
    // The height is set outright, not multiplied, so repeated calls don't shrink the body further.
    // With coverHeight 0.6, a character in cover gets 0.6, and 1 as soon as it aims.
    float h = (isInCover && !IsAiming) ? coverHeight : 1.0f;
    engine::Vec3 scale = b->transform().localScale();
    scale.y = h;
    b->transform().SetLocalScale(scale);
}

void Describe(engine::TypeBuilder<CharacterMotor>& b) {
    b.Field("IsAiming", &CharacterMotor::IsAiming);
    b.Field("IsZooming", &CharacterMotor::IsZooming);
    b.Field("IsReloading", &CharacterMotor::IsReloading);
    b.Field("DamageMultiplier", &CharacterMotor::DamageMultiplier);
    b.Field("isInCover", &CharacterMotor::isInCover);
    b.Field("pistols", &CharacterMotor::pistols);
    b.Field("snipers", &CharacterMotor::snipers);
    b.Field("holsters", &CharacterMotor::holsters);
    b.Field("specialWeapons", &CharacterMotor::specialWeapons);
    b.Field("activeSet", &CharacterMotor::activeSet);
    b.Field("activeIndex", &CharacterMotor::activeIndex);
    b.Field("body", &CharacterMotor::body);
    b.Field("coverHeight", &CharacterMotor::coverHeight);
    b.Op("SetAiming", &CharacterMotor::SetAiming);
    b.Op("SwitchToSniper", &CharacterMotor::SwitchToSniper);
    b.Op("SwitchToPistol", &CharacterMotor::SwitchToPistol);
    b.Op("Reload", &CharacterMotor::Reload);
    b.Field("reloadTime", &CharacterMotor::reloadTime);
    b.Op("TakeCover", &CharacterMotor::TakeCover);
    b.Op("LeaveCover", &CharacterMotor::LeaveCover);
    b.Op("InputFire", &CharacterMotor::InputFire);
    b.Op("Die", &CharacterMotor::Die);
}

// ---- AIMovement ----

void AIMovement::Awake() { motor_ = GetComponent<CharacterMotor>(); }

// Looked up on each call and not cached, so callers must handle null as well as a disabled agent.
engine::NavMeshAgent* AIMovement::Agent() const { return GetComponent<engine::NavMeshAgent>(); }

void AIMovement::MoveTo(const engine::Vec3& point) {
    target_ = point;
    hasTarget_ = true;
    // Each order tries navigation afresh, even if the previous walk had to go straight.
    straightLine_ = false;
    auto* agent = Agent();
    if (agent && agent->isActiveAndEnabled()) {
        if (auto* nav = engine().Get<engine::NavigationSystem>()) nav->EnsureMesh();
        // Stop leaves the agent stopped, so it has to be released before it can follow a new
        // destination.
        agent->SetIsStopped(false);
        if (agent->SetDestination(point)) return;
    }
    straightLine_ = true;
    // Warns once per component, since a patrol without navigation would otherwise log at every
    // waypoint.
    if (!warned_) {
        warned_ = true;
        engine::Log::Warning("AIMovement on \"" + gameObject().name +
                             "\": no navigation path, walking in a straight line");
    }
}

void AIMovement::Stop() {
    // With the target gone HasArrived answers false, so arrival has to be read before stopping.
    hasTarget_ = false;
    if (auto* agent = Agent(); agent && agent->isActiveAndEnabled()) {
        agent->ResetPath();
        agent->SetIsStopped(true);
    }
    if (auto* m = motor_.get()) m->SetMoving(false);
}

bool AIMovement::HasArrived() const {
    if (!hasTarget_) return false;
    if (!straightLine_) {
        auto* agent = Agent();
        if (agent && agent->isActiveAndEnabled()) {
            // The remaining distance says nothing about the new target until its path is computed.
            if (agent->pathPending()) return false;
            // The larger limit wins: with arriveDistance 0.3 and stoppingDistance 0.5, an agent
            // that halts 0.5 short has still arrived.
            return agent->remainingDistance() <= std::max(arriveDistance, agent->stoppingDistance);
        }
    }
    engine::Vec3 d = target_ - transform().position();
    d.y = 0;
    return glm::length(d) <= arriveDistance;
}

bool AIMovement::HeldOffTarget() const {
    if (!hasTarget_ || straightLine_) return false;
    auto* agent = Agent();
    if (!agent || !agent->isActiveAndEnabled() || agent->pathPending()) return false;
    // Allows one agent radius beyond the arrival limit: 0.5 plus a radius of 0.4 gives 0.9. An
    // agent standing still at 0.8 is held off, while one still walking there is not.
    const float reach = std::max(arriveDistance, agent->stoppingDistance) + agent->radius;
    return agent->remainingDistance() <= reach && glm::length(agent->velocity()) < 0.1f;
}

void AIMovement::Update() {
    bool moving = false;
    if (hasTarget_ && straightLine_) {
        engine::Vec3 pos = transform().position();
        engine::Vec3 d = target_ - pos;
        d.y = 0;
        float dist = glm::length(d);
        float step = speed * static_cast<float>(engine().time().deltaTime);
        if (dist > arriveDistance) {
            engine::Vec3 dir = d / dist;
            // The step is capped at the distance left, so a step of 0.2 with 0.15 to go moves 0.15
            // and doesn't overshoot. The target's height is ignored, so the character keeps its
            // own.
            transform().SetPosition(pos + dir * std::min(step, dist));
            moving = step > 0;
        }
    } else if (hasTarget_) {
        if (auto* agent = Agent()) moving = glm::length(agent->velocity()) > 0.05f && !HasArrived();
    }
    if (auto* m = motor_.get()) m->SetMoving(moving);
}

void AIMovement::OnDisable() {
    // Update no longer runs once disabled, so the last "moving" report would otherwise stick in
    // the motor.
    if (auto* m = motor_.get()) m->SetMoving(false);
}

void Describe(engine::TypeBuilder<AIMovement>& b) {
    b.Field("speed", &AIMovement::speed);
    b.Field("arriveDistance", &AIMovement::arriveDistance);
    b.Op("Stop", &AIMovement::Stop);
}

// ---- AIWaypoints ----

void AIWaypoints::Awake() { movement_ = GetComponent<AIMovement>(); }

void AIWaypoints::SetPath(std::vector<engine::Vec3> points) {
    path_ = std::move(points);
    index_ = 0;
    // Set even for an empty path, so that the next Update still raises onPathEnd.
    walking_ = true;
    ordered_ = false;
}

void AIWaypoints::UseDefaultPath() {
    std::vector<engine::Vec3> pts;
    for (auto& w : waypoints)
        if (auto* go = w.get()) pts.push_back(go->transform().position());
    SetPath(std::move(pts));
}

void AIWaypoints::Update() {
    if (!walking_) return;
    AIMovement* move = movement_.get();
    // An empty path or a lost AIMovement ends the walk here, with the event, so listeners aren't
    // left waiting.
    if (index_ >= static_cast<int>(path_.size()) || !move) {
        walking_ = false;
        if (move) move->Stop();
        onPathEnd.Raise();
        return;
    }
    if (!ordered_) {
        // One order per waypoint; arrival is first tested on the next Update.
        move->MoveTo(path_[static_cast<std::size_t>(index_)]);
        ordered_ = true;
        return;
    }
    // A character standing by the point (an enemy that came up to it) would otherwise hold the
    // walk there for good.
    if (!move->HasArrived() && !move->HeldOffTarget()) return;
    // The index counts from 0 and is raised before it advances: three points give 0, 1 and 2, with
    // onPathEnd following the last in the same Update.
    onWaypointReached.Raise(index_);
    ++index_;
    ordered_ = false;
    if (index_ >= static_cast<int>(path_.size())) {
        walking_ = false;
        move->Stop();
        onPathEnd.Raise();
    }
}

// A walk interrupted by the hand-over back to the player is finished, not resumed later.
void AIWaypoints::OnDisable() {
    // Stops the movement only if this walk was under way, leaving orders from elsewhere alone.
    // onPathEnd is not raised.
    if (walking_ && movement_) movement_->Stop();
    walking_ = false;
}

void Describe(engine::TypeBuilder<AIWaypoints>& b) {
    b.Field("waypoints", &AIWaypoints::waypoints);
    b.Op("UseDefaultPath", &AIWaypoints::UseDefaultPath);
}

void Describe(engine::TypeBuilder<Actor>& b) {
    b.Field("side", &Actor::side);
    b.Field("isAlive", &Actor::isAlive);
}

void RegisterKitTypes() {
    engine::RegisterComponent<CharacterHealth>("CharacterHealth");
    engine::RegisterComponent<BaseGun>("BaseGun");
    engine::RegisterComponent<Projectile>("Projectile");
    engine::RegisterComponent<CharacterMotor>("CharacterMotor");
    engine::RegisterComponent<ThirdPersonInput>("ThirdPersonInput");
    engine::RegisterComponent<ThirdPersonCamera>("ThirdPersonCamera");
    engine::RegisterComponent<AIMovement>("AIMovement");
    engine::RegisterComponent<AIWaypoints>("AIWaypoints");
    engine::RegisterComponent<AIAim>("AIAim");
    engine::RegisterComponent<FighterBrain>("FighterBrain");
    engine::RegisterComponent<Actor>("Actor");
    engine::RegisterComponent<BodyPartHealth>("BodyPartHealth");
    engine::RegisterComponent<CharacterEffects>("CharacterEffects");
    engine::RegisterComponent<HitEffect>("HitEffect");
    engine::RegisterComponent<Footsteps>("Footsteps");
}

}  // namespace kit
