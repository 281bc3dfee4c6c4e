/*
 * Slows the game and switches cameras around kill shots. The components meet in two shared things:
 * the engine's time scale and the enabled flag of the main camera's Camera. RotateCam takes both
 * over while starting up and gives them back in OnDisable; AS_Rotation switches that camera on
 * when its flight ends, and BulletSlowMo switches it off on launch. TimeManager raises any scale
 * below 1 frame by frame, so in the same scene it also works against RotateCam's 0.35.
 */
#include "game/bullettime/BulletTime.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/animation/HumanoidPose.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/input/Input.h"
#include "game/level/EnemyManager.h"
#include "kit/Ports.h"
#include "kit/ThirdPersonCamera.h"

namespace game {

namespace {

// Null when nothing carries the tag or the tagged object has no camera, so callers test the
// result. They switch off the Camera component and leave its object active.
engine::Camera* CameraOfMain(engine::Engine& e) {
    GameObject* main = e.FindWithTag("MainCamera");
    return main ? main->GetComponent<engine::Camera>() : nullptr;
}

// A standing figure's chest above its feet, metres (the procedural figure is 1.8 tall).
constexpr float kChestHeight = 1.3f;

}  // namespace

Vec3 KillCameraFocus(const GameObject& target) {
    // The chest of a figure drawn on a posed rig, placed as the renderer places it, so the view
    // follows the body down as it falls.
    for (auto* r : target.GetComponentsInChildren<engine::MeshRenderer>(true)) {
        if (r->primitive != engine::PrimitiveType::Humanoid) continue;
        const engine::Animator* animator = r->gameObject().GetComponentInParent<engine::Animator>();
        const engine::HumanoidSkeleton* skeleton = animator ? animator->skeleton() : nullptr;
        // A rig without a pose yet has no usable chest bone, so the search ends and the fixed
        // height below is used.
        if (!skeleton) break;
        const engine::Transform& space = &animator->gameObject() == &r->gameObject() ? r->transform() : animator->transform();
        const engine::Mat4 base = space.localToWorld() * glm::scale(glm::translate(engine::Mat4(1), r->offset), r->size);
        // Read from right to left: the bone's own origin goes through the chest pose, then the
        // renderer's size and offset, then into the world.
        return Vec3(base * (*skeleton)[engine::HumanBone::Chest] * engine::Vec4(0, 0, 0, 1));
    }
    // The height grows with the figure: at a vertical scale of 1.5 the focus is 1.95 above the
    // origin.
    return target.transform().position() + engine::kUp * (kChestHeight * target.transform().lossyScale().y);
}

namespace {

}  // namespace

// ---- AS_Rotation ----

void AS_Rotation::Awake() {
    if (GameObject* main = engine().FindWithTag("MainCamera")) _thirdPersonCamera = main->GetComponent<kit::ThirdPersonCamera>();
    rb = GetComponent<engine::Rigidbody>();
}

Vec3 AS_Rotation::Target() const {
    auto* cam = _thirdPersonCamera.get();
    // Without a camera the target is the bullet's own position, so the distance is 0 and the
    // bullet stays where it is.
    return cam ? cam->HitPoint : transform().position();
}

void AS_Rotation::Start() {
    const Vec3 to = Target();
    // A target at the bullet's own position gives no direction to look in, so the rotation is left
    // alone.
    if (glm::length(to - transform().position()) > 1e-5f) transform().LookAt(to, engine::kUp);
}

void AS_Rotation::LateUpdate() {
    const Vec3 to = Target();
    const Vec3 here = transform().position();
    const Vec3 d = to - here;
    const float len = glm::length(d);
    const float step = MovingSpeed * static_cast<float>(engine().time().deltaTime);
    // Lands exactly on the target once one step would reach or pass it: at speed 0.8 and a 0.05 s
    // frame the step is 0.04, so a remaining 0.03 snaps. The second test keeps the division below
    // away from a near-zero length when the step is 0.
    if (len <= step || len < 1e-5f) {
        transform().SetPosition(to);
        return;
    }
    transform().SetPosition(here + d / len * step);
    transform().LookAt(to, engine::kUp);
}

void AS_Rotation::OnTriggerEnter(engine::Collider&) {
    if (auto* r = GetComponent<engine::MeshRenderer>()) r->SetEnabled(false);
    auto& t = transform();
    // The children are picked by position, so reordering them in the prefab changes what is hidden
    // here.
    for (int i : {0, 2})
        if (t.childCount() > i) t.GetChild(i)->gameObject().SetActive(false);
    if (auto* audio = GetComponent<engine::AudioSource>()) audio->SetEnabled(false);
    if (auto* cam = _thirdPersonCamera.get())
        if (auto* own = cam->GetComponent<engine::Camera>()) own->SetEnabled(true);
    if (auto* inside = GetComponentInChildren<engine::Camera>(true)) inside->SetEnabled(false);
    engine().Destroy(&gameObject());
}

// ---- RotateCam ----

bool RotateCam::rot_cam_on = false;

engine::Camera* RotateCam::MainCamera() const { return CameraOfMain(const_cast<RotateCam*>(this)->engine()); }

void RotateCam::Awake() {
    // Without a parent, target keeps its earlier value; if that is null, Update drifts without
    // turning the view.
    if (auto* parent = transform().parent()) target = &parent->gameObject();
    if (auto* main = MainCamera()) main->SetEnabled(false);
}

void RotateCam::HideControls() {
    auto* input = engine().Get<engine::Input>();
    // Does nothing if this camera already hid the controls or if there is no touch layout, so
    // RestoreControls later undoes only what was done here.
    if (hidControls_ || !input || input->touchControls().layout().empty()) return;
    kit::ShowControls(engine(), false);
    hidControls_ = true;
    if (EnemyManager* level = EnemyManager::Instance) {
        hiddenAtLevel_ = level->levelNumber;
        hiddenAtWave_ = level->waveNumber;
    }
}

void RotateCam::RestoreControls() {
    if (!hidControls_) return;
    hidControls_ = false;
    if (EnemyManager* level = EnemyManager::Instance) {
        // If the controls were hidden in wave 2 and wave 3 is now in play, or the fail screen is
        // up, they are left alone. Without an EnemyManager they are simply shown.
        const GameObject* fail = level->levelFail.get();
        if (level->levelNumber != hiddenAtLevel_ || level->waveNumber != hiddenAtWave_ ||
            (fail && fail->activeSelf()))
            return;
    }
    kit::ShowControls(engine(), true);
}

void RotateCam::OnEnable() {
    HideControls();
    // The kill camera's look: the device image effect, stronger while it runs.
    if (auto* device = engine().Get<engine::DeviceServices>()) {
        auto& fx = device->imageEffects;
        // Saved only while no earlier copy is held; a second enabling would otherwise store the
        // boosted values as the originals.
        if (!savedEffects_) {
            savedEffects_ = true;
            effectsWereOn_ = fx.enabled;
            vignetteWas_ = fx.vignetteIntensity;
            aberrationWas_ = fx.chromaticAberration;
        }
        fx.enabled = true;
        // max keeps a stronger setting: 0.2 rises to 0.7, while 0.9 stays.
        fx.vignetteIntensity = std::max(fx.vignetteIntensity, 0.7f);
        fx.chromaticAberration = std::max(fx.chromaticAberration, 0.8f);
    }
}

void RotateCam::Start() {
    stop = false;
    rot_cam_on = true;
    engine().SetTimeScale(0.35f);
    // These delays count game time, which now runs at 0.35, so the 2.0 s lasts about 5.7 real
    // seconds unless something else changes the scale.
    Invoke("StopIt", 1.8f);
    Invoke("FalseThis", 2.0f);
}

void RotateCam::Update() {
    const float dt = static_cast<float>(engine().time().deltaTime);
    auto& t = transform();
    // Only the forward drift ends with StopIt; the sideways drift goes on until FalseThis switches
    // the object off.
    if (!stop) t.Translate(t.forward() * (1.3f * dt));
    t.Translate(t.right() * (2.3f * dt));
    if (auto* p = target.get()) {
        const Vec3 at = KillCameraFocus(*p);
        if (glm::length(at - t.position()) > 1e-5f) t.LookAt(at, engine::kUp);
    }
}

void RotateCam::StopIt() {
    stop = true;
    rot_cam_on = false;
}

// Deactivating the object brings on OnDisable, which does the restoring.
void RotateCam::FalseThis() { gameObject().SetActive(false); }

void RotateCam::OnDisable() {
    // The restoring sits here and not in FalseThis, so switching the object off early also undoes
    // the slow motion. The speed goes to 1, not to the value found at the start.
    engine().SetTimeScale(1);
    RestoreControls();
    rot_cam_on = false;
    if (auto* main = MainCamera()) main->SetEnabled(true);
    if (auto* device = engine().Get<engine::DeviceServices>(); device && savedEffects_) {
        auto& fx = device->imageEffects;
        fx.enabled = effectsWereOn_;
        fx.vignetteIntensity = vignetteWas_;
        fx.chromaticAberration = aberrationWas_;
        savedEffects_ = false;
    }
}

// ---- BulletSlowMo ----

BulletSlowMo* BulletSlowMo::Instance = nullptr;

void BulletSlowMo::Awake() {
    // The first launcher stays the instance; OnDestroy clears the pointer only for its owner, so a
    // duplicate going away leaves it intact.
    if (!Instance) Instance = this;
    BulletActive = false;
}

void BulletSlowMo::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void BulletSlowMo::Bullet_Spawn() {
    BulletActive = true;
    engine::Log::Info("Bullet Instantiated");
    // Without a spawn point or prefab no bullet appears, yet the camera still goes off and
    // Level_Completed is still scheduled.
    if (GameObject* at = spawnposition.get(); at && Bullet)
        engine().Instantiate(Bullet, at->transform().position(), at->transform().rotation());
    if (auto* main = CameraOfMain(engine())) main->SetEnabled(false);
    Invoke("Level_Completed", 3);
}

void BulletSlowMo::Level_Completed() {
    if (auto* audio = engine().Get<engine::AudioSystem>()) audio->SetPaused(true);
    BulletActive = false;
}

// ---- TimeManager ----

void TimeManager::DoSlowotion(float timeValue, float duration) {
    slowDownFactor = timeValue;
    slowDownLength = duration;
    // The engine steps physics in game time already, so the fixed step stays as it is.
    engine().SetTimeScale(timeValue);
}

void TimeManager::Update() {
    float scale = engine().timeScale();
    if (scale >= 1) return;
    // Real time is used because scaled time would slow the recovery itself. After DoSlowotion(0.2,
    // 2) the scale gains 0.5 per real second and is back at 1 after 1.6 s. A length of 0 or less
    // jumps straight to 1.
    const float real = static_cast<float>(engine().time().unscaledDeltaTime);
    scale = slowDownLength > 0 ? scale + real / slowDownLength : 1.0f;
    engine().SetTimeScale(std::clamp(scale, 0.000001f, 1.0f));
}

// ---- bulletRayHit1 ----

bulletRayHit1* bulletRayHit1::instance = nullptr;

// A later marker replaces an earlier one here, unlike in BulletSlowMo. The check in OnDestroy
// stops the replaced one from clearing the newer pointer.
void bulletRayHit1::Start() { instance = this; }

void bulletRayHit1::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// ---- fields and registration ----

void Describe(engine::TypeBuilder<AS_Rotation>& b) {
    b.Field("Speed", &AS_Rotation::Speed);
    b.Field("MovingSpeed", &AS_Rotation::MovingSpeed);
}

void Describe(engine::TypeBuilder<RotateCam>& b) {
    // These names match the strings that Start passes to Invoke, so a rename has to change both
    // places.
    b.Op("StopIt", &RotateCam::StopIt);
    b.Op("FalseThis", &RotateCam::FalseThis);
}

void Describe(engine::TypeBuilder<BulletSlowMo>& b) {
    b.Field("Bullet", &BulletSlowMo::Bullet);
    b.Field("spawnposition", &BulletSlowMo::spawnposition);
    b.Op("Bullet_Spawn", &BulletSlowMo::Bullet_Spawn);
    b.Op("Level_Completed", &BulletSlowMo::Level_Completed);
}

void Describe(engine::TypeBuilder<TimeManager>& b) {
    b.Field("slowDownFactor", &TimeManager::slowDownFactor);
    b.Field("slowDownLength", &TimeManager::slowDownLength);
    b.Op("DoSlowotion", &TimeManager::DoSlowotion);
}

void Describe(engine::TypeBuilder<bulletRayHit1>& b) { b.Field("runningDetect", &bulletRayHit1::runningDetect); }

void RegisterBulletTimeTypes() {
    engine::RegisterComponent<AS_Rotation>("AS_Rotation");
    engine::RegisterComponent<RotateCam>("RotateCam");
    engine::RegisterComponent<BulletSlowMo>("BulletSlowMo");
    engine::RegisterComponent<TimeManager>("TimeManager");
    engine::RegisterComponent<bulletRayHit1>("bulletRayHit1");
}

}  // namespace game
