/*
 * Runs a shotgun boss as a state machine. Update tests the sight line every frame and starts
 * patrol or shooting sequences; those sequences wait on the agent or on game time and then set the
 * next state. Hits come in through Receive and TakeDamage, which lead either to Die or to a run
 * towards a waypoint picked by the remaining health. The parts share currentState,
 * currentWaypointIndex and the handle of one replaceable sequence, so a change of course stops the
 * old sequence before starting the next. Start has to come first, because it fills in the
 * components and sizes the cover lists that the patrol indexes.
 */
#include "game/enemies/BossAI.h"

#include <cmath>

#include "engine/core/Coroutine.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/enemies/EnemyPorts.h"
#include "game/progression/StoredKeys.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

constexpr float kEyeHeight = 1.5f;
constexpr float kTurnRate = 5;

// Climbs from the hit object through its parents, so a collider on a limb counts through the
// tagged root above it. Null gives false.
bool BelongsToPlayer(GameObject* go) {
    // A hit on one of the player's colliders counts, wherever it sits in the player's tree.
    for (engine::Transform* t = go ? &go->transform() : nullptr; t; t = t->parent())
        if (t->gameObject().CompareTag("Player")) return true;
    return false;
}

}  // namespace

// ---- start ----

void BossAI::Start() {
    currentHealth = maxHealth;
    // References set in the scene win; the lookups only fill the empty ones.
    if (!agent) agent = GetComponent<engine::NavMeshAgent>();
    if (auto* a = agent.get()) {
        a->speed = moveSpeed;
        a->acceleration = 8;
        a->angularSpeed = 120;
        a->stoppingDistance = stoppingDistance;
    }
    if (!animator) animator = GetComponent<engine::Animator>();
    if (!player) player = engine().FindWithTag("Player");

    const std::size_t n = waypoints.size();
    // A flag list of the wrong length is replaced as a whole, authored flags included. With four
    // waypoints the result is false, true, true, false. PatrolRoutine indexes this list without a
    // check of its own, so the waypoints must not grow after this point.
    if (isCoverWaypoint.size() != n) {
        isCoverWaypoint.assign(n, false);
        if (n > 1) isCoverWaypoint[1] = true;
        if (n > 2) isCoverWaypoint[2] = true;
    }
    if (!isCoverWaypoint.empty() && coverSpots.size() < isCoverWaypoint.size())
        coverSpots.resize(isCoverWaypoint.size());

    SetState(AIState::Shooting);
}

// ---- sequences and state ----

void BossAI::StopCurrent() {
    if (currentCoroutine) StopCoroutine(currentCoroutine);
    currentCoroutine = 0;
}

// Overwrites the handle without stopping the old sequence, so call StopCurrent first unless the
// caller is itself the sequence that is ending, as in ShootRoutine.
void BossAI::MakeCurrent(engine::Task task) { currentCoroutine = StartCoroutine(std::move(task)); }

// Changes the state and the animator flags only; it neither starts nor stops a sequence. It does
// not protect Dead either, so callers that resume after a wait must test Dead() before calling it.
void BossAI::SetState(AIState state) {
    currentState = state;
    UpdateAnimator();
}

// Idle, Patrolling and Running leave all three flags false; the "Speed" value set in Update is
// what distinguishes standing from moving.
void BossAI::UpdateAnimator() {
    auto* an = animator.get();
    if (!an) return;
    an->SetBool("IsDead", currentState == AIState::Dead);
    an->SetBool("IsInCover", currentState == AIState::TakingCover);
    an->SetBool("IsShooting", currentState == AIState::Shooting);
}

bool BossAI::Reached() const {
    // Without an agent nothing is ever reached: the boss stands, it never spins.
    auto* a = agent.get();
    // A pending path does not count as arrival, so a distance read before the new route is ready
    // cannot end a wait early.
    return a && !a->pathPending() && a->remainingDistance() <= a->stoppingDistance;
}

void BossAI::GoTo(const Vec3& point) {
    auto* a = agent.get();
    if (!a || !a->isActiveAndEnabled()) return;
    a->SetIsStopped(false);
    // The frame step restarts the patrol every frame the player is out of sight; asking again
    // for the same point would keep the path pending for ever and no waypoint would be reached.
    if (glm::length(a->destination() - point) < 0.3f && !a->isStopped()) return;
    a->SetDestination(point);
}

