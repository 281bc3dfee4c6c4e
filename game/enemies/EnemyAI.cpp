/*
 * Drives a gun-carrying enemy as a state machine stepped once per frame. Awake and Start set up
 * health, the shot mask and the first patrol target; Update then runs the step for currentState,
 * and the steps, the hit handlers and the delayed coroutines all move the enemy on by writing that
 * same field. The usual cycle after an alert is TakingCover, Cover, Shooting and back. Hits enter
 * through OnHit, which alerts, applies damage through CheckHealth and may end in Die. Once isDead
 * is set, Update runs only the dead step and the coroutines no longer change the state.
 */
#include "game/enemies/EnemyAI.h"

#include <cmath>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;

// A facing whose forward (+z) points along `dir`; identity for a zero direction.
engine::Quat LookRotation(Vec3 dir) {
    float len = glm::length(dir);
    if (len < 1e-6f) return engine::Quat(1, 0, 0, 0);
    dir /= len;
    Vec3 up = engine::kUp;
    // A direction almost parallel to up gives the look-at no usable sideways axis, so forward
    // serves as the reference instead.
    if (std::abs(glm::dot(dir, up)) > 0.9999f) up = engine::kForward;
    return glm::quatLookAtLH(dir, up);
}

// The dot product of two unit quaternions is the cosine of half the angle, hence the doubling:
// 0.7071 gives 45, so 90 degrees. The absolute value is needed because q and -q are the same
// rotation, and the cap keeps rounding from pushing acos out of its domain.
float AngleDegrees(const engine::Quat& a, const engine::Quat& b) {
    float d = std::min(1.0f, std::abs(glm::dot(a, b)));
    return 2.0f * std::acos(d) * 180.0f / kPi;
}

float AngleBetween(Vec3 a, Vec3 b) {
    float la = glm::length(a), lb = glm::length(b);
    // A zero vector has no direction; answering 0 makes Patrol treat the target as already faced
    // and skip the turn.
    if (la < 1e-6f || lb < 1e-6f) return 0;
    float c = std::clamp(glm::dot(a / la, b / lb), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / kPi;
}

// Covers a fraction of the remaining angle, so turns slow down as they near the target. With
// rotateSpeed 5 at 60 frames per second the fraction is about 0.083; the clamp stops a long frame
// from overshooting.
void TurnToward(engine::Transform& t, const engine::Quat& target, float factor) {
    t.SetRotation(glm::slerp(t.rotation(), target, std::clamp(factor, 0.0f, 1.0f)));
}

}  // namespace

// ---- progress add-on ----

int EnemyAI::AddOnHealthFor(int levels, bool sniper, bool guard, int authored) {
    struct Row {
        int upTo;
        int rifle, guard, sniper;
    };
    // Upper bound of each band of stored "UnlockedLevels", inclusive.
    static constexpr Row rows[] = {
        {3, 0, 0, 0},         {7, 16, 30, 0},       {8, 120, 120, 0},     {11, 130, 130, 15},
        {14, 150, 150, 30},   {18, 165, 165, 45},   {20, 180, 180, 60},   {23, 190, 190, 70},
        {26, 200, 200, 80},   {29, 210, 210, 90},   {32, 230, 230, 110},  {35, 240, 240, 120},
        {38, 250, 250, 130},  {41, 270, 270, 150},
    };
    // With no stored progress a sniper keeps the value it came with and the others get nothing.
    if (levels <= 0) return sniper ? authored : 0;
    // Used when no band matches, that is above 41 levels. Otherwise the first row whose bound is
    // not below the level wins, so the rows must stay in ascending order: 10 levels skips 3, 7 and
    // 8 and stops at 11, giving 130 for rifle or guard and 15 for a sniper.
    Row last{0, 300, 300, 180};
    for (const Row& r : rows)
        if (levels <= r.upTo) {
            last = r;
            break;
        }
    // The sniper flag wins when an enemy is marked as both sniper and guard.
    return sniper ? last.sniper : guard ? last.guard : last.rifle;
}

void EnemyAI::ChangeAddOnHealth() {
    // Passing the current healthAddOn back in as the authored value makes a repeated call with the
    // same stored level harmless.
    healthAddOn = AddOnHealthFor(StoredKeys::Get(engine(), StoredKeys::UnlockedLevels), isSniper, isNationalGuard, healthAddOn);
}

// ---- creation and start ----

