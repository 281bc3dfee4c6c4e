/*
 * Runs two waypoint enemies whose firing is a loop: StartShooting starts a fire coroutine, which
 * waits and calls StartShooting again. ShotgunEnemy launches rigid-body projectiles, and hits only
 * move it along its route until isAtLastWaypoint is set, after which they cost health.
 * ShotgunEnemyTwo fires a ray, and its WaitUntilArrival both shields it from hits while it walks
 * and starts its firing on arrival. ShotgunEnemyTwo stops its old coroutines before a run or
 * cover, while ShotgunEnemy lets its loops add up. In both, isDead ends the loops and keeps death
 * from running twice.
 */
#include "game/enemies/ShotgunEnemy.h"
#include "game/enemies/EnemySupport.h"

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "game/progression/StoredKeys.h"

namespace game {

// ---- ShotgunEnemy ----

void ShotgunEnemy::Awake() {
    CreationSetup();
    healthAddOn = 0;
    SetHealthAndMax(CreationHealth());
}

void ShotgunEnemy::Start() {
    StartSetup();
    // With no waypoints it does not fire at first; the second hit finds the route used up, and
    // MoveToNextWaypoint then fires a single shot.
    if (!pathPoints.empty()) {
        if (auto* a = agent.get(); a && a->isActiveAndEnabled()) {
            if (auto* p = pathPoints[0].get()) a->SetDestination(p->transform().position());
            a->speed = 3;
        }
        StartShooting();
    }
    if (!isBoss)
        if (auto* c = hudCanvas.get()) c->SetActive(true);
}

void ShotgunEnemy::StartShooting() {
    if (isDead) return;
    if (auto* an = animator.get()) {
        an->ResetTrigger("aiming");
        an->SetTrigger("shooting");
    }
    StartCoroutine(FireRocket());
}

// One link of a fire loop: shoot, wait 2 s, then let StartShooting start the next link. Each
// arrival adds a loop, so on a route of three or more waypoints two arrivals make three shots
// every 2 s.
engine::Task ShotgunEnemy::FireRocket() {
    if (isDead) co_return;
    ++fireSequences_;
    GameObject* spawn = bulletSpawnPoint.get();
    GameObject* aim = (player(), playerHitPoint.get());
    if (spawn && rocketPrefab) {
        const Vec3 from = spawn->transform().position();
        if (GameObject* shot = engine().Instantiate(rocketPrefab, from, transform().rotation())) {
            // The direction has unit length, so distance does not change the launch speed: an
            // offset of (0, 0, 40) at speed 20 gives velocity (0, 0, 20).
            if (auto* rb = shot->GetComponent<engine::Rigidbody>(); rb && aim)
                rb->SetVelocity(UnitOrZero(aim->transform().position() - from) * rocketSpeed);
        }
    }
    PlayClip(shootClip, StoredKeys::Get(engine(), StoredKeys::sfxVolume) * 0.25f);
    co_await engine::WaitForSeconds(2);
    // Counted down before the restart, so a loop passing from one link to the next is not counted
    // twice.
    --fireSequences_;
    // The flag is read after the wait, so a loop that was waiting when the route ended stops here
    // without another shot.
    if (!isAtLastWaypoint) StartShooting();
}

// Until the route is used up a hit does no damage and only counts. With two waypoints, hits 2 and
// 4 move the index from 0 to 1 and then to 2, past the end, so hit 5 is the first to hurt.
void ShotgunEnemy::OnHit(Hit hit) {
    if (isDead) return;
    ++shotCount;
    if (shotCount == 2 && !isAtLastWaypoint) {
        shotCount = 0;
        StartCoroutine(MoveToNextWaypoint());
    } else if (isAtLastWaypoint) {
        TakeDamage(hit.Damage);
        if (Health() <= 0) Die(hit);
    }
    PlayShotgunTaunts(oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree);
}

engine::Task ShotgunEnemy::MoveToNextWaypoint() {
    ++currentWaypointIndex;
    auto* a = agent.get();
    if (currentWaypointIndex >= static_cast<int>(pathPoints.size())) {
        isAtLastWaypoint = true;
        if (a && a->isActiveAndEnabled()) a->SetIsStopped(true);
        StartShooting();
        co_return;
    }
    if (a && a->isActiveAndEnabled()) {
        if (auto* p = pathPoints[static_cast<std::size_t>(currentWaypointIndex)].get())
            a->SetDestination(p->transform().position());
        if (auto* an = animator.get()) an->SetFloat("Speed", a->speed);
    }
    // A new destination stays pending until the next navigation step; a lost agent never arrives.
    while (!isDead) {
        // Fetched again each frame because the agent can vanish or be switched off while this
        // coroutine is suspended; no new fire loop starts then.
        a = agent.get();
        if (!a || !a->isActiveAndEnabled()) co_return;
        if (!a->pathPending() && a->remainingDistance() <= 0.01f) break;
        co_await engine::NextFrame();
    }
    if (auto* an = animator.get()) an->SetFloat("Speed", 0);
    StartShooting();
}

// isDead is set first, so fire loops and runs still waiting end at their next check. The kill is
// not reported here: ReportsKillAfterSlowMotion leaves that to the end of the slow motion.
void ShotgunEnemy::Die(const Hit& hit) {
    isDead = true;
    if (auto* an = animator.get()) an->applyRootMotion = true;
    SetAgentEnabled(false);
    if (hit.Type != HitType::Explosion) SetKinematic(true);
    SlowMoFeature(0.3f);
    if (auto* an = animator.get()) an->SetTrigger("dead");
    AddKillReward(false);
    if (auto* t = targetHud.get()) t->SetEnabled(false);
}

// Catches health that reached zero by a path other than OnHit; a default Hit is passed because no
// shot is known.
void ShotgunEnemy::CheckHealthBoss() {
    if (isDead || Health() > 0) return;
    Die(Hit{});
}

// ---- ShotgunEnemyTwo ----

void ShotgunEnemyTwo::Awake() {
    CreationSetup();
    healthAddOn = 0;
    SetHealthAndMax(CreationHealth());
    if (!bulletLayers.empty())
        bulletMask_ = engine::Physics::LayerMask(engine(), bulletLayers,
                                                 "ShotgunEnemyTwo \"" + gameObject().name + "\" bulletLayers");
    // A runner needs a waypoint to run to after its first. With fewer than two it already stands
    // at its last one: full damage, no runs.
    if (!isNormalEnemy && pathPoints.size() < 2) {
        isAtLastWaypoint = true;
        engine::Log::Warning("ShotgunEnemyTwo \"" + gameObject().name +
                             "\": a runner needs two waypoints; it fights where it stands");
    }
}

void ShotgunEnemyTwo::Start() {
    StartSetup();
    WalkToFirstWaypoint();
    if (!isBoss)
        if (auto* c = hudCanvas.get()) c->SetActive(true);
}

void ShotgunEnemyTwo::WalkToFirstWaypoint() {
    if (pathPoints.empty()) return;
    // Starts at currentWaypointIndex, 0 unless authored otherwise, which must be below the number
    // of waypoints.
    GameObject* p = pathPoints[static_cast<std::size_t>(currentWaypointIndex)].get();
    if (!p) return;
    const Vec3 destination = p->transform().position();
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) {
        a->SetDestination(destination);
        a->speed = 3;
    }
    if (auto* an = animator.get()) an->SetFloat("Speed", 3);
    StartCoroutine(WaitUntilArrival(destination));
}

