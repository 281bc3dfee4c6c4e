/*
 * Takes a hit on one collider of a character, adds the reactions that belong to that part, and
 * passes the hit up to the owner. Receive finds the owner through Target and its enemy behaviour
 * through Enemy, then handles headgear, the headshot count and delivery, in that order. Both
 * lookups keep what they find in references shared by later calls.
 */
#include "kit/BodyPartHealth.h"

#include "engine/physics/Physics.h"
#include "kit/CharacterHealth.h"
#include "kit/Ports.h"

namespace kit {

namespace {
constexpr float kKnockOffForce = 2.5f;
constexpr float kKnockOffSpin = 0.5f;
}  // namespace

CharacterHealth* BodyPartHealth::Target() {
    // Read on every call and not copied to cached_, so setting or clearing TargetOveride takes
    // effect on the next hit.
    if (auto* t = TargetOveride.get()) return t;
    if (auto* t = cached_.get()) return t;
    auto* found = GetComponentInParent<CharacterHealth>();
    cached_ = found;
    return found;
}

bool BodyPartHealth::IsKillable(float damage) {
    CharacterHealth* target = Target();
    return target && target->Health <= damage;
}

EnemyTarget* BodyPartHealth::Enemy() {
    // Held as a plain Component, so the EnemyTarget side is reached by a cast; a component of
    // another kind gives null without a search of the owner.
    if (auto* ai = baseCustomAI.get()) return dynamic_cast<EnemyTarget*>(ai);
    CharacterHealth* target = Target();
    if (!target) return nullptr;
    auto* enemy = target->gameObject().GetComponent<EnemyTarget>();
    baseCustomAI = dynamic_cast<engine::Component*>(enemy);
    return enemy;
}

bool BodyPartHealth::IsBoss() {
    EnemyTarget* enemy = Enemy();
    return enemy && enemy->IsRocketEnemy();
}

void BodyPartHealth::KnockOff() {
    engine::Rigidbody* body = DeAttachable_Object.get();
    if (!body) return;
    body->transform().SetParent(nullptr, true);
    if (auto* collider = body->GetComponent<engine::Collider>()) collider->SetEnabled(true);
    // Must come before the impulses: a kinematic body does not react to forces.
    body->SetKinematic(false);
    body->AddForce(engine::kUp * kKnockOffForce, engine::ForceMode::Impulse);
    // A random point inside the unit sphere.
    engine::Random& random = engine().random();
    engine::Vec3 spin;
    // Draws from a cube and repeats until the point is inside: (0.9, 0.9, 0) gives 1.62 and is
    // drawn again, (0.5, 0.5, 0.5) gives 0.75 and is kept.
    do {
        spin = {random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)};
    } while (glm::dot(spin, spin) > 1);
    body->AddTorqueImpulse(spin * kKnockOffSpin);
}

void BodyPartHealth::Receive(const Hit& hit) {
    CharacterHealth* target = Target();
    if (!target) return;
    EnemyTarget* enemy = Enemy();
    // The knock-off does not absorb the hit, which still goes on to the owner below.
    if (blockHits) {
        blockHits = false;
        KnockOff();
    }
    // Counted on the aim camera's word before the damage is dealt, not on the outcome of Deal.
    if (IsHead() && ReadAim(engine()).isKillable) {
        // The clip first, then the counts: the enemy's own and the level's.
        if (auto* presentation = engine().Port<PresentationPort>()) presentation->KillingHeadshot();
        if (enemy) enemy->CountKillingHeadshot();
        if (auto* level = engine().Port<LevelPort>()) level->CountKillingHeadshot();
    }
    // A part on the owner's own object already received the hit with it.
    if (&target->gameObject() != &gameObject()) DeliverHit(target->gameObject(), hit);
}

void Describe(engine::TypeBuilder<BodyPartHealth>& b) {
    b.Field("TargetOveride", &BodyPartHealth::TargetOveride);
    b.Field("DamageScale", &BodyPartHealth::DamageScale);
    b.Field("blockHits", &BodyPartHealth::blockHits);
    b.Field("DeAttachable_Object", &BodyPartHealth::DeAttachable_Object);
    b.Field("headshotTxt", &BodyPartHealth::headshotTxt);
    b.Field("isSniper", &BodyPartHealth::isSniper);
}

}  // namespace kit
