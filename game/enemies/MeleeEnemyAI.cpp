/*
 * Drives a melee enemy from its alert through its route to a repeating swing, and lands the
 * baton's blow. An alert starts a short random wait, then Update moves it on at each arrival until
 * the route is used up and the timed attack calls take over. Those calls and the coroutines test
 * `isDead` when they resume, so setting that flag is what ends the behaviour. The baton's trigger
 * and the swing flag share `attacking`: the animation opens it, and the first player contact or
 * the end of the swing closes it.
 */
#include "game/enemies/MeleeEnemyAI.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "kit/BodyPart.h"
#include "kit/CharacterMotor.h"
#include "game/enemies/EnemyPorts.h"
#include "game/progression/StoredKeys.h"

namespace game {

// ---- creation and start ----

void MeleeEnemyAI::Awake() {
    CreationSetup();
    // With 5 or more unlocked levels the add-on is 30, below that 0.
    healthAddOn = StoredKeys::Get(engine(), StoredKeys::UnlockedLevels) >= 5 ? 30 : 0;
    SetHealthAndMax(CreationHealth());
}

void MeleeEnemyAI::Start() {
    StartSetup();
    ChangeHealth();
    if (auto* p = player().get()) playerHealth = p->GetComponent<kit::CharacterHealth>();
    // Has an effect only for an enemy already alerted when it starts; the others set off later,
    // through a hit or the level's alert hook.
    DelayedStart();
}

void MeleeEnemyAI::DelayedStartCall() { DelayedStart(); }

void MeleeEnemyAI::DelayedStart() { StartCoroutine(DelayedStartSequence()); }

engine::Task MeleeEnemyAI::DelayedStartSequence() {
    if (!isAlerted) co_return;
    // The random wait keeps enemies alerted together from setting off in step. The enemy can die
    // during it, hence the second test.
    co_await engine::WaitForSeconds(engine().random().Range(0.0f, 1.5f));
    if (isDead) co_return;
    MoveToNextCoverPoint();
}

// ---- walking ----

void MeleeEnemyAI::MoveToNextCoverPoint() {
    if (isDead) return;
    // Also true for an empty route (0 >= 0): such an enemy attacks from where it stands.
    if (currentCoverIndex >= static_cast<int>(pathPoints.size())) {
        Invoke("PerformMeleeAttack", 0.1f);
        return;
    }
    auto* a = agent.get();
    // Leaves `isMoving` as it is, so an enemy without a usable agent does not start waiting for an
    // arrival.
    if (!a || !a->isActiveAndEnabled()) return;
    if (auto* p = pathPoints[static_cast<std::size_t>(currentCoverIndex)].get()) a->SetDestination(p->transform().position());
    if (auto* an = animator.get()) an->SetTrigger("Walk");
    isMoving = true;
}

bool MeleeEnemyAI::ArrivedAtPoint(engine::NavMeshAgent& a) {
    const float remaining = a.remainingDistance();
    if (remaining <= stoppingDistance) return true;
    // Crowd separation keeps an agent about two radii off a resting one; a point that close to
    // the player is as reached as it can be once the agent has stopped closing in.
    Vec3 v = a.velocity();
    v.y = 0;
    // With stoppingDistance 0.5 and an agent radius of 0.4, "near" reaches out to 0.5 + 0.8 + 0.5
    // = 1.8.
    const bool near = remaining <= stoppingDistance + 2 * a.radius + 0.5f;
    // Only unbroken standing counts: one frame too far off or at 0.2 or faster sets the time back
    // to 0.
    stalledTime_ = near && glm::length(v) < 0.2f ? stalledTime_ + static_cast<float>(engine().time().deltaTime) : 0;
    return stalledTime_ >= 0.3f;
}

void MeleeEnemyAI::Update() {
    auto* a = agent.get();
    // Arrival is not judged while a path is still being worked out, since the remaining distance
    // does not yet describe the new destination.
    if (isDead || !isMoving || !a || a->pathPending()) return;
    if (!ArrivedAtPoint(*a)) return;
    stalledTime_ = 0;
    LookAtPlayer();
    // Cleared before the next move is asked for, because MoveToNextCoverPoint sets it again; the
    // other order would halt the walk after one point.
    isMoving = false;
    if (currentCoverIndex < static_cast<int>(pathPoints.size())) {
        // The move uses the index before it is raised: the first point is walked twice.
        MoveToNextCoverPoint();
        // For a route A, B the start walks to A at index 0; the first arrival orders A again and
        // leaves 1, the next orders B and leaves 2, and the one after that finds 2 >= 2 and
        // attacks.
        ++currentCoverIndex;
    } else {
        if (auto* an = animator.get()) an->ResetTrigger("Walk");
        // Held off its last point by the others: it stops pressing toward it and stands, which
        // also takes it out of the crowd's steering while it swings.
        if (a->remainingDistance() > stoppingDistance) a->ResetPath();
        Invoke("PerformMeleeAttack", 0.1f);
    }
}

void MeleeEnemyAI::LookAtPlayer() {
    if (auto* p = player().get()) transform().LookAt(p->transform().position(), engine::kUp);
}

// ---- the attack cycle ----

void MeleeEnemyAI::PerformMeleeAttack() {
    if (isDead) return;
    LookAtPlayer();
    if (auto* an = animator.get()) an->SetTrigger("MeleeAttack");
    // This call and ReturnToCover schedule each other, which makes the attack loop; either one
    // finding the enemy dead breaks it. Both are named by string, so a renamed method needs its
    // string changed too.
    Invoke("ReturnToCover", 0.1f);
}

// Moves nothing: it only spaces out the swings.
void MeleeEnemyAI::ReturnToCover() {
    if (isDead) return;
    Invoke("PerformMeleeAttack", 5.0f);
}

void MeleeEnemyAI::StunOn() {
    // The blow lands even when the enemy died mid-swing.
    if (!playerHealth)
        if (auto* p = player().get()) playerHealth = p->GetComponent<kit::CharacterHealth>();
    // Comes before the death test on purpose of order: moving it below would cancel the blow of an
    // enemy killed mid-swing.
    if (auto* h = playerHealth.get()) h->Deal(10);
    if (isDead) return;
    PlayRandomClip(BatonHitClip, 0.8f);
    if (auto* port = engine().Port<PlayerPort>())
        if (auto* stun = port->PlayerStunEffect()) stun->SetActive(true);
    if (StoredKeys::Get(engine(), StoredKeys::HapticsStatus) == 1)
        if (auto* device = engine().Get<engine::DeviceServices>()) device->PlayHaptic(engine::HapticPreset::SoftImpact);
}

// ---- hits ----

void MeleeEnemyAI::OnHit(Hit hit) {
    if (isDead) return;
    if (auto* c = hudCanvas.get()) c->SetActive(true);
    CheckHealth(hit);
    // A killing hit gets here too: the delayed start then ends at its own death test, while the
    // neighbours are still alerted.
    if (!isAlerted) {
        isAlerted = true;
        DelayedStart();
    }
    AlertNearbyEnemies();
}

void MeleeEnemyAI::CheckHealth(const Hit& hit) {
    ShowDamageNumber(hit.Damage, 2);
    TakeDamage(hit.Damage);
    PlayRandomClip(GetMeleeHitClip, 1);
    // Read after TakeDamage, so this is the health left; exactly 0 counts as dead.
    if (Health() > 0) {
        StartCoroutine(GetHit());
        return;
    }
    Die();
}

engine::Task MeleeEnemyAI::GetHit() {
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetIsStopped(true);
    if (auto* an = animator.get()) an->SetTrigger("OnHit");
    co_await engine::WaitForSeconds(0.8f);
    // Die has switched the agent off by then, and a dead enemy must not be set walking again.
    if (isDead) co_return;
    if (auto* a = agent.get(); a && a->isActiveAndEnabled()) a->SetIsStopped(false);
}

void MeleeEnemyAI::Die() {
    // Set first, so that whatever the following steps call, and each pending attack or walk,
    // already sees a dead enemy.
    isDead = true;
    if (auto* an = animator.get()) an->applyRootMotion = true;
    ReportKill();
    SetKinematic(true);
    SetAgentEnabled(false);
    if (auto* an = animator.get()) an->SetTrigger("Dead");
    if (auto* marker = GetComponentInChildren<engine::OffscreenTarget>(true)) marker->SetEnabled(false);
    DisableEnemyColliders();
    AddKillReward();
    GreyScale();
    PlayRandomClip(DeadClip, 1);
    if (auto* t = targetHud.get()) t->SetEnabled(false);
}

// Death without a hit: the caller lowers the health first, as the rocket enemy's KillNearbyEnemies
// does with -1. No damage number or hit clip is played, and above 0 health nothing happens.
void MeleeEnemyAI::CheckHealthBoss() {
    if (isDead || Health() > 0) return;
    Die();
}

// ---- the swing window ----

void FlagMeleeAttack::Awake() {
    if (auto* c = batonCollider.get()) c->SetEnabled(false);
}

void FlagMeleeAttack::Attacking() {
    // Raised before the collider goes live, so a contact reported at that moment already finds the
    // window open.
    attacking = true;
    if (auto* c = batonCollider.get()) c->SetEnabled(true);
}

void FlagMeleeAttack::MeleeHitFinished() {
    attacking = false;
    if (auto* c = batonCollider.get()) c->SetEnabled(false);
}

// ---- the baton ----

void MeleeHit::OnTriggerEnter(engine::Collider& other) {
    GameObject& struck = other.gameObject();
    if (!struck.CompareTag("Player")) return;
    auto* flag = flagAttack.get();
    QM_ASSERT(flag, "a baton without its swing flag (the field is required in data)");
    if (!flag->attacking) return;
    // Closed before the damage is dealt, so a player with several tagged colliders is struck once
    // per swing.
    flag->attacking = false;
    if (auto* s = hitSound.get(); s && !s->isPlaying()) s->Play();

    // The owner of the body part serves only to find the normal; the hit itself goes to the struck
    // collider's object.
    GameObject* character = &struck;
    if (auto* part = struck.GetComponent<kit::BodyPart>())
        if (auto* target = part->Target()) character = &target->gameObject();
    Hit h;
    h.Position = other.ClosestPointOnBounds(transform().position());
    Vec3 n = other.transform().position() - character->transform().position();
    // Points from the character's origin to the struck part: origin (0, 0, 0) and part (0, 1.5, 0)
    // give (0, 1, 0). When both are the same object the length is 0, and dividing by it would give
    // no usable vector.
    h.Normal = glm::length(n) > 1e-6f ? glm::normalize(n) : Vec3(0);
    h.Damage = Damage;
    if (auto* motor = struck.GetComponentInParent<kit::CharacterMotor>()) h.Attacker = &motor->gameObject();
    h.Target = &struck;
    h.Type = HitType::Fist;
    h.ReactionDelay = DamageResponseWaitTime;
    if (auto* striker = GetComponentInParent<MeleeEnemyAI>()) h.Source = &striker->gameObject();
    else h.Source = &gameObject();
    int received = DeliverHit(struck, h);
    // `received` carries the delivery's result on, so the direct health damage is applied only
    // when nothing took the hit.
    DealIfUnreceived(struck, h, received);
}

void Describe(engine::TypeBuilder<MeleeEnemyAI>& b) {
    b.Base<BaseCustomAI>();
    b.Field("BatonHitClip", &MeleeEnemyAI::BatonHitClip);
    b.Op("DelayedStartCall", &MeleeEnemyAI::DelayedStartCall);
    b.Op("DelayedStart", &MeleeEnemyAI::DelayedStart);
    b.Op("MoveToNextCoverPoint", &MeleeEnemyAI::MoveToNextCoverPoint);
    b.Op("PerformMeleeAttack", &MeleeEnemyAI::PerformMeleeAttack);
    b.Op("ReturnToCover", &MeleeEnemyAI::ReturnToCover);
    b.Op("StunOn", &MeleeEnemyAI::StunOn);
}

void Describe(engine::TypeBuilder<FlagMeleeAttack>& b) {
    b.Field("batonCollider", &FlagMeleeAttack::batonCollider);
    b.Op("Attacking", &FlagMeleeAttack::Attacking);
    b.Op("MeleeHitFinished", &FlagMeleeAttack::MeleeHitFinished);
}

void Describe(engine::TypeBuilder<MeleeHit>& b) {
    b.Field("Damage", &MeleeHit::Damage);
    b.Field("DamageResponseWaitTime", &MeleeHit::DamageResponseWaitTime);
    b.Field("hitSound", &MeleeHit::hitSound);
    // Required because OnTriggerEnter asserts on this ref and then reads it.
    b.Field("flagAttack", &MeleeHit::flagAttack, engine::Required);
}

}  // namespace game