// Hits are ignored until the enemy is within 0.5 units, so a runner cannot be sent on mid-run.
// Height counts in that distance, so a waypoint should lie near the height of the enemy's own
// position. Death also ends the wait.
engine::Task ShotgunEnemyTwo::WaitUntilArrival(Vec3 destination) {
    ignoreHits = true;
    for (;;) {
        if (isDead || glm::length(transform().position() - destination) < 0.5f) {
            ignoreHits = false;
            if (auto* a = agent.get()) a->speed = 0;
            if (auto* an = animator.get()) an->SetFloat("Speed", 0);
            StartShooting();
            co_return;
        }
        // After the frame's movement, so the shot comes on the frame the enemy arrives.
        co_await engine::WaitForEndOfFrame();
    }
}

// Fires once and starts the 4 s wait for the next shot. A call during that wait would add a second
// loop, so TakeCover and MoveToNextWaypoint stop the coroutines before leading back here.
void ShotgunEnemyTwo::StartShooting() {
    if (isDead) return;
    if (GameObject* p = player().get()) {
        Vec3 at = p->transform().position();
        // Levelled to the enemy's own height so that it turns without tilting; a player straight
        // above or below gives no direction, so the turn is skipped.
        at.y = transform().position().y;
        if (glm::length(at - transform().position()) > 1e-4f) transform().LookAt(at, engine::kUp);
    }
    if (auto* an = animator.get()) an->SetTrigger("Shoot");
    GameObject* flash = muzzleFlash.get();
    if (flash) flash->SetActive(true);
    PlayClip(shootClip, StoredKeys::Get(engine(), StoredKeys::sfxVolume) * 0.5f);
    const Vec3 origin = flash ? flash->transform().position() : transform().position() + Vec3(0, 1.3f, 0);
    ShootAtPlayer(origin, 0, shootingRange, bulletMask_, defaultDamageValue);
    StartCoroutine(FireShotgun());
}