// ---- sight and facing ----

bool BossAI::CanSeePlayer() {
    // No player, or a player at the very same position, counts as not seen; the length test also
    // keeps normalize away from a zero vector.
    GameObject* p = player.get();
    if (!p) return false;
    const Vec3 from = transform().position();
    Vec3 to = p->transform().position() - from;
    if (glm::length(to) < 1e-6f) return false;
    const std::uint32_t mask = engine::Physics::LayerMask(engine(), sightLayers, "BossAI.sightLayers");
    // The direction runs from root to root but the ray starts 1.5 higher, so it travels parallel
    // to that line and passes 1.5 above the player's root. On level ground with the player 10
    // away, it stays at height 1.5 all the way. The first thing hit decides: a wall in front of
    // the player hides them.
    auto hit = engine::Physics::Raycast(engine(), from + engine::kUp * kEyeHeight, glm::normalize(to), shootingRange,
                                        mask);
    return hit && BelongsToPlayer(hit->gameObject());
}

void BossAI::FacePlayer() {
    GameObject* p = player.get();
    if (!p) return;
    Vec3 d = p->transform().position() - transform().position();
    // Dropping the height difference keeps the body upright when the player stands higher or
    // lower.
    d.y = 0;
    if (glm::length(d) < 1e-6f) return;
    // Yaw 0 faces +Z. A player straight along +X gives atan2(1, 0), a quarter turn.
    const engine::Quat target = glm::angleAxis(std::atan2(d.x, d.z), engine::kUp);
    // Each call turns by a share of the angle that is left. At 60 frames a second the share is
    // about 0.083; from a frame time of 0.2 s it is capped at 1, which completes the turn without
    // overshooting. A single call is therefore only one step, and a full turn needs repeated
    // calls.
    const float t = std::min(1.0f, static_cast<float>(engine().time().deltaTime) * kTurnRate);
    transform().SetRotation(glm::slerp(transform().rotation(), target, t));
}

// ---- every frame ----

void BossAI::Update() {
    if (Dead()) return;
    if (auto* input = engine().Get<engine::Input>(); input && input->GetKeyDown("F")) {
        StopCurrent();
        MakeCurrent(ShootRoutine());
    }
    // Cover is not broken off by a sighting: TakingCover enters this branch even with the player
    // in view and falls to the default case, leaving its sequence to finish.
    if (!CanSeePlayer() || currentState == AIState::TakingCover) {
        switch (currentState) {
            case AIState::Idle: FacePlayer(); break;
            // Restarting every frame loses no progress, because the waypoint index is a member and
            // GoTo ignores a repeated destination.
            case AIState::Patrolling: StartPatrolling(); break;
            // With the player out of sight the new sequence skips its firing loop and sets
            // Patrolling, which is how the boss goes from shooting to patrol.
            case AIState::Shooting: StartCoroutine(ShootRoutine()); break;
            default: break;
        }
    } else if (currentState != AIState::Shooting) {
        StopCurrent();
        MakeCurrent(ShootRoutine());
    }
    if (Dead()) return;
    if (auto* an = animator.get()) an->SetFloat("Speed", agent ? glm::length(agent->velocity()) : 0.0f);
    UpdateAnimator();
}

// ---- operations ----

void BossAI::StartPatrolling() {
    // A boss that is shooting, running, in cover or dead ignores the request, so this cannot cut
    // those sequences short.
    if (currentState != AIState::Idle && currentState != AIState::Patrolling) return;
    StopCurrent();
    MakeCurrent(PatrolRoutine());
}

void BossAI::TriggerRun(int waypointIndex) {
    if (Dead()) return;
    // Tested before StopCurrent, so a bad index leaves the running sequence untouched. Four
    // waypoints accept 0 to 3.
    if (waypointIndex < 0 || waypointIndex >= static_cast<int>(waypoints.size())) return;
    StopCurrent();
    MakeCurrent(RunToSpecificPointRoutine(waypointIndex));
}

