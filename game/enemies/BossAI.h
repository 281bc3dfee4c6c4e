#pragma once
// A self-contained boss: its own health, a waypoint patrol with cover stops, a shotgun whose
// pellets only draw (trails and impact marks), and a run to a farther waypoint each time it is
// hurt. It derives from no enemy base and nothing in the game drives it; scene bindings may call
// its operations. Timed sequences run in game time.
//
// Connection to the level: the player's shots reach it as "OnHit" on its own object (a collider
// tagged "Enemy" on the boss's root), each taking the hit's damage through TakeDamage; its death
// is reported once through EnemyReportPort, so a wave that lists it counts the kill like any
// other. It pays no kill reward.
//
// Death is final: once `Dead`, no sequence, operation or frame changes anything again.
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/navigation/Navigation.h"
#include "engine/render/Render.h"
#include "game/enemies/Hit.h"
#include "kit/Ports.h"

namespace game {

class BossAI : public engine::Component, public engine::Receiver<Hit>, public kit::EnemyTarget {
public:
    enum class AIState { Idle = 0, Patrolling = 1, TakingCover = 2, Shooting = 3, Running = 4, Dead = 5 };

    std::vector<engine::Ref<engine::GameObject>> waypoints;
    int currentWaypointIndex = 0;
    float moveSpeed = 3.5f;
    float runSpeed = 6;
    float stoppingDistance = 1.5f;
    int maxHealth = 100;
    std::vector<bool> isCoverWaypoint;
    float coverDuration = 3;
    std::vector<engine::Ref<engine::GameObject>> coverSpots;
    float shootingRange = 20;
    float shootingInterval = 2;
    int shotgunPelletCount = 5;
    /// Largest deviation of a pellet about each of the two axes, degrees.
    float shotgunSpreadAngle = 15;
    engine::Ref<engine::GameObject> gunFirePoint;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<engine::GameObject> player;
    engine::PrefabRef impactEffectPrefab;
    engine::Ref<engine::AudioSource> shootAudioSource;
    engine::AudioClipRef shootSound;
    engine::Ref<engine::AudioSource> hitAudioSource;
    engine::AudioClipRef hitSound;
    /// Played once on `hitAudioSource` when the boss dies, after the killing hit's pain sound.
    engine::AudioClipRef deathSound;
    engine::Ref<engine::ParticleEffect> muzzleFlash;
    /// Copied for each pellet; the copy lives for the effect's duration.
    engine::Ref<engine::ParticleEffect> bulletTrail;
    /// Layers the sight test's ray stops at. The level puts its characters and covers on their
    /// own layers, so its scene names them here.
    std::vector<std::string> sightLayers{"Default"};

    // ---- operations ----
    void TakeDamage(int damage);
    /// Runs to `waypointIndex` (ignored outside the waypoints) without changing the index.
    void TriggerRun(int waypointIndex);
    void StopAndFacePlayer();
    void StartPatrolling();
    /// One volley; only while shooting.
    void InstantiateShotgunPellets();

    AIState State() const { return currentState; }
    int CurrentHealth() const { return currentHealth; }
    /// The sight test: the first thing on the ray to the player, within shootingRange, is the player.
    bool CanSeePlayer();

    void Receive(const Hit& hit) override;
    bool IsRocketEnemy() const override { return false; }
    void CountKillingHeadshot() override {}

    void Start() override;
    void Update() override;

private:
    int currentHealth = 100;
    AIState currentState = AIState::Idle;
    int currentCoroutine = 0;

    void StopCurrent();
    void MakeCurrent(engine::Task task);
    void SetState(AIState state);
    void UpdateAnimator();
    void FacePlayer();
    bool Dead() const { return currentState == AIState::Dead; }
    bool Reached() const;
    /// Sends the agent to `point`; a point it is already headed for is not asked for again.
    void GoTo(const engine::Vec3& point);
    void Die();
    /// One-shot at the stored "sfxVolume"; skipped without a source or a clip.
    void PlaySound(const engine::Ref<engine::AudioSource>& source, const engine::AudioClipRef& clip);
    void FireTrail(const engine::Vec3& towards);
    engine::Task PatrolRoutine();
    engine::Task TakeCoverRoutine();
    engine::Task ShootRoutine();
    engine::Task RunToNextPointRoutine();
    engine::Task RunToSpecificPointRoutine(int waypointIndex);
    engine::Task RunTo(int waypointIndex);
};

void Describe(engine::TypeBuilder<BossAI>& b);

/// A minimal projectile: its object is destroyed `lifetime` seconds after it starts, or at once
/// at its first collision or trigger contact.
class Bullet : public engine::Component {
public:
    float lifetime = 2;
    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnTriggerEnter(engine::Collider& other) override;
};

void Describe(engine::TypeBuilder<Bullet>& b);

}  // namespace game
