#pragma once
// The base of the ground enemy kinds: finds the player when created, spreads alerts, drops the
// weapon and greys the body after death, and holds the patterns the kinds share (remote-tuned
// health, the damage number, death and reward, voice-over and boss taunts, the hitscan shot at
// the player, the slow-motion death). Timed steps run in game time unless noted.
//
// Required on the enemy's root: the kind's component, a NavMeshAgent, an Animator, the
// character health (its Health and MaxHealth are the enemy's), an AudioSource and a Rigidbody;
// `hudCanvas` (a world-space interface canvas) with a Text (the damage number) and a Filled
// Image (the health bar) below it. Body colliders (children) are tagged "Enemy", on the
// character layer, each with the kit's BodyPartHealth (a head has DamageScale 3 or more). A
// collider on the root itself (the melee enemy's) takes hits directly, without a body part.
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "game/enemies/EnemySupport.h"
#include "game/enemies/Hit.h"
#include "kit/CharacterHealth.h"
#include "kit/Ports.h"
#include "monetization/RemoteReader.h"

namespace game {

using engine::GameObject;
using engine::Ref;
using engine::Vec3;

class BaseCustomAI : public engine::Component, public engine::Receiver<Hit>, public kit::EnemyTarget {
public:
    std::string playerTag = "Player";
    std::vector<Ref<GameObject>> pathPoints;
    bool isBoss = false;
    bool isAlerted = true;
    /// Set once at death and never cleared.
    bool isDead = false;
    Ref<GameObject> playerObject;
    Ref<engine::NavMeshAgent> agent;
    Ref<engine::Animator> animator;
    /// The point enemies aim at: the player's spine bone (the player object without a rig).
    Ref<GameObject> playerHitPoint;
    Ref<kit::CharacterHealth> health;
    bool isNationalGuard = false;
    Ref<GameObject> weaponToDrop;
    Ref<engine::OffscreenTarget> targetHud;
    Ref<GameObject> hudCanvas;
    Ref<engine::Text> damageTaken;
    /// Grey body texture after death; empty skips.
    std::string deadMat;
    /// Grey face texture after death.
    std::string deadFaceMat;
    Ref<engine::MeshRenderer> forSkin;
    Ref<engine::MeshRenderer> forFace;
    float killReward = 100;
    Ref<engine::AudioSource> enemyAudioSource;
    std::vector<engine::AudioClipRef> DeadClip;
    std::vector<engine::AudioClipRef> GetMeleeHitClip;
    /// Killing head shots taken (raised by the body parts), read at death.
    int headshots = 0;
    int healthAddOn = 0;
    float alertRadius = 70;
    bool isSniper = false;
    bool isShotgunEnemy = false;

    // ---- operations ----
    /// Alerts rifle and melee enemies within alertRadius (this enemy included, when its own
    /// body colliders are found: they pass the self test because they are children).
    void AlertNearbyEnemies();
    void DropWeapon();
    /// Detaches the weapon, lets physics take it and pushes it by unit(direction) × upwardForce.
    void ApplyShotForce(Vec3 direction, float upwardForce);
    /// Starts the grey-out sequence.
    void GreyScale();
    void DisableDamage();
    /// Health = MaxHealth = remote health + healthAddOn; killReward = remote reward. Without a
    /// remote store the kind's creation health and the scene's killReward stand.
    void ChangeHealth();
    // What the body parts ask of the enemy: only the rocket enemy answers true.
    bool IsRocketEnemy() const override { return false; }
    /// The kind's damage intake ("OnHit").
    void CountKillingHeadshot() override { ++headshots; }
    virtual void OnHit(Hit hit) = 0;
    /// Death without a hit, when Health is already 0 or less.
    virtual void CheckHealthBoss() = 0;
    void SlowMoFeature(float factor);
    void ResetTime();

    void Receive(const Hit& hit) override { OnHit(hit); }
    void OnEnable() override;
    void OnDisable() override;

    /// Health now (0 without a health component).
    float Health() const;
    float MaxHealth() const;

protected:
    /// The kind's remote keys and fixed creation health.
    virtual const char* RemoteHealthKey() const = 0;
    virtual const char* RemoteRewardKey() const = 0;
    virtual float CreationHealth() const = 0;
    /// False: ChangeHealth leaves the health alone (fixed-health kinds, authored health).
    virtual bool UsesRemoteHealth() const { return true; }
    /// True: the end of the slow-motion death reports the kill (rocket, first shotgun enemy).
    virtual bool ReportsKillAfterSlowMotion() const { return false; }
    /// Voice-over, then the shotgun rule of the boss taunts (not cleared: a band repeats).
    void PlayShotgunTaunts(engine::AudioClipRef& voiceover, engine::AudioClipRef& one, engine::AudioClipRef& two,
                           engine::AudioClipRef& three);
    /// The rifle rule of the boss taunts: a played taunt is cleared, so each plays once.
    void PlayRifleTaunt(engine::AudioClipRef& one, engine::AudioClipRef& two, engine::AudioClipRef& three);

    void CreationSetup();
    void StartSetup();
    /// Damage through the character health (which clamps at 0 and marks the death).
    void TakeDamage(float damage);
    void SetHealthAndMax(float value);
    /// Shows `damage` in the damage number and hides it `seconds` of game time later.
    void ShowDamageNumber(float damage, float seconds);
    void UpdateHealthBar();
    /// The hitscan shot of the kinds. `inaccuracy` 0 aims straight.
    void ShootAtPlayer(const Vec3& origin, float inaccuracy, float range, std::uint32_t layerMask, float baseDamage);
    /// A uniformly random clip of `clips` on the enemy's source (nothing for an empty list).
    void PlayRandomClip(const std::vector<engine::AudioClipRef>& clips, float volume);
    void PlayClip(const engine::AudioClipRef& clip, float volume);
    /// Plays the clip once at "sfxVolume" and forgets it.
    void PlayOnce(engine::AudioClipRef& clip);
    /// Adds the whole part of killReward plus, with `withHeadshots`, 20 per headshot to the
    /// level's reward.
    void AddKillReward(bool withHeadshots = true);
    /// Tells the level that this enemy died (one hop: EnemyReportPort, provided by EnemyManager).
    void ReportKill();
    /// Turns the "Enemy"-tagged colliders of the body off; the first call of a death does the
    /// work, later ones (a dead enemy's every frame) return at once.
    void DisableEnemyColliders();
    void SetKinematic(bool kinematic);
    void SetAgentEnabled(bool enabled);
    Ref<GameObject> player() ;

private:
    engine::Task GreyScaleSequence();
    bool collidersDisabled_ = false;
    // Runs ChangeHealth on every completed remote fetch while enabled.
    QuillmoorMonetization::RemoteReader remote_{[this] { ChangeHealth(); }};
};

void Describe(engine::TypeBuilder<BaseCustomAI>& b);

}  // namespace game