void EnemyAI::Awake() {
    CreationSetup();
    ChangeAddOnHealth();
    coverTime = static_cast<float>(engine().random().Range(2, 4));
    SetHealthAndMax(CreationHealth());
    // Without layer names the mask keeps its initial value, which lets the shot ray strike all
    // layers.
    if (!bulletLayers.empty())
        bulletMask_ = engine::Physics::LayerMask(engine(), bulletLayers, "EnemyAI \"" + gameObject().name + "\" bulletLayers");
}

void EnemyAI::Start() {
    StartSetup();
    ChangeHealth();
    currentPatrolIndex = 0;
    currentState = State::Patrolling;
    if (!pathPoints.empty() && pathPoints[0]) {
        targetPosition = pathPoints[0]->transform().position();
        SetDestination(targetPosition);
    } else {
        engine::Log::Error("EnemyAI \"" + gameObject().name + "\": pathPoints is empty");
    }
    // The agent moves a living enemy, so root motion stays off until Die hands movement to the
    // death animation.
    if (auto* a = animator.get()) a->applyRootMotion = false;
    StartCoroutine(AIDelay());
}

void EnemyAI::SetDestination(const Vec3& point) {
    // A missing or disabled agent drops the request silently, so callers need no check of their
    // own.
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetDestination(point);
}

engine::Task EnemyAI::AIDelay() {
    co_await engine::WaitForSeconds(engine().random().Range(0.0f, 1.5f));
    if (isDead) co_return;
    // An alert received during the wait is kept: isAlerted decides which state follows.
    currentState = isAlerted ? State::TakingCover : State::Patrolling;
}

// ---- the frame ----

void EnemyAI::Update() {
    if (isDead) {
        DeadStep();
        return;
    }
    switch (currentState) {
        case State::Patrolling: Patrol(); break;
        case State::Turning: TurnWithSlerp(); break;
        case State::TakingCover: TakeCover(); break;
        case State::Cover: CoverStep(); break;
        case State::Shooting: Shoot(); break;
        case State::SwitchingCover: SwitchingCoverStep(); break;
        case State::Idle:
        case State::Dead: break;
    }
    // Read again so that a death during the step leaves the animator's speed alone.
    if (isDead) return;
    if (auto* an = animator.get()) {
        auto* a = agent.get();
        an->SetFloat("Speed", a && a->isActiveAndEnabled() ? glm::length(a->velocity()) : 0.0f);
    }
}

// Runs on every frame after death, so each action must bear repeating. It also disables the agent
// after a death by explosion, which Die leaves enabled.
void EnemyAI::DeadStep() {
    if (auto* a = agent.get()) {
        a->speed = 0;
        SetAgentEnabled(false);
    }
    if (auto* c = hudCanvas.get(); c && c->activeSelf()) c->SetActive(false);
    DisableEnemyColliders();
}

void EnemyAI::Patrol() {
    auto* a = agent.get();
    // Waits for the path to be computed, because the remaining distance says nothing useful before
    // that. The negated comparison also counts a NaN distance as not arrived.
    if (!a || pathPoints.empty() || a->pathPending() || !(a->remainingDistance() < 0.5f)) return;
    // Wraps round to the first point: with three points the order is 0, 1, 2, 0. An unset entry
    // leaves the previous targetPosition in place.
    currentPatrolIndex = (currentPatrolIndex + 1) % static_cast<int>(pathPoints.size());
    if (auto* p = pathPoints[static_cast<std::size_t>(currentPatrolIndex)].get()) targetPosition = p->transform().position();
    Vec3 to = targetPosition - transform().position();
    // Large changes of direction are turned on the spot first; the agent gets the new destination
    // only once TurnWithSlerp has finished.
    if (AngleBetween(transform().forward(), to) > 30.0f) {
        currentState = State::Turning;
        targetRotation = LookRotation(Vec3(to.x, 0, to.z));
    } else {
        SetDestination(targetPosition);
    }
}

void EnemyAI::TurnWithSlerp() {
    Vec3 to = targetPosition - transform().position();
    // Recomputed each frame because the enemy may still be moving, and flattened so that it does
    // not tilt toward a higher or lower point.
    targetRotation = LookRotation(Vec3(to.x, 0, to.z));
    TurnToward(transform(), targetRotation, static_cast<float>(engine().time().deltaTime) * rotateSpeed);
    // The easing only approaches the target, so a tolerance has to end the turn. A 90 degree turn
    // at 60 frames per second with rotateSpeed 5 drops below 5 degrees after 34 frames.
    if (AngleDegrees(transform().rotation(), targetRotation) < 5.0f) {
        currentState = State::Patrolling;
        SetDestination(targetPosition);
    }
}

