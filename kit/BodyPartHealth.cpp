#include "kit/BodyPartHealth.h"

#include "engine/physics/Physics.h"
#include "kit/CharacterHealth.h"
#include "kit/KitLinks.h"

namespace kit {

namespace {
constexpr float kKnockOffForce = 2.5f;
constexpr float kKnockOffSpin = 0.5f;
}  // namespace

CharacterHealth* BodyPartHealth::Target() {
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

engine::Component* BodyPartHealth::EnemyBehaviour() {
    if (auto* ai = baseCustomAI.get()) return ai;
    CharacterHealth* target = Target();
    auto& find = KitLinks::Get().enemyBehaviourOf;
    if (!target || !find) return nullptr;
    engine::Component* ai = find(target->gameObject());
    baseCustomAI = ai;
    return ai;
}

bool BodyPartHealth::IsBoss() {
    engine::Component* ai = EnemyBehaviour();
    auto& rocket = KitLinks::Get().isRocketEnemy;
    return ai && rocket && rocket(*ai);
}

void BodyPartHealth::KnockOff() {
    engine::Rigidbody* body = DeAttachable_Object.get();
    if (!body) return;
    body->transform().SetParent(nullptr, true);
    if (auto* collider = body->GetComponent<engine::Collider>()) collider->SetEnabled(true);
    body->SetKinematic(false);
    body->AddForce(engine::kUp * kKnockOffForce, engine::ForceMode::Impulse);
    // A random point inside the unit sphere.
    engine::Random& random = engine().random();
    engine::Vec3 spin;
    do {
        spin = {random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)};
    } while (glm::dot(spin, spin) > 1);
    body->AddTorqueImpulse(spin * kKnockOffSpin);
}

void BodyPartHealth::Receive(const Hit& hit) {
    CharacterHealth* target = Target();
    if (!target) return;
    engine::Component* ai = EnemyBehaviour();
    if (blockHits) {
        blockHits = false;
        KnockOff();
    }
    if (IsHead() && KitLinks::Get().Aim(engine()).isKillable) {
        if (auto& headshot = KitLinks::Get().killingHeadshot) headshot(ai);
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
