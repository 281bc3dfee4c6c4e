#pragma once
// One collider of a character's body. A hit on it goes to the character health that owns it
// (`Target`), after two things of its own: a part that blocks hits (headgear) is knocked off
// by the first one, and a killing shot on the head (DamageScale 3 or more, while the aim camera
// says the shot kills) counts as a headshot.
#include "engine/core/Engine.h"
#include "kit/Hit.h"

namespace engine {
class Rigidbody;
}

namespace kit {

class CharacterHealth;
class EnemyTarget;

class BodyPartHealth : public engine::Component, public engine::Receiver<Hit> {
public:
    /// The health to use instead of searching up the hierarchy.
    engine::Ref<CharacterHealth> TargetOveride;
    /// The owner's enemy behaviour, cached on the first hit (null for the player).
    engine::Ref<engine::Component> baseCustomAI;
    /// Scale of the part; 3 or more marks the head.
    float DamageScale = 1;
    /// The older name of DamageScale, kept for callers written against it.
    float& damageScale = DamageScale;
    bool blockHits = false;
    /// A rigid body knocked off by the first hit while blockHits is set (headgear).
    engine::Ref<engine::Rigidbody> DeAttachable_Object;
    engine::Ref<engine::GameObject> headshotTxt;
    bool isSniper = false;

    BodyPartHealth() = default;
    BodyPartHealth(const BodyPartHealth&) = delete;
    BodyPartHealth& operator=(const BodyPartHealth&) = delete;

    /// The owning health: TargetOveride, else the cached one, else the first CharacterHealth on
    /// this object or a parent (then cached). Null when there is none.
    CharacterHealth* Target();
    CharacterHealth* Target() const { return const_cast<BodyPartHealth*>(this)->Target(); }
    /// Whether `damage` would kill the owner (its Health is at most the damage).
    bool IsKillable(float damage);
    /// The owner is a rocket-launcher enemy (false when the owner is no enemy).
    bool IsBoss();
    bool IsHead() const { return DamageScale >= 3; }

    /// "OnHit": knock-off, killing headshot, then the unchanged hit to the owner's object.
    void Receive(const Hit& hit) override;

private:
    void KnockOff();
    EnemyTarget* Enemy();
    engine::Ref<CharacterHealth> cached_;
};

void Describe(engine::TypeBuilder<BodyPartHealth>& b);

}  // namespace kit
