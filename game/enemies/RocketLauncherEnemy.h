#pragma once
// The rocket-launcher enemy and its rocket. Once alerted it walks its waypoints to the end, then
// shuttles between `coverOne` and `coverTwo`: at each it hides, aims, launches one rocket and
// moves to the other. With `isBoss` it is the level's boss (the cut scene alerts it, hits play
// taunts, `killAllEnemies` kills the rifle and melee enemies around it at its death). Its kill
// is reported when its slow-motion death ends. All waits are game time.
//
// The rocket explodes when it touches the player or is shot; the blast hurts the player and
// enemy body parts in its radius with linear falloff.
#include "game/enemies/BaseCustomAI.h"

namespace game {

class RocketLauncherEnemy : public BaseCustomAI {
public:
    /// The rocket: a rigid body that normally carries a RocketLauncherBullet.
    engine::PrefabRef rocketPrefab;
    Ref<GameObject> bulletSpawnPoint;
    /// Velocity factor: the rocket covers the distance to the aim point in 1 / rocketSpeed s.
    float rocketSpeed = 20;
    int currentWaypointIndex = 0;
    bool hasReachedLastWaypoint = false;
    /// The cover cycle has been started.
    bool runOnce = false;
    /// The enemy keeps facing the player.
    bool isAiming = false;
    engine::AudioClipRef oneTimeVoiceover, bossTauntOne, bossTauntTwo, bossTauntThree;
    engine::AudioClipRef shootClip;
    /// From arrival at a cover point to the aim (coverTime − 1 s is waited after a 1 s pause).
    float coverTime = 3;
    float aimTime = 1;
    float shootTime = 2;
    Ref<GameObject> coverOne, coverTwo;
    /// Keep the authored health: no 1500 default and no remote health.
    bool customHealth = false;
    bool killAllEnemies = false;
    /// Optional: an inactive kill camera (a RotateCam below this enemy) shown when it dies.
    Ref<GameObject> killCamera;

    bool IsRocketEnemy() const override { return true; }
    void OnHit(Hit hit) override;
    void CheckHealthBoss() override;
    void KillNearbyEnemies();

    void Awake() override;
    void Start() override;
    void Update() override;

protected:
    const char* RemoteHealthKey() const override { return "EnemyHealthBoss"; }
    const char* RemoteRewardKey() const override { return "KillRewardBoss"; }
    float CreationHealth() const override { return 1500; }
    bool UsesRemoteHealth() const override { return !customHealth; }
    bool ReportsKillAfterSlowMotion() const override { return true; }

private:
    void MoveThroughWaypoints();
    engine::Task Cover();
    engine::Task AimAndFireAtPlayer();
    engine::Task FireRocket();
    void CheckHealth(const Hit& hit);
    void LookAtPlayer();
};

class RocketLauncherBullet : public engine::Component, public engine::Receiver<Hit> {
public:
    /// Explosion effect (a particle effect), hidden until the blast.
    Ref<GameObject> explosion;
    /// Target marker of the incoming rocket, hidden at the blast.
    Ref<GameObject> targetImg;
    float CenterDamage = 150;
    float explosionRadius = 50;
    float explosionForce = 50;
    float upwardModifier = 1;
    /// Layer names the blast reaches.
    std::vector<std::string> layerMask;

    /// Shot by the player: explode now (the hit itself is ignored).
    void OnHit(Hit hit);
    /// Delivers the blast to one target; virtual so a derived projectile may change it.
    virtual void ApplyDamage(GameObject& target, Vec3 position, Vec3 normal, float fraction);
    /// The blast itself; the blast sequence runs it once.
    void Explode();

    bool exploded() const { return exploded_; }

    void Receive(const Hit& hit) override { OnHit(hit); }
    void Awake() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void FixedUpdate() override;

private:
    engine::Task DestroyBullet();
    void StartBlast();
    /// The player between where the rocket was at the last physics step and where it is now.
    void SweepFrom(Vec3 from);
    bool exploded_ = false;
    bool swept_ = false;  // lastPosition_ holds a position
    Vec3 lastPosition_{0};
    std::uint32_t mask_ = engine::kAllLayers;
};

void Describe(engine::TypeBuilder<RocketLauncherEnemy>& b);
void Describe(engine::TypeBuilder<RocketLauncherBullet>& b);

}  // namespace game
