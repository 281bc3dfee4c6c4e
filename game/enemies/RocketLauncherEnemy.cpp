/*
 * Runs the rocket enemy and the rocket it fires. The enemy walks its waypoints, then loops through
 * three coroutines, Cover, AimAndFireAtPlayer and FireRocket, each starting the next; each tests
 * `isDead` on entry, which is how death ends the loop. The rocket has three ways to go off, a
 * contact, a swept ray and a hit taken, and all meet in StartBlast, where `exploded_` lets only
 * the first through. The blast then pushes and damages what lies within its radius, falling off
 * with distance.
 */
#include "game/enemies/RocketLauncherEnemy.h"
#include "game/enemies/EnemySupport.h"

#include <limits>

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/progression/StoredKeys.h"
#include "kit/BodyPartHealth.h"

namespace game {

// ---- creation and start ----

void RocketLauncherEnemy::Awake() {
    CreationSetup();
    healthAddOn = 0;
    // With customHealth set, the health already on the object is kept.
    if (!customHealth) SetHealthAndMax(CreationHealth());
}

void RocketLauncherEnemy::Start() {
    StartSetup();
    ChangeHealth();
    if (!pathPoints.empty()) {
        if (auto* a = agent.get(); a && a->isActiveAndEnabled()) {
            // The index can come from data, so it must lie within pathPoints when the route is not
            // empty.
            if (auto* p = pathPoints[static_cast<std::size_t>(currentWaypointIndex)].get())
                a->SetDestination(p->transform().position());
            a->speed = 3;
        }
    }
    if (!isBoss)
        if (auto* c = hudCanvas.get()) c->SetActive(true);
}

// ---- every frame ----

void RocketLauncherEnemy::Update() {
    if (isDead || !isAlerted) return;
    auto* an = animator.get();
    if (hasReachedLastWaypoint) {
        if (an) an->SetFloat("Speed", 0);
        // Cover is started here just once; from then on FireRocket starts it again, and a second
        // start would run two firing loops side by side.
        if (!runOnce) {
            runOnce = true;
            StartCoroutine(Cover());
        }
    } else {
        if (an)
            if (auto* a = agent.get()) an->SetFloat("Speed", a->speed);
        MoveThroughWaypoints();
    }
    if (isAiming) LookAtPlayer();
}

void RocketLauncherEnemy::MoveThroughWaypoints() {
    auto* a = agent.get();
    const int count = static_cast<int>(pathPoints.size());
    // Without waypoints (or without an agent) the walk is over at once.
    if (count == 0 || !a || !a->isActiveAndEnabled()) {
        hasReachedLastWaypoint = true;
        return;
    }
    if (a->pathPending() || a->remainingDistance() >= 0.5f) return;
    // With two waypoints the first arrival raises the index to 1 and walks on; the second raises
    // it to 2, which equals the count and ends the walk.
    ++currentWaypointIndex;
    if (currentWaypointIndex < count) {
        if (auto* p = pathPoints[static_cast<std::size_t>(currentWaypointIndex)].get())
            a->SetDestination(p->transform().position());
    } else {
        hasReachedLastWaypoint = true;
        // Cover has to lift this stop before the agent moves again.
        a->SetIsStopped(true);
    }
}

void RocketLauncherEnemy::LookAtPlayer() {
    GameObject* p = player().get();
    if (!p) return;
    Vec3 at = p->transform().position();
    // Aiming at its own height turns the enemy without tilting it toward a higher or lower player.
    // Directly above or below, nothing is left to face, hence the length test.
    at.y = transform().position().y;
    if (glm::length(at - transform().position()) > 1e-4f) transform().LookAt(at, engine::kUp);
}

// ---- the cover cycle ----

engine::Task RocketLauncherEnemy::Cover() {
    // Goes to the farther cover point, waits there facing the player, then starts the shot.
    // Without an agent or both points it skips the walk and aims from where it stands.
    if (isDead) co_return;
    auto* a = agent.get();
    GameObject* one = coverOne.get();
    GameObject* two = coverTwo.get();
    if (a && a->isActiveAndEnabled() && one && two) {
        const Vec3 here = transform().position();
        const bool oneNearer = glm::length(one->transform().position() - here) < glm::length(two->transform().position() - here);
        a->SetIsStopped(false);
        // The farther point is chosen so that the enemy changes sides each cycle: standing 1 m
        // from coverOne and 6 m from coverTwo, it heads for coverTwo. At equal distances it takes
        // coverOne.
        a->SetDestination((oneNearer ? two : one)->transform().position());
        a->speed = 1.5f;
        if (auto* an = animator.get()) an->SetFloat("Speed", a->speed);
        co_await engine::WaitForSeconds(1);
        if (isDead) co_return;
        // Fetched anew after each wait, since the pointer taken before may no longer be valid.
        a = agent.get();
        if (a && a->isActiveAndEnabled()) {
            a->SetIsStopped(false);
            // An agent held just short of the point (by the crowd or the mesh edge) counts as
            // arrived once it has stood still for half a second, so the cycle never stalls.
            float still = 0;
            while (a && a->isActiveAndEnabled() && (a->pathPending() || a->remainingDistance() > 0.01f) && still < 0.5f) {
                if (auto* an = animator.get()) an->SetFloat("Speed", a->speed);
                co_await engine::NextFrame();
                if (isDead) co_return;
                a = agent.get();
                if (a && !a->pathPending() && glm::length(a->velocity()) < 0.05f)
                    still += static_cast<float>(engine().time().deltaTime);
                else
                    still = 0;
            }
        }
        if (auto* an = animator.get()) an->SetFloat("Speed", 0);
    }
    // From here Update turns the enemy to the player each frame, until FireRocket or death clears
    // the flag.
    isAiming = true;
    // The second taken off is the one already spent at the start of the walk: a coverTime of 3
    // waits 1 s, then the rest of the walk, then 2 s more.
    co_await engine::WaitForSeconds(coverTime - 1);
    StartCoroutine(AimAndFireAtPlayer());
}

engine::Task RocketLauncherEnemy::AimAndFireAtPlayer() {
    if (isDead) co_return;
    if (auto* an = animator.get()) {
        // The opposite trigger is cleared first, so one left unconsumed cannot pull the animator
        // back; FireRocket does the same the other way round.
        an->ResetTrigger("aiming");
        an->SetTrigger("shooting");
    }
    co_await engine::WaitForSeconds(aimTime);
    StartCoroutine(FireRocket());
}

engine::Task RocketLauncherEnemy::FireRocket() {
    // Catches a death during the aim time, so a dead enemy fires nothing.
    if (isDead) co_return;
    isAiming = false;
    if (auto* an = animator.get()) {
        an->ResetTrigger("shooting");
        an->SetTrigger("aiming");
    }
    GameObject* spawn = bulletSpawnPoint.get();
    // The comma runs player() first and drops its result, then reads playerHitPoint; the call has
    // to stay ahead of the read.
    GameObject* aim = (player(), playerHitPoint.get());
    if (spawn && rocketPrefab) {
        const Vec3 from = spawn->transform().position();
        // With the aim point 20 m off and a rocketSpeed of 2, the velocity is 40 m/s and the
        // flight takes half a second. Without a rigid body or an aim point the rocket appears but
        // is given no velocity.
        if (GameObject* rocket = engine().Instantiate(rocketPrefab, from, transform().rotation())) {
            // Not normalised: the rocket reaches the aim point in 1 / rocketSpeed s at any range.
            if (auto* rb = rocket->GetComponent<engine::Rigidbody>(); rb && aim)
                rb->SetVelocity((aim->transform().position() - from) * rocketSpeed);
        }
    }
    // A quarter of the stored volume: 0.8 plays at 0.2.
    PlayClip(shootClip, StoredKeys::Get(engine(), StoredKeys::sfxVolume) * 0.25f);
    co_await engine::WaitForSeconds(shootTime);
    StartCoroutine(Cover());
}

// ---- hits and death ----

void RocketLauncherEnemy::OnHit(Hit hit) {
    if (isDead) return;
    // Comes before the voice lines, which therefore play after a killing hit as well.
    CheckHealth(hit);
    if (hit.Type != HitType::Explosion) PlayOnce(oneTimeVoiceover);
    PlayRifleTaunt(bossTauntOne, bossTauntTwo, bossTauntThree);
}

void RocketLauncherEnemy::CheckHealth(const Hit& hit) {
    // Taken before TakeDamage, because the death test below subtracts the damage itself.
    const float h = Health();
    ShowDamageNumber(hit.Damage, 3);
    AlertNearbyEnemies();
    TakeDamage(hit.Damage);
    PlayRandomClip(GetMeleeHitClip, 1);
    if (hit.Type == HitType::Explosion) {
        if (auto* rb = GetComponent<engine::Rigidbody>()) {
            rb->freezeRotation = true;
            rb->useGravity = false;
        }
    }
    // A hit of 50 on 50 health leaves 0 and kills. The test uses the health read at the top, so it
    // must not be fed the value after TakeDamage, or the damage would count twice.
    if (h - hit.Damage > 0) return;
    if (isBoss && killAllEnemies) KillNearbyEnemies();
    if (auto* an = animator.get()) an->applyRootMotion = true;
    // Only now does the enemy count as dead; OnHit and the coroutines turn back on this flag from
    // here on.
    isDead = true;
    isAiming = false;
    SetAgentEnabled(false);
    // After an explosion the body keeps its physics state, because a kinematic body would no
    // longer answer the blast's force.
    if (hit.Type != HitType::Explosion) SetKinematic(true);
    SlowMoFeature(0.3f);
    if (auto* cam = killCamera.get()) cam->SetActive(true);
    if (auto* an = animator.get()) an->SetTrigger("dead");
    GreyScale();
    AddKillReward();
    PlayRandomClip(DeadClip, 1);
    if (auto* t = targetHud.get()) t->SetEnabled(false);
}

void RocketLauncherEnemy::CheckHealthBoss() {
    if (isDead || Health() > 0) return;
    // An empty hit reuses the whole death sequence: with health at -1 the test reads -1 - 0 > 0,
    // fails, and the enemy dies.
    Hit h;
    h.Damage = 0;
    CheckHealth(h);
}

void RocketLauncherEnemy::KillNearbyEnemies() {
    auto& e = engine();
    int layer = e.NameToLayer("Character");
    // One bit per layer, so layer 8 gives 256. If the name is unknown, all layers are searched and
    // the tag test below does the sorting.
    std::uint32_t mask = layer >= 0 ? (1u << layer) : engine::kAllLayers;
    auto colliders = engine::Physics::OverlapSphere(e, transform().position(), alertRadius, mask);
    for (engine::Collider* c : colliders) {
        // A death caused earlier in this loop may have destroyed a collider further down the list.
        if (!c || c->IsDestroyed()) continue;
        GameObject& go = c->gameObject();
        if (!go.CompareTag("Enemy") || &go == &gameObject() || !go.activeInHierarchy()) continue;
        // Several body parts of one enemy are found; the Health test lets only the first kill it.
        if (auto* rifle = go.GetComponentInParent<EnemyAI>(); rifle && rifle->Health() > 0) {
            if (auto* hh = rifle->health.get()) hh->Health = -1;
            rifle->CheckHealthBoss();
        }
        if (auto* melee = go.GetComponent<MeleeEnemyAI>(); melee && melee->Health() > 0) {
            // MeleeEnemyAI::CheckHealthBoss returns while health is above 0, so it has to be
            // lowered first.
            if (auto* hh = melee->health.get()) hh->Health = -1;
            melee->CheckHealthBoss();
        }
    }
}

// ---- the rocket ----

void RocketLauncherBullet::Awake() {
    // The text mask is turned into bits once; when it is empty, `mask_` keeps its initial value.
    if (!layerMask.empty())
        mask_ = engine::Physics::LayerMask(engine(), layerMask, "RocketLauncherBullet \"" + gameObject().name + "\" layerMask");
    if (auto* x = explosion.get()) x->SetActive(false);
}

// Contacts with anything but the player do not set the rocket off; it carries on under physics.
void RocketLauncherBullet::OnCollisionEnter(const engine::Collision& collision) {
    if (exploded_ || !collision.collider || collision.collider->isTrigger) return;
    if (!collision.collider->gameObject().CompareTag("Player")) return;
    StartBlast();
}

void RocketLauncherBullet::FixedUpdate() {
    if (exploded_) return;
    const Vec3 now = transform().position();
    // The first step has no earlier position to sweep from and only records one.
    if (swept_) SweepFrom(lastPosition_);
    swept_ = true;
    lastPosition_ = now;
}

void RocketLauncherBullet::SweepFrom(Vec3 from) {
    // A fast rocket covers more than the player's thickness in one physics step and the contact
    // test alone lets it pass: the step it just made is swept with a ray as well.
    const Vec3 to = transform().position();
    const float length = glm::length(to - from);
    // A rocket that barely moved has no direction, and the division below needs a length.
    if (length < 1e-4f) return;
    const Vec3 dir = (to - from) / length;
    float radius = 0;
    if (auto* sphere = GetComponent<engine::SphereCollider>()) radius = sphere->radius;
    const engine::RaycastHitInfo* first = nullptr;
    // The ray starts at the centre, but the rocket's surface runs ahead of it by the radius, so
    // the ray is longer by that much. It covers all layers, as a wall must be able to shield the
    // player.
    auto hits = engine::Physics::RaycastAll(engine(), from, dir, length + radius, engine::kAllLayers, false);
    for (const auto& h : hits) {
        GameObject* go = h.gameObject();
        if (!go || go == &gameObject() || go->transform().IsChildOf(transform())) continue;
        // Keeps the nearest hit whatever the list's order: a wall at 2 m hides a player at 3 m and
        // the sweep does nothing.
        if (!first || h.distance < first->distance) first = &h;
    }
    // Only the player sets it off; anything else in the way is the physics' to answer.
    if (!first || !first->gameObject()->CompareTag("Player")) return;
    // Puts the rocket back where its surface met the player: a hit at 2 m with a radius of 0.3
    // places the centre 1.7 m along. The floor of 0 keeps it from landing behind the start of the
    // step.
    transform().SetPosition(from + dir * std::max(0.0f, first->distance - radius));
    StartBlast();
}

// Neither the damage nor the type matters: a single hit sets the rocket off.
void RocketLauncherBullet::OnHit(Hit) {
    if (exploded_) return;
    StartBlast();
}

void RocketLauncherBullet::StartBlast() {
    // Set before anything else, so that a contact, sweep or hit arriving during the blast cannot
    // start a second one.
    exploded_ = true;
    // Holds the rocket in place, since its position is the centre of the blast.
    if (auto* rb = GetComponent<engine::Rigidbody>()) rb->SetKinematic(true);
    StartCoroutine(DestroyBullet());
}

engine::Task RocketLauncherBullet::DestroyBullet() {
    if (auto* mesh = GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(false);
    // Stays 0 when there is no explosion object or it has no particle effect; otherwise the hidden
    // rocket is kept until the effect has run its duration.
    float wait = 0;
    if (auto* x = explosion.get()) {
        x->SetActive(true);
        if (auto* fx = x->GetComponent<engine::ParticleEffect>()) wait = fx->duration;
    }
    if (auto* t = targetImg.get()) t->SetActive(false);
    PlayBlastSound(explosion.get());
    // The damage falls at once, not when the effect ends.
    Explode();
    co_await engine::WaitForSeconds(wait);
    engine().Destroy(&gameObject());
}

// Works collider by collider, not character by character: an enemy with several body parts in
// range takes a separate hit on each.
void RocketLauncherBullet::Explode() {
    auto& e = engine();
    const Vec3 centre = transform().position();
    auto colliders = engine::Physics::OverlapSphere(e, centre, explosionRadius, mask_);
    auto push = [&](engine::Collider& c) {
        engine::Rigidbody* rb = c.GetComponent<engine::Rigidbody>();
        // Kinematic bodies are passed over, as they do not answer to forces.
        if (rb && !rb->isKinematic) rb->AddExplosionForce(explosionForce, centre, explosionRadius, upwardModifier);
    };
    for (engine::Collider* c : colliders) {
        // A blast may destroy what a later entry points at.
        if (!c || c->IsDestroyed() || c->isTrigger) continue;
        GameObject& go = c->gameObject();
        const Vec3 at = go.transform().position();
        // Measured to the object's origin, not to the collider's surface. A large collider can
        // therefore overlap the sphere with its origin outside; it is pushed but takes no damage.
        const float d = glm::length(at - centre);
        const Vec3 normal = UnitOrZero(centre - at);
        // Falls in a straight line from 1 at the centre to 0 at the edge: 2 m away in a radius of
        // 5 gives 0.6.
        const float fraction = 1 - d / explosionRadius;
        // The player: a character health that no enemy behaviour owns.
        if (go.GetComponentInParent<kit::CharacterHealth>() && !go.GetComponentInParent<BaseCustomAI>()) {
            push(*c);
            if (d < explosionRadius) ApplyDamage(go, at, normal, fraction);
        }
        if (go.GetComponent<kit::BodyPartHealth>()) {
            // Tested again because a hit dealt just above may have destroyed this collider.
            if (c->IsDestroyed()) continue;
            push(*c);
            // Starting from a CenterDamage of 100, the first boss part is worked out from 10, the
            // second from 1 and the third from 0.1, so the order of the colliders decides what
            // each receives.
            if (d < explosionRadius) {
                // Every boss part divides the damage again, for the rest of this blast.
                if (auto* enemy = go.GetComponentInParent<BaseCustomAI>(); enemy && enemy->isBoss) CenterDamage /= 10;
                ApplyDamage(go, at, normal, fraction);
            }
        }
    }
}

void RocketLauncherBullet::ApplyDamage(GameObject& target, Vec3 position, Vec3 normal, float fraction) {
    const float damage = CenterDamage * fraction;
    // Written as a negated comparison so that NaN is turned away along with zero, negative and
    // vanishingly small damage.
    if (!(damage > std::numeric_limits<float>::min())) return;
    const Hit h = ExplosionHit(target, position, normal, damage, gameObject());
    int received = DeliverHit(target, h);
    // Gets the same hit and the delivery's result, so a target that already took the hit is not
    // charged twice.
    DealIfUnreceived(target, h, received);
}

// ---- fields ----

void Describe(engine::TypeBuilder<RocketLauncherEnemy>& b) {
    b.Base<BaseCustomAI>();
    b.Field("rocketPrefab", &RocketLauncherEnemy::rocketPrefab);
    b.Field("bulletSpawnPoint", &RocketLauncherEnemy::bulletSpawnPoint);
    b.Field("rocketSpeed", &RocketLauncherEnemy::rocketSpeed);
    // Start and MoveThroughWaypoints both count from this value, so data can let the enemy begin
    // partway along its route.
    b.Field("currentWaypointIndex", &RocketLauncherEnemy::currentWaypointIndex);
    b.Field("oneTimeVoiceover", &RocketLauncherEnemy::oneTimeVoiceover);
    b.Field("bossTauntOne", &RocketLauncherEnemy::bossTauntOne);
    b.Field("bossTauntTwo", &RocketLauncherEnemy::bossTauntTwo);
    b.Field("bossTauntThree", &RocketLauncherEnemy::bossTauntThree);
    b.Field("shootClip", &RocketLauncherEnemy::shootClip);
    b.Field("coverTime", &RocketLauncherEnemy::coverTime);
    b.Field("aimTime", &RocketLauncherEnemy::aimTime);
    b.Field("shootTime", &RocketLauncherEnemy::shootTime);
    b.Field("coverOne", &RocketLauncherEnemy::coverOne);
    b.Field("coverTwo", &RocketLauncherEnemy::coverTwo);
    b.Field("customHealth", &RocketLauncherEnemy::customHealth);
    b.Field("killAllEnemies", &RocketLauncherEnemy::killAllEnemies);
    b.Field("killCamera", &RocketLauncherEnemy::killCamera);
    b.Op("KillNearbyEnemies", &RocketLauncherEnemy::KillNearbyEnemies);
}

void Describe(engine::TypeBuilder<RocketLauncherBullet>& b) {
    b.Field("explosion", &RocketLauncherBullet::explosion);
    b.Field("targetImg", &RocketLauncherBullet::targetImg);
    b.Field("CenterDamage", &RocketLauncherBullet::CenterDamage);
    b.Field("explosionRadius", &RocketLauncherBullet::explosionRadius);
    b.Field("explosionForce", &RocketLauncherBullet::explosionForce);
    b.Field("upwardModifier", &RocketLauncherBullet::upwardModifier);
    // Read in Awake only; a change after that does not reach `mask_`.
    b.Field("layerMask", &RocketLauncherBullet::layerMask);
    b.Op("Explode", &RocketLauncherBullet::Explode);
}

}  // namespace game
