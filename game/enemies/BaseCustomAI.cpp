/*
 * Supplies the behaviour that enemies share: finding their parts and the player, health and its
 * bar, spreading alerts, a hitscan shot, the steps of dying, and taunts. CreationSetup stores the
 * components that the other methods use, so it has to run before them; a part that wasn't found
 * mostly turns the step that needs it into a no-op. player() looks the player up on demand and
 * also sets the point that ShootAtPlayer aims at. Rewards and kills leave through EnemyReportPort,
 * and timed endings such as DisableDamage and ResetTime run by name through Invoke.
 */
#include "game/enemies/BaseCustomAI.h"

#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "game/enemies/EnemyAI.h"
#include "game/enemies/EnemyPorts.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterHealth.h"
#include "kit/CharacterMotor.h"
#include "kit/Footsteps.h"

namespace game {

namespace {

Vec3 SafeNormalize(const Vec3& v) {
    float len = glm::length(v);
    // Vectors shorter than 1e-6 become exactly zero instead of being divided by almost nothing;
    // ShootAtPlayer tests for that zero.
    return len > 1e-6f ? v / len : Vec3(0);
}

Vec3 RandomInsideUnitSphere(engine::Random& r) {
    for (;;) {
        // Draws points in a cube and keeps the first one inside the sphere, which spreads them
        // evenly through its volume. A draw of (0.9, 0.9, 0) has a squared length of 1.62 and is
        // thrown away; about half of the draws pass.
        Vec3 p(r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace

// ---- creation and start ----

void BaseCustomAI::CreationSetup() {
    // The weapon's collider stays off while it is carried; ApplyShotForce switches it on when the
    // weapon drops.
    if (auto* w = weaponToDrop.get())
        if (auto* c = w->GetComponent<engine::Collider>()) c->SetEnabled(false);
    player();
    forSkin = GetComponentInChildren<engine::MeshRenderer>(true);
    agent = GetComponent<engine::NavMeshAgent>();
    animator = GetComponent<engine::Animator>();
    health = GetComponent<kit::CharacterHealth>();
    enemyAudioSource = GetComponent<engine::AudioSource>();
    // Footfalls for enemies that run (a rifleman's 2 m/s walk stays quiet).
    if (!GetComponent<kit::Footsteps>()) gameObject().AddComponent<kit::Footsteps>()->MinSpeed = 2.2f;
    if (auto* canvas = hudCanvas.get()) damageTaken = canvas->GetComponentInChildren<engine::Text>(true);
    // The marker sits on or below the head bone of the enemy's own rig.
    if (auto* a = animator.get()) {
        if (auto* head = a->GetBoneTransform(engine::HumanBone::Head))
            targetHud = head->gameObject().GetComponentInChildren<engine::OffscreenTarget>(true);
    }
    if (!health) engine::Log::Error("enemy \"" + gameObject().name + "\": no character health on its root");
}

void BaseCustomAI::StartSetup() {
    player();
    // The number is a descendant of the canvas, so a hit's number isn't visible until the canvas
    // itself is active as well.
    if (auto* d = damageTaken.get()) d->gameObject().SetActive(false);
    if (auto* c = hudCanvas.get()) c->SetActive(false);
}

// Scene references may be resolved after creation; the player is looked up again when missing.
Ref<GameObject> BaseCustomAI::player() {
    // A newly found player drops the old aim point, because that point belonged to the previous
    // player's rig. The two references have to change together.
    if (!playerObject) {
        playerObject = FindPlayerObject(engine());
        playerHitPoint = nullptr;
    }
    if (!playerHitPoint) {
        if (GameObject* p = playerObject.get()) {
            GameObject* spine = nullptr;
            if (auto* a = p->GetComponentInChildren<engine::Animator>(true))
                if (auto* bone = a->GetBoneTransform(engine::HumanBone::Spine)) spine = &bone->gameObject();
            // A player without a rig: a child named like the bone, else the object itself.
            if (!spine)
                if (auto* t = p->transform().Find("Spine")) spine = &t->gameObject();
            playerHitPoint = spine ? spine : p;
        }
    }
    return playerObject;
}

void BaseCustomAI::OnEnable() { remote_.Enable(); }

void BaseCustomAI::OnDisable() { remote_.Disable(); }

// ---- health ----

float BaseCustomAI::Health() const { return health ? health->Health : 0.0f; }
// Health and MaxHealth both give 0 without a health component, which is why PlayShotgunTaunts
// tests the maximum before dividing by it.
float BaseCustomAI::MaxHealth() const { return health ? health->MaxHealth : 0.0f; }

void BaseCustomAI::TakeDamage(float damage) {
    if (auto* h = health.get()) h->Deal(damage);
    // The bar is redrawn after the damage is dealt, since it reads the resulting health.
    UpdateHealthBar();
}

void BaseCustomAI::SetHealthAndMax(float value) {
    if (auto* h = health.get()) h->SetHealthAndMax(value);
    UpdateHealthBar();
}

void BaseCustomAI::ChangeHealth() {
    using QuillmoorMonetization::RemoteReader;
    if (UsesRemoteHealth()) {
        double remoteHealth = CreationHealth();
        RemoteReader::ReadDouble(RemoteHealthKey(), remoteHealth);
        // The result is a base value plus healthAddOn, not the current health plus healthAddOn, so
        // repeated calls don't stack the addition: a base of 100 and an add-on of 25 give 125 both
        // times.
        SetHealthAndMax(static_cast<float>(remoteHealth) + static_cast<float>(healthAddOn));
    }
    double reward = killReward;
    // An empty key means this enemy has no remote reward. The first character is read directly, so
    // the key must not be null. killReward changes only when the read reports success.
    if (*RemoteRewardKey() && RemoteReader::ReadDouble(RemoteRewardKey(), reward)) killReward = static_cast<float>(reward);
}

void BaseCustomAI::UpdateHealthBar() {
    auto* canvas = hudCanvas.get();
    auto* h = health.get();
    if (!canvas || !h) return;
    // The bar is the canvas's filled image (a plain one may sit behind it as its frame).
    for (engine::Image* image : canvas->GetComponentsInChildren<engine::Image>(true)) {
        if (image->type != engine::ImageType::Filled) continue;
        // Health 30 of 120 fills a quarter of the bar; a maximum of 0 shows it empty instead of
        // dividing by zero.
        image->SetFillAmount(h->MaxHealth > 0 ? h->Health / h->MaxHealth : 0.0f);
        break;
    }
}

// ---- damage number ----

void BaseCustomAI::ShowDamageNumber(float damage, float seconds) {
    if (auto* d = damageTaken.get()) {
        d->gameObject().SetActive(true);
        d->text = FormatDamage(damage);
    }
    // Every hit schedules its own hide, so an earlier pending one may hide a newer number.
    Invoke("DisableDamage", seconds);
}

void BaseCustomAI::DisableDamage() {
    if (auto* d = damageTaken.get()) d->gameObject().SetActive(false);
}

// ---- alert spreading ----

void BaseCustomAI::AlertNearbyEnemies() {
    auto& e = engine();
    int layer = e.NameToLayer("Character");
    // Without a "Character" layer the query covers all layers, and the tag test below does the
    // sorting out.
    std::uint32_t mask = layer >= 0 ? (1u << layer) : engine::kAllLayers;
    // Copy first: an alert may change the world the query came from.
    auto colliders = engine::Physics::OverlapSphere(e, transform().position(), alertRadius, mask);
    for (engine::Collider* c : colliders) {
        // An alert earlier in this loop may have destroyed a collider that is still in the copied
        // list.
        if (!c || c->IsDestroyed()) continue;
        GameObject& go = c->gameObject();
        // The tag is tested on the collider's own object, not on its parents. An enemy with
        // several tagged colliders in range is passed on once for each.
        if (!go.CompareTag("Enemy") || &go == &gameObject() || !go.activeInHierarchy()) continue;
        AlertEnemyOf(go);
    }
}

// ---- weapon drop and grey-out ----

void BaseCustomAI::DropWeapon() {
    if (weaponToDrop) ApplyShotForce(engine::kUp, 5);
}

void BaseCustomAI::ApplyShotForce(Vec3 direction, float upwardForce) {
    GameObject* w = weaponToDrop.get();
    if (!w) return;
    // Hangs the weapon directly under the enemy's root, so that it no longer follows a bone that
    // held it.
    w->transform().SetParent(&transform(), true);
    if (auto* c = w->GetComponent<engine::Collider>()) c->SetEnabled(true);
    if (auto* rb = w->GetComponent<engine::Rigidbody>()) {
        // This has to come before the impulses, because a kinematic body doesn't react to forces.
        // The direction is normalised, so upwardForce alone sets the strength, and a zero
        // direction gives no push.
        rb->SetKinematic(false);
        rb->AddForce(SafeNormalize(direction) * upwardForce, engine::ForceMode::Impulse);
        rb->AddTorqueImpulse(RandomInsideUnitSphere(engine().random()) * 0.5f);
    }
}

void BaseCustomAI::GreyScale() { StartCoroutine(GreyScaleSequence()); }

engine::Task BaseCustomAI::GreyScaleSequence() {
    DropWeapon();
    // Navigation stops before the wait, so the body isn't steered during the second that passes
    // before its look changes.
    SetAgentEnabled(false);
    co_await engine::WaitForSeconds(1);
    // With no dead texture set, the skin keeps its living one.
    if (!deadMat.empty())
        if (auto* skin = forSkin.get()) skin->SetTexture(deadMat);
    if (auto* face = forFace.get()) face->SetTexture(deadFaceMat);
    if (auto* c = hudCanvas.get()) c->SetActive(false);
}

// ---- death pieces ----

void BaseCustomAI::AddKillReward(bool withHeadshots) {
    // The fraction of the reward is cut off, not rounded: 12.9 with two headshots pays 12 + 40 =
    // 52. Without a port nothing is paid.
    if (auto* level = engine().Port<EnemyReportPort>())
        level->AddReward(static_cast<int>(std::trunc(killReward)) + (withHeadshots ? 20 * headshots : 0));
}

void BaseCustomAI::ReportKill() {
    if (auto* level = engine().Port<EnemyReportPort>()) level->EnemyKilled();
}

void BaseCustomAI::DisableEnemyColliders() {
    // Works once per enemy, so a collider switched on later stays on. Colliders whose object has
    // another tag are not touched, which leaves them solid after death.
    if (collidersDisabled_) return;
    collidersDisabled_ = true;
    for (auto* c : gameObject().GetComponentsInChildren<engine::Collider>(true))
        if (c->gameObject().CompareTag("Enemy") && c->enabled()) c->SetEnabled(false);
}

void BaseCustomAI::SetKinematic(bool kinematic) {
    if (auto* rb = GetComponent<engine::Rigidbody>()) rb->SetKinematic(kinematic);
}

void BaseCustomAI::SetAgentEnabled(bool enabled) {
    // Acts only on a real change, so asking again for the same state never reaches the agent.
    if (auto* a = agent.get(); a && a->enabled() != enabled) a->SetEnabled(enabled);
}

// ---- sounds ----

void BaseCustomAI::PlayClip(const engine::AudioClipRef& clip, float volume) {
    if (clip.name.empty()) return;
    if (auto* s = enemyAudioSource.get()) s->PlayOneShot(clip, volume);
}

void BaseCustomAI::PlayRandomClip(const std::vector<engine::AudioClipRef>& clips, float volume) {
    if (clips.empty()) return;
    // Relies on the integer Range leaving out its upper bound: three clips give an index of 0, 1
    // or 2. The empty list has to return earlier, as it has no valid index.
    int i = engine().random().Range(0, static_cast<int>(clips.size()));
    PlayClip(clips[static_cast<std::size_t>(i)], volume);
}

void BaseCustomAI::PlayOnce(engine::AudioClipRef& clip) {
    if (clip.name.empty()) return;
    PlayClip(clip, StoredKeys::Get(engine(), StoredKeys::sfxVolume));
    // The caller's own clip is blanked through the reference, so later calls with the same field
    // are silent.
    clip = engine::AudioClipRef{};
}

// ---- the hitscan shot ----

void BaseCustomAI::ShootAtPlayer(const Vec3& origin, float inaccuracy, float range, std::uint32_t layerMask,
                                 float baseDamage) {
    // player() has to be called before playerHitPoint is read, because it is what fills that in.
    GameObject* target = player().get();
    GameObject* aim = playerHitPoint.get();
    if (!target || !aim) return;
    Vec3 d = SafeNormalize(aim->transform().position() - origin);
    // The error is added to a direction of length 1, so the miss grows with distance: 0.05 at 20 m
    // shifts the aim by up to about 1 m on each axis.
    if (inaccuracy > 0) {
        auto& r = engine().random();
        d.x += r.Range(-inaccuracy, inaccuracy);
        d.y += r.Range(-inaccuracy, inaccuracy);
        d.z += r.Range(-inaccuracy, inaccuracy);
        d = SafeNormalize(d);
    }
    // The direction is zero when the origin lies on the aim point; there is then no ray to cast.
    if (d == Vec3(0)) return;
    auto hit = engine::Physics::Raycast(engine(), origin, d, range, layerMask);
    if (!hit || !hit->collider) return;
    engine::Collider* struck = hit->collider;
    // The ray reports what it struck first, so cover between the shooter and the player takes the
    // shot and no damage is dealt.
    if (!struck->gameObject().CompareTag(playerTag)) {
        // A shot into cover or a wall rings off it.
        if (auto* audio = engine().Get<engine::AudioSystem>(); audio && !struck->gameObject().CompareTag("Enemy"))
            audio->PlayOneShotAt("ricochet", hit->point, StoredKeys::Get(engine(), StoredKeys::sfxVolume) * 0.5f,
                                 gameObject().name);
        return;
    }
    GameObject* struckObject = &struck->gameObject();
    // The collider may belong to a single limb; the rigidbody it is attached to leads to the
    // object that owns the body.
    if (auto* rb = struck->attachedRigidbody()) struckObject = &rb->gameObject();

    float damage = baseDamage;
    // The player's motor scales the damage: a base of 10 with a multiplier of 0.5 delivers 5.
    if (auto* motor = target->GetComponent<kit::CharacterMotor>()) damage *= motor->DamageMultiplier;
    Hit h;
    h.Position = hit->point;
    h.Normal = hit->normal;
    h.Damage = damage;
    h.Attacker = struckObject;
    h.Source = &gameObject();
    h.Target = target;
    h.Type = HitType::Pistol;
    h.ReactionDelay = 0.1f;
    int received = DeliverHit(*target, h);
    // Needs the result of DeliverHit, so the two calls belong together in this order.
    DealIfUnreceived(*target, h, received);
    // The damage-direction indicator points back at the shooter: through the struck
    // character's health when it has one (a dead player's shows nothing), else directly.
    if (auto* health = struckObject->GetComponent<kit::CharacterHealth>())
        health->OnDamage(transform().position());
    else if (auto* device = engine().Get<engine::DeviceServices>())
        device->ShowDamageDirection(transform().position() - target->transform().position());
}

// ---- slow motion ----

void BaseCustomAI::SlowMoFeature(float factor) {
    engine().SetTimeScale(factor);
    // The delay counts game time, so at a factor of 0.3 the 1.5 s last about 5 real seconds.
    Invoke("ResetTime", 1.5f);
}

void BaseCustomAI::ResetTime() {
    engine().SetTimeScale(1);
    // Enemies that answer true here have their kill counted only once normal speed is back.
    if (ReportsKillAfterSlowMotion()) ReportKill();
}

// ---- voice-over and taunts ----

void BaseCustomAI::PlayShotgunTaunts(engine::AudioClipRef& voiceover, engine::AudioClipRef& one,
                                     engine::AudioClipRef& two, engine::AudioClipRef& three) {
    PlayOnce(voiceover);
    if (!isBoss || MaxHealth() <= 0) return;
    // The lowest matching quarter wins: a ratio of exactly 0.5 picks the second clip, and above
    // 0.75 there is no taunt. PlayClip leaves the fields intact, so a taunt can be heard again on
    // the next call.
    float r = Health() / MaxHealth();
    engine::AudioClipRef* clip = r <= 0.25f ? &one : r <= 0.5f ? &two : r <= 0.75f ? &three : nullptr;
    if (clip) PlayClip(*clip, StoredKeys::Get(engine(), StoredKeys::sfxVolume));
}

void BaseCustomAI::PlayRifleTaunt(engine::AudioClipRef& one, engine::AudioClipRef& two, engine::AudioClipRef& three) {
    if (!isBoss) return;
    float h = Health(), max = MaxHealth();
    // Compares without dividing, so a maximum of 0 picks nothing. The limits are strict: with a
    // maximum of 200, health 50 still picks the second clip, 49 the first, and the third starts
    // below about 150.4. PlayOnce then blanks the chosen field, so each stage is heard once.
    engine::AudioClipRef* clip = h < 0.25f * max ? &one : h < 0.5f * max ? &two : h < max / 1.33f ? &three : nullptr;
    if (clip) PlayOnce(*clip);
}

void Describe(engine::TypeBuilder<BaseCustomAI>& b) {
    b.Field("playerTag", &BaseCustomAI::playerTag);
    b.Field("pathPoints", &BaseCustomAI::pathPoints);
    b.Field("isBoss", &BaseCustomAI::isBoss);
    b.Field("isAlerted", &BaseCustomAI::isAlerted);
    b.Field("isNationalGuard", &BaseCustomAI::isNationalGuard);
    b.Field("weaponToDrop", &BaseCustomAI::weaponToDrop);
    b.Field("hudCanvas", &BaseCustomAI::hudCanvas);
    b.Field("deadMat", &BaseCustomAI::deadMat);
    b.Field("deadFaceMat", &BaseCustomAI::deadFaceMat);
    b.Field("forFace", &BaseCustomAI::forFace);
    b.Field("killReward", &BaseCustomAI::killReward);
    b.Field("DeadClip", &BaseCustomAI::DeadClip);
    b.Field("GetMeleeHitClip", &BaseCustomAI::GetMeleeHitClip);
    b.Field("healthAddOn", &BaseCustomAI::healthAddOn);
    b.Field("alertRadius", &BaseCustomAI::alertRadius);
    b.Field("isSniper", &BaseCustomAI::isSniper);
    b.Field("isShotgunEnemy", &BaseCustomAI::isShotgunEnemy);
    b.Op("AlertNearbyEnemies", &BaseCustomAI::AlertNearbyEnemies);
    b.Op("DropWeapon", &BaseCustomAI::DropWeapon);
    b.Op("ApplyShotForce", &BaseCustomAI::ApplyShotForce);
    b.Op("GreyScale", &BaseCustomAI::GreyScale);
    // This name and "ResetTime" below are also the strings given to Invoke, so they have to be
    // renamed together.
    b.Op("DisableDamage", &BaseCustomAI::DisableDamage);
    b.Op("ChangeHealth", &BaseCustomAI::ChangeHealth);
    b.Op("OnHit", &BaseCustomAI::OnHit);
    b.Op("CheckHealthBoss", &BaseCustomAI::CheckHealthBoss);
    b.Op("SlowMoFeature", &BaseCustomAI::SlowMoFeature);
    b.Op("ResetTime", &BaseCustomAI::ResetTime);
}

}  // namespace game
