#pragma once
// The baton-carrying enemy. It stands until alerted, then walks its route point after point
// and, at the end, faces the player and swings every 5.1 s of game time. A swing hurts in two
// ways, both from events of its attack animation: the stun blow (`StunOn`, 10 damage) and the
// baton's trigger volume (`MeleeHit`), which lands one fist hit while the swing window that
// `FlagMeleeAttack` marks is open.
#include "game/enemies/BaseCustomAI.h"

namespace engine {
class Collider;
}

namespace game {

class MeleeEnemyAI : public BaseCustomAI {
public:
    /// The player's health, found when started.
    Ref<kit::CharacterHealth> playerHealth;
    /// Index into pathPoints of the next point to walk to.
    int currentCoverIndex = 0;
    /// Remaining distance at which a point counts as reached.
    float stoppingDistance = 0.5f;
    std::vector<engine::AudioClipRef> BatonHitClip;
    bool isMoving = false;

    // ---- operations ----
    void DelayedStartCall();
    void DelayedStart();
    void MoveToNextCoverPoint();
    void PerformMeleeAttack();
    void ReturnToCover();
    void StunOn();
    void OnHit(Hit hit) override;
    void CheckHealthBoss() override;

    void Awake() override;
    void Start() override;
    void Update() override;

protected:
    const char* RemoteHealthKey() const override { return "EnemyHealthMelee"; }
    const char* RemoteRewardKey() const override { return "KillRewardMelee"; }
    float CreationHealth() const override { return 30; }

private:
    /// Arrived at the current route point: within `stoppingDistance`, or held off just short of
    /// it by the crowd (a resting agent such as the player stands on or beside the point) and no
    /// longer moving.
    bool ArrivedAtPoint(engine::NavMeshAgent& agent);
    float stalledTime_ = 0;
    engine::Task DelayedStartSequence();
    engine::Task GetHit();
    void CheckHealth(const Hit& hit);
    void Die();
    void LookAtPlayer();
};

/// The swing window of a melee enemy, opened and closed by events of its attack animation.
class FlagMeleeAttack : public engine::Component {
public:
    bool attacking = false;
    /// Optional: the baton's trigger volume, live only while the window is open, so a swing
    /// reaches a player the baton already rests against (the rig has no swing motion).
    Ref<engine::Collider> batonCollider;
    void Attacking();
    void MeleeHitFinished();
    void Awake() override;
};

/// On the baton (a trigger collider with a kinematic body): a collider tagged "Player" that
/// enters while the swing window is open takes one fist hit and closes the window.
class MeleeHit : public engine::Component {
public:
    float Damage = 20;
    /// Passed on as the hit's ReactionDelay.
    float DamageResponseWaitTime = 0;
    Ref<engine::AudioSource> hitSound;
    Ref<FlagMeleeAttack> flagAttack;

    void OnTriggerEnter(engine::Collider& other) override;
};

void Describe(engine::TypeBuilder<MeleeEnemyAI>& b);
void Describe(engine::TypeBuilder<FlagMeleeAttack>& b);
void Describe(engine::TypeBuilder<MeleeHit>& b);

}  // namespace game