void BossAI::StopAndFacePlayer() {
    if (Dead()) return;
    StopCurrent();
    // The agent stays stopped until the next GoTo releases it.
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetIsStopped(true);
    SetState(AIState::Idle);
    FacePlayer();
}

// Rounds to the nearest whole number, halves away from zero: 12.5 costs 13 and 0.4 costs 0. A hit
// that costs 0 still plays the reaction and starts a run.
void BossAI::Receive(const Hit& hit) { TakeDamage(static_cast<int>(std::lround(hit.Damage))); }

void BossAI::TakeDamage(int damage) {
    if (Dead()) return;
    currentHealth -= damage;
    if (auto* an = animator.get()) an->SetTrigger("Hit");
    PlaySound(hitAudioSource, hitSound);
    // Health is not clamped, so 10 minus 25 leaves -15. Death returns before the run below can
    // replace the Dead state.
    if (currentHealth <= 0) {
        Die();
        return;
    }
    StopCurrent();
    MakeCurrent(RunToNextPointRoutine());
}

void BossAI::Die() {
    // The sequence is stopped before the state changes, so it cannot wake later and move the body.
    StopCurrent();
    SetState(AIState::Dead);
    // Stopped for good: a braking agent would still slide and turn the body.
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) {
        a->SetIsStopped(true);
        a->SetEnabled(false);
    }
    if (auto* an = animator.get()) an->SetTrigger("Die");
    PlaySound(hitAudioSource, deathSound);
    // The body is no longer a target for the player's aim.
    for (auto* c : gameObject().GetComponents<engine::Collider>())
        if (!c->isTrigger) c->SetEnabled(false);
    // Reported once, since TakeDamage is the only caller and turns away hits on a dead boss.
    // Without a provider of the port nothing is reported.
    if (auto* level = engine().Port<EnemyReportPort>()) level->EnemyKilled();
}

void BossAI::PlaySound(const engine::Ref<engine::AudioSource>& source, const engine::AudioClipRef& clip) {
    if (auto* s = source.get(); s && clip) s->PlayOneShot(clip, StoredKeys::Get(engine(), StoredKeys::sfxVolume));
}

// ---- the volley ----

void BossAI::InstantiateShotgunPellets() {
    if (currentState != AIState::Shooting) return;
    GameObject* muzzle = gunFirePoint.get();
    if (!muzzle) return;
    engine::Random& random = engine().random();
    std::uint32_t mask = engine::kAllLayers;
    // Clears one bit of the mask: if the layer's number were 2, the bit of value 4 goes. A
    // negative number means there is no such layer and the mask stays full.
    if (int ignore = engine().NameToLayer("Ignore Raycast"); ignore >= 0) mask &= ~(1u << ignore);
    const Vec3 origin = muzzle->transform().position();
    for (int i = 0; i < shotgunPelletCount; ++i) {
        const float yaw = random.Range(-shotgunSpreadAngle, shotgunSpreadAngle);
        const float pitch = random.Range(-shotgunSpreadAngle, shotgunSpreadAngle);
        const engine::Quat aboutX = glm::angleAxis(glm::radians(pitch), engine::kRight);
        const engine::Quat aboutY = glm::angleAxis(glm::radians(yaw), engine::kUp);
        const Vec3 dir = glm::normalize(aboutY * (aboutX * muzzle->transform().forward()));
        auto hit = engine::Physics::Raycast(engine(), origin, dir, shootingRange, mask);
        if (hit) {
            if (impactEffectPrefab) {
                if (GameObject* mark = engine().Instantiate(impactEffectPrefab, hit->point, engine::Quat(1, 0, 0, 0))) {
                    // LookAt needs an up vector that is not parallel to the view direction. On a
                    // floor the normal is (0, 1, 0), the same as up, so forward is used there and
                    // on ceilings.
                    const Vec3 up = std::abs(hit->normal.y) > 0.99f ? engine::kForward : engine::kUp;
                    mark->transform().LookAt(hit->point + hit->normal, up);
                }
            }
            FireTrail(hit->point);
        } else {
            // A pellet that hits nothing still gets a trail, aimed at the end of its range; dir
            // has length 1, so that point is exactly shootingRange away.
            FireTrail(origin + dir * shootingRange);
        }
    }
}