engine::Task ShotgunEnemyTwo::FireShotgun() {
    if (isDead) co_return;
    if (auto* an = animator.get()) an->ResetTrigger("takeCover");
    co_await engine::WaitForSeconds(4);
    if (auto* flash = muzzleFlash.get()) flash->SetActive(false);
    StartShooting();
}

void ShotgunEnemyTwo::TakeCover() {
    if (auto* an = animator.get()) {
        an->ResetTrigger("Shoot");
        an->SetTrigger("takeCover");
    }
    // Drops the pending 4 s wait, so the next shot comes from the 3 s delay alone.
    StopAllCoroutines();
    Invoke("StartShooting", 3);
}

void ShotgunEnemyTwo::OnHit(Hit hit) {
    if (isDead || ignoreHits) return;
    AlertNearbyEnemies();
    if (isNormalEnemy) {
        ApplyDamage(hit);
    } else {
        ++shotCount;
        // These hits take a share of what is left, so they cannot kill: 300 falls to 210, then
        // 147, and the second hit starts a run. With three waypoints, two more hits leave about 72
        // for the last one, where damage applies in full.
        if (shotCount <= 2 && !isAtLastWaypoint) {
            if (auto* h = health.get()) h->Health -= 0.3f * h->Health;
            UpdateHealthBar();
            if (auto* an = animator.get()) an->SetTrigger("hit");
            if (shotCount == 2) {
                shotCount = 0;
                ReportKill();  // each run counts for the wave
                if (auto* an = animator.get()) an->SetTrigger("hit");
                MoveToNextWaypoint();
                PlayShotgunTaunts(oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree);
                return;
            }
        } else if (isAtLastWaypoint) {
            ApplyDamage(hit);
        }
    }
    PlayShotgunTaunts(oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree);
}

void ShotgunEnemyTwo::ApplyDamage(const Hit& hit) {
    TakeDamage(hit.Damage);
    if (Health() > 0) {
        if (auto* an = animator.get()) an->SetTrigger("hit");
    } else {
        Die(hit);
    }
}

void ShotgunEnemyTwo::MoveToNextWaypoint() {
    StopAllCoroutines();
    if (auto* an = animator.get()) an->ResetTrigger("Shoot");
    ++currentWaypointIndex;
    const int count = static_cast<int>(pathPoints.size());
    // Already true as the last run begins: with three waypoints, index 1 leaves it false and index
    // 2 sets it. Hits still do nothing until arrival because WaitUntilArrival sets ignoreHits.
    if (currentWaypointIndex >= count - 1) isAtLastWaypoint = true;
    if (currentWaypointIndex >= count) return;  // guarded at start; kept for scene edits mid-run
    GameObject* p = pathPoints[static_cast<std::size_t>(currentWaypointIndex)].get();
    if (!p) return;
    const Vec3 destination = p->transform().position();
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) {
        a->speed = 3;
        a->SetDestination(destination);
    }
    if (auto* an = animator.get()) an->SetFloat("Speed", 3);
    StartCoroutine(WaitUntilArrival(destination));
}

