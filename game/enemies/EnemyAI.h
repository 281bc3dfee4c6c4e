#pragma once
// The rifle enemy. Until alerted it walks its patrol route; once alerted it runs to its cover
// point, hides for `coverTime`, stands to fire hitscan shots for a random burst, and goes back
// to cover, over and over. Variants by scene data: sniper (`isSniper`), national guard
// (`isNationalGuard`), no-cover rifleman (`allowCover` false: fires and idles in the open) and
// boss (`isBoss`: taunts, and a second cover point it runs to when hurt). It has no sight
// test: it learns of the player only through alerts and hits.
#include "game/enemies/BaseCustomAI.h"

namespace game {

class EnemyAI : public BaseCustomAI {
public:
    enum class State { Idle, Patrolling, Turning, TakingCover, Cover, Shooting, Dead, SwitchingCover };

    Ref<GameObject> coverPoint;
    /// Boss only: the other cover position.
    Ref<GameObject> secondCoverPoint;
    /// Seconds hidden before shooting (2 or 3, drawn at creation).
    float coverTime = 1;
    float inCoverTimer = 0;
    float minShootDuration = 2;
    float maxShootDuration = 5;
    /// Seconds between shots.
    float shootInterval = 1;
    /// Turn rate factor per second of the interpolated turns.
    float rotateSpeed = 5;
    float shootingRange = 50;
    /// Delay of the second return to cover after a burst, seconds.
    float shootingCooldown = 2;
    float gunInaccuracy = 1;
    float defaultDamageValue = 35;
    /// Time since the last shot; carried over between bursts.
    float shootTimer = 0;
    float shootStateTimer = 0;
    float shootDuration = 0;
    int currentPatrolIndex = 0;
    bool isTakingCover = false;
    bool allowCover = true;
    Vec3 targetPosition{0};
    engine::Quat targetRotation{1, 0, 0, 0};
    Ref<GameObject> bulletSpawn;  // required: the origin of every shot
    Ref<GameObject> gunMuzzleFlash;
    bool deathByRagdoll = false;
    Ref<GameObject> _ragdoll;
    Ref<GameObject> _player;
    engine::AudioClipRef ShootClip;
    engine::AudioClipRef oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree;
    /// Layer names the shot ray can strike.
    std::vector<std::string> bulletLayers;
    State currentState = State::Idle;
    float idleTime = 3;
    float continuousShootTime = 0;

    // ---- operations ----
    void AlertEnemy();
    void OnHit(Hit hit) override;
    void CheckHealthBoss() override;
    /// The progress add-on for a stored "UnlockedLevels" value (applied at creation).
    void ChangeAddOnHealth();
    static int AddOnHealthFor(int unlockedLevels, bool isSniper, bool isNationalGuard, int authored);

    void Awake() override;
    void Start() override;
    void Update() override;

protected:
    const char* RemoteHealthKey() const override { return isSniper ? "EnemyHealthSniper" : "EnemyHealthArmed"; }
    const char* RemoteRewardKey() const override { return isSniper ? "KillRewardSniper" : "KillRewardArmed"; }
    float CreationHealth() const override { return isSniper ? 150.0f : 30.0f; }

private:
    void DeadStep();
    void Patrol();
    void TurnWithSlerp();
    void TakeCover();
    void CoverStep();
    void Shoot();
    void SwitchingCoverStep();
    void CheckHealth(const Hit& hit);
    void Die(bool byHit, bool explosion);
    void PlayBossTaunt();
    void SetDestination(const Vec3& point);
    engine::Task AIDelay();
    engine::Task EnterIdleState(float duration);
    engine::Task StartTakingCoverAfterCooldown(float duration);
    engine::Task ResumePatrolAfterHit(float delay);
    std::uint32_t bulletMask_ = engine::kAllLayers;
};

QM_ENUM_NAMES(EnemyAI::State, "Idle", "Patrolling", "Turning", "TakingCover", "Cover", "Shooting", "Dead",
              "SwitchingCover")

void Describe(engine::TypeBuilder<EnemyAI>& b);

}  // namespace game