void BossAI::FireTrail(const Vec3& towards) {
    engine::ParticleEffect* trail = bulletTrail.get();
    GameObject* muzzle = gunFirePoint.get();
    if (!trail || !muzzle) return;
    GameObject* copy = engine().Instantiate(trail->gameObject());
    if (!copy) return;
    // Detached so that the trail stays where it was fired instead of following the boss.
    copy->transform().SetParent(nullptr, true);
    copy->transform().SetPosition(muzzle->transform().position());
    copy->transform().LookAt(towards, engine::kUp);
    copy->SetActive(true);
    auto* effect = copy->GetComponent<engine::ParticleEffect>();
    if (effect) effect->Play();
    // A copy without the effect component gets a delay of 0 rather than staying in the scene.
    engine().Destroy(copy, effect ? effect->duration : 0.0f);
}

// ---- sequences ----

engine::Task BossAI::PatrolRoutine() {
    SetState(AIState::Patrolling);
    while (currentState == AIState::Patrolling && !waypoints.empty()) {
        // Brings an out-of-range starting index back to the first waypoint before it is used
        // below.
        if (currentWaypointIndex < 0 || currentWaypointIndex >= static_cast<int>(waypoints.size()))
            currentWaypointIndex = 0;
        if (GameObject* w = waypoints[static_cast<std::size_t>(currentWaypointIndex)].get()) GoTo(w->transform().position());
        // Dead() is part of the condition because Die disables the agent, after which arrival may
        // never be reported.
        co_await engine::WaitUntil([this] { return Dead() || Reached(); });
        if (Dead() || currentState != AIState::Patrolling) co_return;
        if (isCoverWaypoint[static_cast<std::size_t>(currentWaypointIndex)]) {
            StartCoroutine(TakeCoverRoutine());
            co_return;
        }
        // Wraps round: with four waypoints, 3 is followed by 0.
        currentWaypointIndex = (currentWaypointIndex + 1) % static_cast<int>(waypoints.size());
    }
}

engine::Task BossAI::TakeCoverRoutine() {
    SetState(AIState::TakingCover);
    const auto i = static_cast<std::size_t>(currentWaypointIndex);
    // Without a spot for this waypoint the boss takes cover where it stands, at the waypoint
    // itself.
    if (i < coverSpots.size())
        if (GameObject* spot = coverSpots[i].get()) {
            GoTo(spot->transform().position());
            co_await engine::WaitUntil([this] { return Dead() || Reached(); });
            if (Dead()) co_return;
        }
    FacePlayer();
    co_await engine::WaitForSeconds(coverDuration);
    // This sequence is started without storing its handle, so the StopCurrent in Die does not
    // reach it. The tests after its waits are what keep a dead boss from being set back to Idle.
    if (Dead()) co_return;
    SetState(AIState::Idle);
}

engine::Task BossAI::ShootRoutine() {
    SetState(AIState::Shooting);
    // Sight is tested before each volley, and the wait comes after it, so the first volley is
    // fired without delay.
    while (currentState == AIState::Shooting && CanSeePlayer()) {
        if (auto* an = animator.get()) an->SetTrigger("Shoot");
        PlaySound(shootAudioSource, shootSound);
        if (auto* flash = muzzleFlash.get()) flash->Play();
        InstantiateShotgunPellets();
        co_await engine::WaitForSeconds(shootingInterval);
        if (Dead()) co_return;
    }
    if (Dead()) co_return;
    if (CanSeePlayer()) MakeCurrent(ShootRoutine());
    else SetState(AIState::Patrolling);
}

engine::Task BossAI::RunToNextPointRoutine() {
    const int n = static_cast<int>(waypoints.size());
    int index = currentWaypointIndex;
    // Picks the waypoint by remaining health. With a maximum of 100 and four waypoints, 70 left
    // gives 1, 50 gives 2 and 20 gives 3. If the list is too short for the choice, the later tests
    // are tried and the current index may stand: with three waypoints, 20 left changes nothing.
    if (currentHealth > 0.66f * static_cast<float>(maxHealth) && n > 1) index = 1;
    else if (currentHealth > 0.33f * static_cast<float>(maxHealth) && n > 2) index = 2;
    else if (n > 3) index = 3;
    // This is a plain function that returns RunTo's task, so the index is already updated when the
    // call returns. A later patrol continues from this waypoint.
    currentWaypointIndex = index;
    return RunTo(index);
}

