/*
 * Runs the reactive objects of a level: props that explode or break when hit, a sweeping camera,
 * car alarms, doors, the boss introduction and objects that depend on level progress. A hit enters
 * at InteractableProps::OnHit, and a barrel's blast spreads from there to neighbouring barrels,
 * enemies, cars and doors through their components. Timed behaviour uses coroutines, tweens and a
 * delayed Invoke, with flags that keep one-time events from repeating. The Describe functions and
 * the registration at the end expose fields, operations and types to the engine by name.
 */
#include "game/props/Props.h"
#include "game/enemies/EnemySupport.h"

#include <limits>

#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Ui.h"
#include "game/enemies/Enemies.h"
#include "game/level/GameManager.h"
#include "game/progression/StoredKeys.h"
#include "kit/BodyPartHealth.h"
#include "kit/CharacterHealth.h"

namespace game {

namespace {

int UnlockedLevels(engine::Engine& e) { return StoredKeys::Get(e, StoredKeys::UnlockedLevels); }

}  // namespace

// ---- InteractableProps ----

void InteractableProps::Awake() {
    // An empty layerMask leaves mask_ at its initial value.
    if (!layerMask.empty())
        mask_ = engine::Physics::LayerMask(engine(), layerMask, "InteractableProps \"" + gameObject().name + "\" layerMask");
}

// Only barrels and cameras set detonated_, so they react once; on other props a hit has no effect.
// The flag is set before Explode runs because a chain of barrels can call back into this method.
void InteractableProps::OnHit(Hit) {
    if (detonated_) return;
    detonated_ = oilBarrel || securityCamera;
    // Untagged first: a chain that comes back here finds nothing to set off.
    if (oilBarrel) {
        gameObject().tag = "Untagged";
        if (auto* p = explosionParticle.get()) p->SetActive(true);
        PlayBlastSound(explosionParticle.get());
        Explode();
        // The debris consists of child bodies of this object, so the delay gives them 1.5 seconds
        // of flight before the barrel is destroyed.
        Invoke("DestroyBarrel", 1.5f);
    }
    // A broken camera stays in the level, unlike a barrel. Killing the tweens on its object also
    // ends the endless sweep that SecuritySweep starts there.
    if (securityCamera) {
        gameObject().tag = "Untagged";
        if (auto* p = explosionParticle.get()) p->SetActive(true);
        if (auto* canvas = GetComponentInChildren<engine::Canvas>(true)) canvas->gameObject().SetActive(false);
        engine::Tween::Kill(&gameObject());
    }
}

void InteractableProps::DestroyBarrel() { engine().Destroy(&gameObject()); }

// Neighbours go off first, synchronously and depth first. With barrels A, B and C in a row, a hit
// on A applies C's blast, then B's, then A's own.
void InteractableProps::Explode() {
    for (auto& ref : surroundingBarrels)
        if (auto* other = ref.get(); other && other->gameObject().CompareTag("Destructable")) other->OnHit(Hit{});

    auto& e = engine();
    const Vec3 centre = transform().position();
    // Queried after the neighbours' blasts, so this list reflects what they left behind.
    auto colliders = engine::Physics::OverlapSphere(e, centre, explosionRadius, mask_);
    std::vector<engine::Rigidbody*> debris;
    // The barrel's own body is left out; only bodies on its child objects fly off.
    for (auto* rb : gameObject().GetComponentsInChildren<engine::Rigidbody>(true))
        if (&rb->gameObject() != &gameObject()) debris.push_back(rb);

    for (engine::Collider* c : colliders) {
        // Damage dealt earlier in this loop may destroy a collider further down the list, so each
        // one is checked when its turn comes.
        if (!c || c->IsDestroyed()) continue;
        // Once per collider found: the more there is around, the harder the debris flies.
        for (auto* rb : debris) {
            // A kinematic body ignores forces, so it has to be released before the impulse. With
            // explosionForce 500 each collider adds an impulse of strength 50, and six colliders
            // add up to 300.
            rb->SetKinematic(false);
            rb->AddExplosionForce(explosionForce / 10, centre, explosionRadius, upwardModifier, engine::ForceMode::Impulse);
        }
        GameObject& go = c->gameObject();
        auto* enemy = go.GetComponentInParent<BaseCustomAI>();
        // For EnemyAI and MeleeEnemyAI trigger colliders do not count as body parts; for the
        // rocket launcher and second shotgun enemy they do. Damage is dealt per collider, so one
        // enemy can be hit several times by a single blast.
        const bool enemyPart = enemy && ((!c->isTrigger && (dynamic_cast<EnemyAI*>(enemy) || dynamic_cast<MeleeEnemyAI*>(enemy))) ||
                                         dynamic_cast<RocketLauncherEnemy*>(enemy) || dynamic_cast<ShotgunEnemyTwo*>(enemy));
        if (enemyPart && go.GetComponentInParent<kit::CharacterHealth>()) {
            if (auto* rb = c->GetComponent<engine::Rigidbody>(); rb && !rb->isKinematic)
                rb->AddExplosionForce(explosionForce, centre, explosionRadius, upwardModifier);
            // Distance is measured to the object's origin, except for a convex mesh, where the
            // nearest surface point is used.
            Vec3 point = go.transform().position();
            if (auto* mesh = dynamic_cast<engine::MeshCollider*>(c); mesh && mesh->convex) point = c->ClosestPoint(centre);
            const float d = glm::length(point - centre);
            // A collider can overlap the sphere while its origin lies outside it; such a part
            // takes no damage. Inside, damage falls off linearly: radius 5 and distance 2 give 1 -
            // 2/5 = 0.6 of CenterDamage.
            if (d < explosionRadius) {
                // The normal faces the blast. When the point is the centre itself there is no such
                // direction, so the one from the collider's origin to the point is used.
                Vec3 normal = d > 0 ? UnitOrZero(centre - point) : UnitOrZero(point - c->transform().position());
                auto* part = go.GetComponent<kit::BodyPartHealth>();
                // Heads and other high-scale parts are spared.
                if (!part || part->DamageScale < 5) ApplyDamage(go, point, normal, 1 - d / explosionRadius);
            }
        }
        // The hit above may have destroyed the collider. Triggers set off neither cars nor doors.
        if (c->IsDestroyed() || c->isTrigger) continue;
        // The text must equal the one CarDamaged compares with. A car with several colliders is
        // called several times and ignores the repeats.
        if (auto* car = go.GetComponent<CarAlarm>()) car->CarDamaged("Explosion");
        if (auto* door = go.GetComponent<DoorOpening>())
            if (auto* a = door->animator.get()) a->SetTrigger("Door");
    }
}

void InteractableProps::ApplyDamage(GameObject& target, Vec3 point, Vec3 normal, float fraction) {
    const float damage = CenterDamage * fraction;
    // Written as a negated comparison so that NaN is rejected along with zero and negative damage.
    if (!(damage > 0)) return;
    DeliverHit(target, ExplosionHit(target, point, normal, damage, gameObject()));
}

// ---- SecuritySweep ----

void SecuritySweep::Start() {
    // A period of zero or less leaves the prop still.
    if (period <= 0) return;
    Vec3 from = transform().localEulerAngles();
    Vec3 left = from, right = from;
    left.y -= angle;
    right.y += angle;
    // The yoyo tween runs between its starting rotation and its target, so the prop must first be
    // turned to the left end. Resting at 90 degrees with angle 30, it swings from 60 to 120 and
    // back in one period.
    transform().SetLocalEulerAngles(left);
    // Tweened on the prop's own object, which a shot's kill stops.
    engine::Tween::RotateLocal(&gameObject(), right, period / 2).SetEase(engine::Ease::SineInOut).SetLoops(-1, engine::LoopType::Yoyo);
}

// ---- CarAlarm ----

void CarAlarm::Awake() { alarmSound = GetComponent<engine::AudioSource>(); }

void CarAlarm::CarDamaged(std::string damageType) {
    if (damageType != "Explosion" || sounding_) return;
    sounding_ = true;
    StartCoroutine(Alarm());
}

// Without an audio source the length stays 0, so the lights get no real time on. The final Stop
// matters for a looping source, which would play on beyond one clip length.
engine::Task CarAlarm::Alarm() {
    float length = 0;
    if (auto* s = alarmSound.get()) {
        s->Play();
        length = s->clipLength();
    }
    if (auto* l = carLights.get()) l->SetActive(true);
    co_await engine::WaitForSeconds(length);
    if (auto* l = carLights.get()) l->SetActive(false);
    if (auto* s = alarmSound.get()) s->Stop();
    // Stays "sounding": a car sounds its alarm once.
    gameObject().tag = "Untagged";
}

// ---- DoorOpening ----

void DoorOpening::Awake() { animator = GetComponent<engine::Animator>(); }

// Polls until the animator reaches "Open", which the "Door" trigger from a blast can lead to, then
// swings the leaf once. The leaf is the first child, or this object when it has none.
void DoorOpening::Update() {
    auto* a = animator.get();
    if (swung_ || !a || !a->IsInState("Open")) return;
    swung_ = true;
    GameObject* leaf = transform().childCount() > 0 ? &transform().GetChild(0)->gameObject() : &gameObject();
    Vec3 to = leaf->transform().localEulerAngles();
    // The swing is relative to the current angle: a leaf at 10 degrees with swingDegrees 90 ends
    // at 100. BackOut carries it slightly past that before it settles.
    to.y += swingDegrees;
    engine::Tween::RotateLocal(leaf, to, 0.8f).SetEase(engine::Ease::BackOut);
}

// ---- BossCutScene ----

void BossCutScene::Awake() {
    if (UnlockedLevels(engine()) == kBossLevel) return;
    // Another level: no introduction, and nobody waits for one.
    Release();
    // started_ is still false here, so OnDisable leaves the player's controls alone.
    gameObject().SetActive(false);
}

// Sequence does these same steps itself near its end, with the camera switch between them.
void BossCutScene::Release() {
    for (auto& ref : enemiesToEnable)
        if (auto* go = ref.get()) go->SetActive(true);
    if (auto* boss = bossEnemy.get()) boss->isAlerted = true;
}

engine::Camera* BossCutScene::MainCamera() {
    GameObject* main = mainCamera.get();
    if (!main) main = engine().FindWithTag("MainCamera");
    return main ? main->GetComponent<engine::Camera>() : nullptr;
}

void BossCutScene::OnTriggerEnter(engine::Collider& other) {
    if (started_ || !other.gameObject().CompareTag("Player")) return;
    started_ = true;
    if (auto* cam = animationCamera.get()) cam->SetActive(true);
    // Only the Camera component is switched off; its object stays active.
    if (auto* c = MainCamera()) c->SetEnabled(false);
    StartCoroutine(Sequence());
}

void BossCutScene::SetControlsShown(bool shown) {
    if (auto* gm = GameManager::Instance) {
        if (auto* c = gm->secondCanvas.get()) c->SetActive(shown);
        if (auto* c = gm->CF2.get()) c->SetActive(shown);
    }
}

// Hides the controls again every frame while the cut-scene camera is active, so they stay hidden
// even if other code shows them.
void BossCutScene::Update() {
    if (auto* cam = animationCamera.get(); cam && cam->activeSelf()) SetControlsShown(false);
}

// Restores the controls when the object is disabled after the scene has started, whether Sequence
// finished or was cut short.
void BossCutScene::OnDisable() {
    if (started_) SetControlsShown(true);
}

// Counted from the start: the boss shoots at 2.75 s, the canvas appears at 4 s, the bars go at 6
// s, enemies and main camera return at 9 s, and the object is switched off at 10 s.
engine::Task BossCutScene::Sequence() {
    auto* gm = GameManager::Instance;
    if (gm)
        if (auto* s = gm->AudioSource.get()) s->Stop();
    if (auto* m = bossMusic.get()) m->Play();
    if (auto* c = bossCanvas.get()) c->SetActive(false);
    for (auto& bar : {blackBarTop, blackBarBottom})
        if (auto* b = bar.get()) b->SetActive(true);
    co_await engine::WaitForSeconds(2.75f);
    if (auto* a = bossAnimator.get()) a->SetTrigger("shooting");
    if (auto* v = bossVO.get()) v->Play();
    co_await engine::WaitForSeconds(1.25f);
    if (auto* c = bossCanvas.get()) c->SetActive(true);
    co_await engine::WaitForSeconds(2);
    for (auto& bar : {blackBarTop, blackBarBottom})
        if (auto* b = bar.get()) b->SetActive(false);
    co_await engine::WaitForSeconds(3);
    for (auto& ref : enemiesToEnable)
        if (auto* go = ref.get()) go->SetActive(true);
    if (auto* cam = animationCamera.get()) cam->SetActive(false);
    if (auto* c = MainCamera()) c->SetEnabled(true);
    if (auto* boss = bossEnemy.get()) boss->isAlerted = true;
    // Read again because the manager may have been replaced during the waits, which would leave
    // the earlier pointer stale.
    gm = GameManager::Instance;
    if (gm)
        if (auto* s = gm->AudioSource.get()) s->Play();
    co_await engine::WaitForSeconds(1);
    if (auto* m = bossMusic.get()) m->Stop();
    // Comes last because it ends the scene: OnDisable then gives the controls back, one second
    // after the main camera returned.
    gameObject().SetActive(false);
}

// ---- level-gated objects ----

void AgentUnlocked::Awake() {
    // Stored level 12 still keeps the object; 13 is the first that removes it.
    if (UnlockedLevels(engine()) > 12) engine().Destroy(&gameObject());
}

void Costumes::Awake() {
    GameObject* helmet = Helmet.get();
    GameObject* vest = Vest.get();
    // Both pieces must be assigned; if either is missing, neither is changed.
    if (!helmet || !vest) return;
    // From stored level 12 on both pieces are shown, whatever the two canWear flags say.
    const bool late = UnlockedLevels(engine()) >= 12;
    helmet->SetActive(late || canWearHelmet);
    vest->SetActive(late || canWearVest);
}

void RemoveHat::OnEnable() {
    if (auto* h = hat.get()) h->SetActive(false);
}

// ---- the level's prop port ----

void PropDetonator::Detonate(GameObject& prop) {
    // Takes the same path as a shot, with an empty Hit, so a prop that has already gone off
    // ignores it.
    if (auto* p = prop.GetComponent<InteractableProps>()) p->OnHit(Hit{});
    else engine::Log::Warning("barrel \"" + prop.name + "\" has no InteractableProps; not detonated");
}

// ---- fields and registration ----

void Describe(engine::TypeBuilder<InteractableProps>& b) {
    b.Field("oilBarrel", &InteractableProps::oilBarrel);
    b.Field("fireHydrant", &InteractableProps::fireHydrant);
    b.Field("securityCamera", &InteractableProps::securityCamera);
    b.Field("explosionParticle", &InteractableProps::explosionParticle);
    b.Field("explosionRadius", &InteractableProps::explosionRadius);
    b.Field("explosionForce", &InteractableProps::explosionForce);
    b.Field("upwardModifier", &InteractableProps::upwardModifier);
    b.Field("CenterDamage", &InteractableProps::CenterDamage);
    b.Field("surroundingBarrels", &InteractableProps::surroundingBarrels);
    b.Field("layerMask", &InteractableProps::layerMask);
    b.Op("OnHit", &InteractableProps::OnHit);
    b.Op("Explode", &InteractableProps::Explode);
    // The same string that OnHit passes to Invoke, so rename both together.
    b.Op("DestroyBarrel", &InteractableProps::DestroyBarrel);
}

void Describe(engine::TypeBuilder<CarAlarm>& b) {
    b.Field("alarmSound", &CarAlarm::alarmSound);
    b.Field("carLights", &CarAlarm::carLights);
    b.Op("CarDamaged", &CarAlarm::CarDamaged);
}

void Describe(engine::TypeBuilder<DoorOpening>& b) { b.Field("swingDegrees", &DoorOpening::swingDegrees); }

void Describe(engine::TypeBuilder<BossCutScene>& b) {
    b.Field("mainCamera", &BossCutScene::mainCamera);
    b.Field("animationCamera", &BossCutScene::animationCamera);
    b.Field("bossEnemy", &BossCutScene::bossEnemy);
    b.Field("enemiesToEnable", &BossCutScene::enemiesToEnable);
    b.Field("bossAnimator", &BossCutScene::bossAnimator);
    b.Field("bossCanvas", &BossCutScene::bossCanvas);
    b.Field("blackBarTop", &BossCutScene::blackBarTop);
    b.Field("blackBarBottom", &BossCutScene::blackBarBottom);
    b.Field("bossMusic", &BossCutScene::bossMusic);
    b.Field("bossVO", &BossCutScene::bossVO);
}

// Nothing to configure: the level limit is fixed in Awake.
void Describe(engine::TypeBuilder<AgentUnlocked>&) {}

void Describe(engine::TypeBuilder<SecuritySweep>& b) {
    b.Field("angle", &SecuritySweep::angle);
    b.Field("period", &SecuritySweep::period);
}

void Describe(engine::TypeBuilder<Costumes>& b) {
    b.Field("Helmet", &Costumes::Helmet);
    b.Field("Vest", &Costumes::Vest);
    b.Field("canWearHelmet", &Costumes::canWearHelmet);
    b.Field("canWearVest", &Costumes::canWearVest);
}

void Describe(engine::TypeBuilder<RemoveHat>& b) { b.Field("hat", &RemoveHat::hat); }

void Describe(engine::TypeBuilder<EnemiesToEnable>& b) { b.Field("enemiesToAlert", &EnemiesToEnable::enemiesToAlert); }

void RegisterPropTypes() {
    engine::RegisterComponent<InteractableProps>("InteractableProps");
    engine::RegisterComponent<CarAlarm>("CarAlarm");
    engine::RegisterComponent<DoorOpening>("DoorOpening");
    engine::RegisterComponent<BossCutScene>("BossCutScene");
    engine::RegisterComponent<AgentUnlocked>("AgentUnlocked");
    engine::RegisterComponent<Costumes>("Costumes");
    engine::RegisterComponent<RemoveHat>("RemoveHat");
    engine::RegisterComponent<EnemiesToEnable>("EnemiesToEnable");
    engine::RegisterComponent<SecuritySweep>("SecuritySweep");
}

}  // namespace game
