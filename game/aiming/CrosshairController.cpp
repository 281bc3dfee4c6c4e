/*
 * Drives the crosshair from the player's motor and the camera's enemy flags. Each late update sets
 * the colour, the layer's alpha and the shoot, reload and sniper buttons, then starts the
 * coroutine of one state. The four index fields are latches: entering a state sets its own, swaps
 * the shapes and steps through the sprites, and only then clears the other three so that those
 * states can be entered again. Because the call repeats every frame, the latch is what keeps a
 * sequence from restarting.
 */
#include "game/aiming/CrosshairController.h"

#include <algorithm>

#include "engine/storage/Storage.h"
#include "engine/ui/Ui.h"
#include "game/progression/StoredKeys.h"
#include "game/level/GameManager.h"
#include "kit/CharacterMotor.h"
#include "kit/Gun.h"
#include "kit/ThirdPersonCamera.h"

namespace game {

CrosshairController* CrosshairController::Instance = nullptr;

namespace {
constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
// Seconds waited before each sprite: ten sprites take at least 0.1 s at the normal step and 0.5 s
// at the shooting step.
constexpr double kFrameStep = 0.01;
constexpr double kShootingFrameStep = 0.05;
}  // namespace

// The first instance to wake becomes both the shared one and the engine's ShotPort; a later
// duplicate takes neither role.
void CrosshairController::Awake() {
    if (!Instance) {
        Instance = this;
        engine().Provide<kit::ShotPort>(this);
    }
}

void CrosshairController::OnDestroy() {
    // The test lets a duplicate be destroyed without clearing the pointer to the shared instance.
    if (Instance == this) Instance = nullptr;
}

// A target set by scene data is replaced only when the player has a motor, and the camera is
// searched for only when none is set.
void CrosshairController::Start() {
    if (auto* gm = GameManager::Instance)
        if (auto* player = gm->Player.get())
            if (auto* motor = player->GetComponent<kit::CharacterMotor>()) target = motor;
    if (!_thirdPersonCamera) _thirdPersonCamera = engine().FindObjectOfType<kit::ThirdPersonCamera>();
}

// With no camera the answer is false, which leaves the crosshair white.
bool CrosshairController::CameraGotEnemy() const {
    auto* cam = _thirdPersonCamera.get();
    return cam && cam->isGotEnemy;
}

bool CrosshairController::CameraKillable() const {
    auto* cam = _thirdPersonCamera.get();
    return cam && cam->isKillable;
}

// Switches the image's whole object, so anything parented under it appears and disappears too.
void CrosshairController::ShowShape(const engine::Ref<engine::Image>& image, bool shown) {
    if (auto* i = image.get()) i->gameObject().SetActive(shown);
}

void CrosshairController::LateUpdate() {
    kit::CharacterMotor* motor = target.get();
    if (!motor) return;
    engine::Engine& e = engine();

    if (auto* gm = GameManager::Instance) {
        bool reloading = motor->IsReloading;
        // The two buttons are opposites: one is active exactly when the other is not.
        if (auto* shoot = gm->shootBtn.get()) shoot->SetActive(!reloading);
        if (auto* reload = gm->reloadBtn.get()) reload->SetActive(reloading);
    }

    const bool gotEnemy = CameraGotEnemy();
    const engine::Color colour = gotEnemy ? kGreen : kWhite;
    for (auto* ref : {&idleCrosshair, &movingCrosshair, &aimingCrosshair, &shootingCrosshair})
        if (auto* image = ref->get()) image->color = colour;

    if (kit::Gun* gun = motor->ActiveGun()) {
        // During the tutorial's first step the tutorial owns the layer's alpha.
        if (StoredKeys::Get(e, StoredKeys::tutorialFirstStep) == 1) {
            targetAlpha = motor->IsZooming ? 0.0f : 1.0f;
            // Each frame closes a share k of the remaining gap. With fadeSpeed 5 and a 0.02 s
            // frame k is 0.1, so zooming takes alpha from 1 to 0.9, then 0.81. The cap at 1 keeps
            // a long frame from overshooting the target.
            float k = std::min(1.0f, std::max(0.0f, static_cast<float>(e.time().deltaTime) * fadeSpeed));
            currentAlpha += (targetAlpha - currentAlpha) * k;
            if (auto* layer = parentCanvas.get())
                if (auto* group = layer->GetComponent<engine::CanvasGroup>()) group->alpha = currentAlpha;
        }
        if (gun->Type == kit::WeaponType::Pistol) {
            // This branch only turns the button on, once UnlockedLevels passes 6 or
            // PlaythroughNumber reaches 1; holding the sniper turns it off.
            if (StoredKeys::Get(e, StoredKeys::UnlockedLevels) > 6 || StoredKeys::Get(e, StoredKeys::PlaythroughNumber) >= 1)
                if (auto* gm = GameManager::Instance) gm->ShowSniperSwitchButton(true);
        } else if (gun->Type == kit::WeaponType::Sniper) {
            if (auto* gm = GameManager::Instance) gm->ShowSniperSwitchButton(false);
        }
        if (gun->Type == kit::WeaponType::Sniper && motor->IsZooming) {
            // The scope has its own dot; the shape machine waits until the scope is left.
            for (auto* ref : {&idleCrosshair, &movingCrosshair, &aimingCrosshair, &shootingCrosshair})
                ShowShape(*ref, false);
            if (auto* dot = sniperDot.get()) dot->color = colour;
            return;
        }
    }

    // The order is the priority: movement wins over a shot, and a shot over aiming.
    if (motor->IsMoving()) MovingCrosshairCall();
    else if (isShooting) ShootingCrosshairCall();
    else if (motor->IsAiming) AimingCrosshairCall();
    else IdleCrosshairCall();
}

void CrosshairController::IdleCrosshairCall() { StartCoroutine(Idle()); }
void CrosshairController::MovingCrosshairCall() { StartCoroutine(Moving()); }
void CrosshairController::AimingCrosshairCall() { StartCoroutine(Aiming()); }
void CrosshairController::ShootingCrosshairCall() { StartCoroutine(Shooting()); }

engine::Task CrosshairController::Idle() {
    if (idleIndex != 0) {
        // Unlike the other states, a repeated idle call shows its shape again, which brings it
        // back after the scope branch has hidden all four.
        ShowShape(idleCrosshair, true);
        co_return;
    }
    // Set before the first wait, so that the call from the next frame already finds the state
    // entered.
    idleIndex = 1;
    ShowShape(movingCrosshair, false);
    ShowShape(aimingCrosshair, false);
    ShowShape(shootingCrosshair, false);
    ShowShape(idleCrosshair, true);
    for (const std::string& frame : idleStates) {
        co_await engine::WaitForSeconds(kFrameStep);
        if (auto* i = idleCrosshair.get()) i->sprite = frame;
    }
    // The other states reopen only after the last sprite; one that still holds its latch cannot
    // replay before then.
    aimingIndex = shootingIndex = movingIndex = 0;
    ShowShape(idleCrosshair, true);
}

engine::Task CrosshairController::Moving() {
    if (movingIndex != 0) co_return;
    movingIndex = 1;
    ShowShape(idleCrosshair, false);
    // Moving hides its own shape as well, so none of the four is left on. The sprites still step,
    // and their waits set when the other latches clear.
    ShowShape(movingCrosshair, false);
    ShowShape(aimingCrosshair, false);
    ShowShape(shootingCrosshair, false);
    for (const std::string& frame : movingStates) {
        co_await engine::WaitForSeconds(kFrameStep);
        if (auto* i = movingCrosshair.get()) i->sprite = frame;
    }
    aimingIndex = shootingIndex = idleIndex = 0;
}

engine::Task CrosshairController::Aiming() {
    if (aimingIndex != 0) co_return;
    aimingIndex = 1;
    ShowShape(idleCrosshair, false);
    ShowShape(movingCrosshair, false);
    ShowShape(shootingCrosshair, false);
    ShowShape(aimingCrosshair, true);
    for (const std::string& frame : aimingStates) {
        co_await engine::WaitForSeconds(kFrameStep);
        if (auto* i = aimingCrosshair.get()) i->sprite = frame;
    }
    shootingIndex = idleIndex = movingIndex = 0;
}

engine::Task CrosshairController::Shooting() {
    // Only the entering call plays the sequence; calls on later frames go straight to the tail.
    if (shootingIndex == 0) {
        shootingIndex = 1;
        ShowShape(idleCrosshair, false);
        ShowShape(movingCrosshair, false);
        ShowShape(aimingCrosshair, false);
        ShowShape(shootingCrosshair, true);
        if (auto* addOn = shootingCrosshairAddOns.get()) addOn->SetEnabled(true);
        // Read once on entry, so the skull does not follow the camera's flag while the sprites
        // play.
        if (auto* skull = killSkull.get()) skull->SetActive(CameraKillable());
        for (std::size_t i = 0; i < shootingStates.size(); ++i) {
            co_await engine::WaitForSeconds(kShootingFrameStep);
            if (auto* image = shootingCrosshair.get()) image->sprite = shootingStates[i];
            // The add-on list may be shorter: with five shooting sprites and three add-ons, the
            // third add-on stays for the last two steps.
            if (auto* addOn = shootingCrosshairAddOns.get(); addOn && i < shootingAddOns.size())
                addOn->sprite = shootingAddOns[i];
        }
        aimingIndex = idleIndex = movingIndex = 0;
    }
    co_await ShootingTail();
}

// Every frame spent in the shooting state starts this tail, so the flag clears 0.8 s after
// the first frame after entry at the latest.
engine::Task CrosshairController::ShootingTail() {
    co_await engine::WaitForSeconds(0.2);
    // The add-on goes off after 0.2 s, while the shooting state itself lasts 0.6 s longer.
    if (auto* addOn = shootingCrosshairAddOns.get()) addOn->SetEnabled(false);
    co_await engine::WaitForSeconds(0.6);
    // From here LateUpdate can fall through to aiming or idle.
    isShooting = false;
}

void Describe(engine::TypeBuilder<CrosshairController>& b) {
    using C = CrosshairController;
    b.Field("idleCrosshair", &C::idleCrosshair);
    b.Field("movingCrosshair", &C::movingCrosshair);
    b.Field("aimingCrosshair", &C::aimingCrosshair);
    b.Field("shootingCrosshair", &C::shootingCrosshair);
    b.Field("shootingCrosshairAddOns", &C::shootingCrosshairAddOns);
    b.Field("idleStates", &C::idleStates);
    b.Field("shotClip", &C::shotClip);
    b.Field("ricochetClip", &C::ricochetClip);
    b.Field("movingStates", &C::movingStates);
    b.Field("aimingStates", &C::aimingStates);
    b.Field("shootingStates", &C::shootingStates);
    b.Field("shootingAddOns", &C::shootingAddOns);
    b.Field("isMoving", &C::isMoving);
    b.Field("isShooting", &C::isShooting);
    b.Field("isAiming", &C::isAiming);
    b.Field("target", &C::target);
    b.Field("_thirdPersonCamera", &C::_thirdPersonCamera);
    b.Field("parentCanvas", &C::parentCanvas);
    b.Field("targetAlpha", &C::targetAlpha);
    b.Field("currentAlpha", &C::currentAlpha);
    b.Field("fadeSpeed", &C::fadeSpeed);
    b.Field("sniperDot", &C::sniperDot);
    b.Field("killSkull", &C::killSkull);
    b.Field("idleIndex", &C::idleIndex);
    b.Field("movingIndex", &C::movingIndex);
    b.Field("aimingIndex", &C::aimingIndex);
    b.Field("shootingIndex", &C::shootingIndex);
    // Registered as operations, these can be named by an interface event, for instance as
    // CrosshairController.IdleCrosshairCall.
    b.Op("IdleCrosshairCall", &C::IdleCrosshairCall);
    b.Op("MovingCrosshairCall", &C::MovingCrosshairCall);
    b.Op("AimingCrosshairCall", &C::AimingCrosshairCall);
    b.Op("ShootingCrosshairCall", &C::ShootingCrosshairCall);
}

}  // namespace game