void EnemyAI::TakeCover() {
    auto* a = agent.get();
    // The isTakingCover member marks a run already under way, so the destination is requested once
    // per run. The animator parameter of the same name means the opposite phase: false while
    // running, true once hidden.
    if (!isTakingCover) {
        if (auto* an = animator.get()) an->SetBool("isTakingCover", false);
        if (auto* c = coverPoint.get()) targetPosition = c->transform().position();
        SetDestination(targetPosition);
        isTakingCover = true;
        if (a) a->speed = 3;
    }
    if (a && a->isActiveAndEnabled() && !a->pathPending() && a->remainingDistance() < 0.1f && Health() > 0) {
        if (auto* c = coverPoint.get()) transform().SetRotation(c->transform().rotation());
        currentState = State::Cover;
        inCoverTimer = 0;
        // Cleared on arrival so that the next entry into this state requests its path again.
        isTakingCover = false;
        if (allowCover)
            if (auto* an = animator.get()) an->SetBool("isTakingCover", true);
    }
}

void EnemyAI::CoverStep() {
    auto* an = animator.get();
    // An enemy that neither uses cover nor is a sniper skips the wait and starts shooting on its
    // first frame here.
    if (allowCover || isSniper) {
        if (an) an->SetBool("isTakingCover", true);
        inCoverTimer += static_cast<float>(engine().time().deltaTime);
        if (inCoverTimer < coverTime) return;
    }
    inCoverTimer = 0;
    if (an) an->SetBool("isTakingCover", false);
    currentState = State::Shooting;
    if (an) an->SetTrigger("Shoot");
    shootDuration = engine().random().Range(minShootDuration, maxShootDuration);
}

void EnemyAI::Shoot() {
    auto* an = animator.get();
    if (an) an->SetBool("isShooting", true);
    float dt = static_cast<float>(engine().time().deltaTime);
    if (auto* p = player().get()) {
        // Unlike the patrol turns this keeps the height difference, so the enemy pitches toward a
        // player above or below it.
        targetRotation = LookRotation(p->transform().position() - transform().position());
        TurnToward(transform(), targetRotation, dt * rotateSpeed);
    }
    shootTimer += dt;
    continuousShootTime += dt;
    if (shootTimer >= shootInterval) {
        // Reset rather than reduced by the interval, so a long frame yields one shot and not
        // several.
        shootTimer = 0;
        // The scene load refuses a rifleman without the origin of its shot.
        QM_ASSERT(bulletSpawn, "a rifleman's bulletSpawn is required");
        Vec3 origin = bulletSpawn->transform().position();
        ShootAtPlayer(origin, gunInaccuracy, shootingRange, bulletMask_, defaultDamageValue);
        auto* src = enemyAudioSource.get();
        // A guard's clip is allowed to finish before it is played again; the others play it on
        // each shot.
        if (!isNationalGuard || !src || !src->isPlaying()) PlayClip(ShootClip, StoredKeys::Get(engine(), StoredKeys::sfxVolume) * 0.25f);
        if (auto* flash = gunMuzzleFlash.get()) {
            // The flash stays active after a shot, so it is switched off first to give the next
            // shot a fresh activation.
            flash->SetActive(false);
            flash->SetActive(true);
        }
        // Checked only when a shot falls due, so the burst ends on a shot. With an interval of 1
        // and a duration of 2.5, shots come at about 1, 2 and 3 seconds, and the third starts the
        // pause.
        if (continuousShootTime >= shootDuration && !allowCover) {
            continuousShootTime = 0;
            StartCoroutine(EnterIdleState(idleTime));
            return;
        }
    }
    if (allowCover || isSniper) {
        shootStateTimer += dt;
        if (shootStateTimer >= shootDuration) {
            shootStateTimer = 0;
            if (an) an->SetBool("isShooting", false);
            currentState = State::TakingCover;
            if (auto* src = enemyAudioSource.get()) src->Stop();
            // The enemy leaves for cover at once; this coroutine sets the same state a second time
            // after the cooldown.
            StartCoroutine(StartTakingCoverAfterCooldown(shootingCooldown));
        }
    }
}