// Reports the kill at once, unlike ShotgunEnemy, on top of those reported for earlier runs. The
// fire coroutine is not stopped; when it wakes, StartShooting sees isDead and returns.
void ShotgunEnemyTwo::Die(const Hit& hit) {
    isDead = true;
    if (auto* an = animator.get()) an->applyRootMotion = true;
    SetAgentEnabled(false);
    if (auto* c = hudCanvas.get()) c->SetActive(false);
    DisableEnemyColliders();
    if (hit.Type != HitType::Explosion) SetKinematic(true);
    if (auto* an = animator.get()) an->SetFloat("DeathAnim", static_cast<float>(engine().random().Range(0, 2)));
    SlowMoFeature(0.3f);
    if (auto* an = animator.get()) an->SetTrigger("Dead");
    ReportKill();
    AddKillReward(false);
    if (!DeadClip.empty()) PlayClip(DeadClip.front(), 0.7f);
    if (auto* t = targetHud.get()) t->SetEnabled(false);
    // Hidden now, as the pending FireShotgun could leave it showing for up to 4 s.
    if (auto* flash = muzzleFlash.get()) flash->SetActive(false);
}

void ShotgunEnemyTwo::CheckHealthBoss() {
    if (isDead || Health() > 0) return;
    Die(Hit{});
}

// ---- fields ----

void Describe(engine::TypeBuilder<ShotgunEnemy>& b) {
    b.Base<BaseCustomAI>();
    b.Field("rocketPrefab", &ShotgunEnemy::rocketPrefab);
    b.Field("bulletSpawnPoint", &ShotgunEnemy::bulletSpawnPoint);
    b.Field("rocketSpeed", &ShotgunEnemy::rocketSpeed);
    b.Field("currentWaypointIndex", &ShotgunEnemy::currentWaypointIndex);
    b.Field("oneTimeVoiceover", &ShotgunEnemy::oneTimeVoiceover);
    b.Field("bossTauntOne", &ShotgunEnemy::bossTauntOne);
    b.Field("bossTauntTwo", &ShotgunEnemy::bossTauntTwo);
    b.Field("bossTauntThree", &ShotgunEnemy::bossTauntThree);
    b.Field("shootClip", &ShotgunEnemy::shootClip);
    b.Op("StartShooting", &ShotgunEnemy::StartShooting);
}

void Describe(engine::TypeBuilder<ShotgunEnemyTwo>& b) {
    b.Base<BaseCustomAI>();
    b.Field("currentWaypointIndex", &ShotgunEnemyTwo::currentWaypointIndex);
    b.Field("oneTimeVoiceover", &ShotgunEnemyTwo::oneTimeVoiceover);
    b.Field("bossTauntOne", &ShotgunEnemyTwo::bossTauntOne);
    b.Field("bossTauntTwo", &ShotgunEnemyTwo::bossTauntTwo);
    b.Field("bossTauntThree", &ShotgunEnemyTwo::bossTauntThree);
    b.Field("shootClip", &ShotgunEnemyTwo::shootClip);
    b.Field("muzzleFlash", &ShotgunEnemyTwo::muzzleFlash);
    b.Field("isNormalEnemy", &ShotgunEnemyTwo::isNormalEnemy);
    b.Field("shootingRange", &ShotgunEnemyTwo::shootingRange);
    b.Field("bulletLayers", &ShotgunEnemyTwo::bulletLayers);
    b.Field("defaultDamageValue", &ShotgunEnemyTwo::defaultDamageValue);
    // TakeCover passes this same string to Invoke, so keep the two equal.
    b.Op("StartShooting", &ShotgunEnemyTwo::StartShooting);
    b.Op("TakeCover", &ShotgunEnemyTwo::TakeCover);
}

}  // namespace game