engine::Task BossAI::RunToSpecificPointRoutine(int waypointIndex) { return RunTo(waypointIndex); }

engine::Task BossAI::RunTo(int waypointIndex) {
    SetState(AIState::Running);
    if (auto* a = agent.get()) a->speed = runSpeed;
    if (waypointIndex >= 0 && waypointIndex < static_cast<int>(waypoints.size()))
        if (GameObject* w = waypoints[static_cast<std::size_t>(waypointIndex)].get()) GoTo(w->transform().position());
    co_await engine::WaitUntil([this] { return Dead() || Reached(); });
    if (Dead()) co_return;
    if (auto* a = agent.get()) a->speed = moveSpeed;
    // Idle does not lead to patrol by itself: the boss turns towards the player until it sees them
    // or StartPatrolling is called.
    SetState(AIState::Idle);
}

// ---- the simple bullet ----

void Bullet::Start() { engine().Destroy(&gameObject(), lifetime); }

// The other object is not looked at, so contact with anything ends the bullet and no damage is
// dealt here.
void Bullet::OnCollisionEnter(const engine::Collision&) { engine().Destroy(&gameObject()); }

void Bullet::OnTriggerEnter(engine::Collider&) { engine().Destroy(&gameObject()); }

// Registers the tunable values and callable operations by name. Health, state and the sequence
// handle are left out as run-time values; Start derives the health from maxHealth.
void Describe(engine::TypeBuilder<BossAI>& b) {
    b.Field("waypoints", &BossAI::waypoints);
    b.Field("currentWaypointIndex", &BossAI::currentWaypointIndex);
    b.Field("moveSpeed", &BossAI::moveSpeed);
    b.Field("runSpeed", &BossAI::runSpeed);
    b.Field("stoppingDistance", &BossAI::stoppingDistance);
    b.Field("maxHealth", &BossAI::maxHealth);
    b.Field("isCoverWaypoint", &BossAI::isCoverWaypoint);
    b.Field("coverDuration", &BossAI::coverDuration);
    b.Field("coverSpots", &BossAI::coverSpots);
    b.Field("shootingRange", &BossAI::shootingRange);
    b.Field("shootingInterval", &BossAI::shootingInterval);
    b.Field("shotgunPelletCount", &BossAI::shotgunPelletCount);
    b.Field("shotgunSpreadAngle", &BossAI::shotgunSpreadAngle);
    b.Field("gunFirePoint", &BossAI::gunFirePoint);
    b.Field("animator", &BossAI::animator);
    b.Field("agent", &BossAI::agent);
    b.Field("player", &BossAI::player);
    b.Field("impactEffectPrefab", &BossAI::impactEffectPrefab);
    b.Field("shootAudioSource", &BossAI::shootAudioSource);
    b.Field("shootSound", &BossAI::shootSound);
    b.Field("hitAudioSource", &BossAI::hitAudioSource);
    b.Field("hitSound", &BossAI::hitSound);
    b.Field("deathSound", &BossAI::deathSound);
    b.Field("muzzleFlash", &BossAI::muzzleFlash);
    b.Field("bulletTrail", &BossAI::bulletTrail);
    b.Field("sightLayers", &BossAI::sightLayers);
    b.Op("TakeDamage", &BossAI::TakeDamage);
    b.Op("TriggerRun", &BossAI::TriggerRun);
    b.Op("StopAndFacePlayer", &BossAI::StopAndFacePlayer);
    b.Op("StartPatrolling", &BossAI::StartPatrolling);
    b.Op("InstantiateShotgunPellets", &BossAI::InstantiateShotgunPellets);
}

void Describe(engine::TypeBuilder<Bullet>& b) { b.Field("lifetime", &Bullet::lifetime); }

}  // namespace game