engine::Task EnemyAI::EnterIdleState(float duration) {
    currentState = State::Idle;
    co_await engine::WaitForSeconds(duration);
    if (isDead) co_return;
    // Going straight back to Shooting bypasses CoverStep, so shootDuration is not drawn again for
    // the next burst.
    currentState = State::Shooting;
}

engine::Task EnemyAI::StartTakingCoverAfterCooldown(float duration) {
    co_await engine::WaitForSeconds(duration);
    if (isDead) co_return;
    // Applies to whatever a living enemy is doing by then. If it is still running to cover, the
    // isTakingCover flag prevents a restart; if it has already arrived, the run and the hiding
    // time begin anew.
    currentState = State::TakingCover;
}

void EnemyAI::SwitchingCoverStep() {
    if (!isBoss) return;
    auto* a = agent.get();
    if (a) a->speed = 1.5f;
    if (auto* an = animator.get()) {
        an->SetBool("isTakingCover", false);
        an->SetBool("isShooting", false);
    }
    GameObject* first = coverPoint.get();
    GameObject* second = secondCoverPoint.get();
    if (!first) return;
    Vec3 d = targetPosition - first->transform().position();
    // TakeCover leaves targetPosition exactly on the first cover point, which sends the boss to
    // the second; otherwise it goes to the first. targetPosition is not changed here, so the
    // choice holds for the whole run.
    GameObject* dest = (glm::dot(d, d) < 1e-10f && second) ? second : first;
    // Asked every frame; an unchanged destination is not asked again, since a new request
    // stays pending until the next navigation step and would never look arrived.
    Vec3 want = dest->transform().position();
    if (a && a->isActiveAndEnabled()) {
        // Compared across the floor: the mesh point asked for sits at the mesh's own height.
        Vec3 diff = a->destination() - want;
        diff.y = 0;
        if (glm::dot(diff, diff) > 0.01f) a->SetDestination(want);
    }
    if (a && !a->pathPending() && a->remainingDistance() < 0.5f) {
        transform().SetRotation(first->transform().rotation());
        currentState = State::Cover;
        inCoverTimer = 0;
    }
}

// ---- alerts and hits ----

void EnemyAI::AlertEnemy() {
    // Later alerts are ignored, so they cannot interrupt a cover and shooting cycle already
    // running.
    if (currentState == State::TakingCover || isAlerted) return;
    isAlerted = true;
    currentState = State::TakingCover;
    if (isBoss) PlayOnce(oneTimeVoiceover);
}

void EnemyAI::OnHit(Hit hit) {
    if (isDead) return;
    if (hit.Type == HitType::Explosion) {
        CheckHealth(hit);
    } else {
        // Comes before the patrol check below: an enemy newly alerted by this hit is already
        // TakingCover and skips the stagger, while a boss on patrol stops for it.
        if (!isBoss) AlertEnemy();
        if (currentState == State::Dead) return;
        if (auto* c = hudCanvas.get()) c->SetActive(true);
        if (currentState == State::Patrolling) {
            if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetIsStopped(true);
            StartCoroutine(ResumePatrolAfterHit(1));
            if (auto* an = animator.get()) an->SetTrigger("OnHit");
        }
        CheckHealth(hit);
        // With a maximum of 1500 the limit is about 1128. Each further non-explosive hit below it
        // that the boss survives sends it running again.
        if (isBoss && !isDead && Health() < MaxHealth() / 1.33f) currentState = State::SwitchingCover;
    }
    PlayOnce(oneTimeVoiceover);
    // Also reached after a fatal hit, so a killed enemy still alerts those nearby.
    AlertNearbyEnemies();
    if (isBoss) PlayBossTaunt();
}

engine::Task EnemyAI::ResumePatrolAfterHit(float delay) {
    // Real time, so slow motion or a pause does not lengthen the stop.
    co_await engine::WaitForSecondsRealtime(delay);
    if (currentState == State::Dead) co_return;
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetIsStopped(false);
}

void EnemyAI::PlayBossTaunt() {
    float h = Health(), max = MaxHealth();
    // Tested from the lowest share upward, since a boss below a quarter is below the other limits
    // too. For a maximum of 1500 the limits are 375, 750 and about 1128; above them no taunt
    // plays.
    engine::AudioClipRef* clip = h < 0.25f * max ? &bossTauntOne
                                 : h < 0.5f * max ? &bossTauntTwo
                                 : h < max / 1.33f ? &bossTauntThree
                                                   : nullptr;
    if (clip) PlayOnce(*clip);
}

