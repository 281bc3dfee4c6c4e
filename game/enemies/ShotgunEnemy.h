#pragma once
// The two shotgun-carrying enemies. Both act as soon as their wave starts (they ignore
// `isAlerted`), follow `pathPoints`, fire on a fixed rhythm and die in slow motion (0.3).
//
// ShotgunEnemy: 1500 health, immune until chased to the end of its route. Every second hit sends
// it to its next waypoint; each arrival starts one more 2 s fire sequence beside those running,
// and every sequence ends after its next shot once the route is used up. Its kill is reported
// when its slow motion ends.
//
// ShotgunEnemyTwo: 300 health, a hitscan shot from its muzzle every 4 s from a waypoint. Normal
// mode walks to waypoint 0 (ignoring hits) and fights there. A runner (`isNormalEnemy` false)
// loses 30 % of its health per hit and every second hit runs on to the next waypoint, each run
// reported as a kill, until it stands at its last waypoint, where hits do full damage.
#include "game/enemies/BaseCustomAI.h"

namespace game {

class ShotgunEnemy : public BaseCustomAI {
public:
    /// The projectile fired at the player: a rigid body; what it does on contact is its own.
    engine::PrefabRef rocketPrefab;
    Ref<GameObject> bulletSpawnPoint;
    float rocketSpeed = 20;
    int currentWaypointIndex = 0;
    /// Hits counted toward the next move.
    int shotCount = 0;
    /// The route is used up: hits now hurt and firing stops.
    bool isAtLastWaypoint = false;
    engine::AudioClipRef oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree;
    engine::AudioClipRef shootClip;

    void StartShooting();
    void OnHit(Hit hit) override;
    void CheckHealthBoss() override;

    void Awake() override;
    void Start() override;

    /// Fire sequences running now (one more per waypoint reached).
    int fireSequences() const { return fireSequences_; }

protected:
    const char* RemoteHealthKey() const override { return ""; }
    const char* RemoteRewardKey() const override { return ""; }
    float CreationHealth() const override { return 1500; }
    bool ReportsKillAfterSlowMotion() const override { return true; }
    bool UsesRemoteHealth() const override { return false; }

private:
    engine::Task FireRocket();
    engine::Task MoveToNextWaypoint();
    void Die(const Hit& hit);
    int fireSequences_ = 0;
};

class ShotgunEnemyTwo : public BaseCustomAI {
public:
    int currentWaypointIndex = 0;
    /// Runner: hits counted toward the next run.
    int shotCount = 0;
    /// Runner: the current run leads to, or the enemy stands at, the last waypoint.
    bool isAtLastWaypoint = false;
    engine::AudioClipRef oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree;
    engine::AudioClipRef shootClip;
    /// Muzzle flash; also the origin of the shot ray.
    Ref<GameObject> muzzleFlash;
    bool isNormalEnemy = true;
    /// True during a walk or run to a waypoint: hits are ignored.
    bool ignoreHits = false;
    float shootingRange = 50;
    /// Layer names the shot ray can strike.
    std::vector<std::string> bulletLayers;
    float defaultDamageValue = 35;

    void StartShooting();
    /// Animation-event hook: hide, then shoot again 3 s later.
    void TakeCover();
    void OnHit(Hit hit) override;
    void CheckHealthBoss() override;

    void Awake() override;
    void Start() override;

protected:
    const char* RemoteHealthKey() const override { return ""; }
    const char* RemoteRewardKey() const override { return ""; }
    float CreationHealth() const override { return 300; }
    bool UsesRemoteHealth() const override { return false; }

private:
    void WalkToFirstWaypoint();
    engine::Task WaitUntilArrival(Vec3 destination);
    engine::Task FireShotgun();
    void MoveToNextWaypoint();
    void ApplyDamage(const Hit& hit);
    void Die(const Hit& hit);
    std::uint32_t bulletMask_ = engine::kAllLayers;
};

void Describe(engine::TypeBuilder<ShotgunEnemy>& b);
void Describe(engine::TypeBuilder<ShotgunEnemyTwo>& b);

}  // namespace game