void EnemyAI::CheckHealth(const Hit& hit) {
    // Taken before the damage is applied, as the death test below subtracts the damage itself: 30
    // health and a hit of 35 gives -5, and exactly 0 also kills.
    float h = Health();
    ShowDamageNumber(hit.Damage, 3);
    TakeDamage(hit.Damage);
    PlayRandomClip(GetMeleeHitClip, 1);
    bool explosion = hit.Type == HitType::Explosion;
    if (explosion) {
        // Done for any explosion, fatal or not: the body stops spinning and falling, and the
        // physics system is told about the changed body.
        if (auto* rb = GetComponent<engine::Rigidbody>()) {
            rb->freezeRotation = true;
            rb->SetAngularVelocity(Vec3(0));
            rb->SetUseGravity(false);
            if (auto* physics = engine().Get<engine::PhysicsSystem>()) physics->BodyChanged(gameObject());
        }
    }
    if (h - hit.Damage > 0) return;
    Die(true, explosion);
}

// Callers must check isDead first, because a second call would report and reward the kill twice.
// byHit is false for a boss whose health ran out by other means; its audio is then not stopped and
// the ragdoll is not used.
void EnemyAI::Die(bool byHit, bool explosion) {
    if (auto* an = animator.get()) an->applyRootMotion = true;
    currentState = State::Dead;
    isDead = true;
    if (byHit)
        if (auto* src = enemyAudioSource.get()) src->Stop();
    if (auto* an = animator.get()) an->SetBool("isDead", true);
    ReportKill();
    // After an explosion the body stays under physics control instead of being made kinematic
    // here.
    if (!explosion) {
        SetKinematic(true);
        SetAgentEnabled(false);
    }
    // The ragdoll object replaces the animated one, so the Dead trigger is needed only without it.
    if (byHit && deathByRagdoll) {
        if (auto* p = _player.get()) p->SetActive(false);
        if (auto* r = _ragdoll.get()) r->SetActive(true);
    } else if (auto* an = animator.get()) {
        an->SetTrigger("Dead");
    }
    GreyScale();
    AddKillReward();
    PlayRandomClip(DeadClip, 1);
    if (auto* t = targetHud.get()) t->SetEnabled(false);
}

// Turns health that is already at or below zero into a death, without a hit to process.
void EnemyAI::CheckHealthBoss() {
    if (isDead || Health() > 0) return;
    Die(false, false);
}

// Ties the names used in scene data to the members. bulletSpawn is marked required, which Shoot's
// assertion relies on; coverTime is left out because Awake draws it.
void Describe(engine::TypeBuilder<EnemyAI>& b) {
    b.Base<BaseCustomAI>();
    b.Field("coverPoint", &EnemyAI::coverPoint);
    b.Field("secondCoverPoint", &EnemyAI::secondCoverPoint);
    b.Field("minShootDuration", &EnemyAI::minShootDuration);
    b.Field("maxShootDuration", &EnemyAI::maxShootDuration);
    b.Field("shootInterval", &EnemyAI::shootInterval);
    b.Field("rotateSpeed", &EnemyAI::rotateSpeed);
    b.Field("shootingRange", &EnemyAI::shootingRange);
    b.Field("shootingCooldown", &EnemyAI::shootingCooldown);
    b.Field("gunInaccuracy", &EnemyAI::gunInaccuracy);
    b.Field("defaultDamageValue", &EnemyAI::defaultDamageValue);
    b.Field("allowCover", &EnemyAI::allowCover);
    b.Field("bulletSpawn", &EnemyAI::bulletSpawn, engine::Required);
    b.Field("gunMuzzleFlash", &EnemyAI::gunMuzzleFlash);
    b.Field("deathByRagdoll", &EnemyAI::deathByRagdoll);
    b.Field("_ragdoll", &EnemyAI::_ragdoll);
    b.Field("_player", &EnemyAI::_player);
    b.Field("ShootClip", &EnemyAI::ShootClip);
    b.Field("oneTimeVoiceover", &EnemyAI::oneTimeVoiceover);
    b.Field("bossTauntOne", &EnemyAI::bossTauntOne);
    b.Field("bossTauntTwo", &EnemyAI::bossTauntTwo);
    b.Field("bossTauntThree", &EnemyAI::bossTauntThree);
    b.Field("bulletLayers", &EnemyAI::bulletLayers);
    b.Op("AlertEnemy", &EnemyAI::AlertEnemy);
}

}  // namespace game
