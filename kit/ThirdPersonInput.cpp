/*
 * Reads the player's buttons and pointer each frame and passes them on to the motor on the same
 * object and to the aim camera. Buttons runs before RotateCamera, so the turn speed and edge push
 * use the aim and scope flags of the same frame. The aim button drives a short countdown that
 * gates both aiming and firing, and releasing it, disabling the component or resetting to cover
 * rewinds that countdown.
 */
#include "kit/ThirdPersonInput.h"

#include "engine/input/Input.h"
#include "kit/CharacterMotor.h"
#include "kit/ThirdPersonCamera.h"

namespace kit {

void ThirdPersonInput::Awake() { motor_ = GetComponent<CharacterMotor>(); }

void ThirdPersonInput::Start() {
    if (auto* input = engine().Get<engine::Input>()) {
        // Read once, so the right edge strip keeps using this width if the screen size changes
        // later.
        engine::Vec2 size = input->screenSize();
        screenWidth = size.x;
        screenHeight = size.y;
    }
}

CharacterMotor* ThirdPersonInput::motor() const { return motor_.get(); }

ThirdPersonCamera* ThirdPersonInput::cameraRig() {
    // The camera found is kept in CameraRig, and the search repeats only while that reference is
    // empty.
    if (!CameraRig) CameraRig = engine().FindObjectOfType<ThirdPersonCamera>();
    return CameraRig.get();
}

void ThirdPersonInput::ResetPlayerToCover() {
    SetZoom(false);
    scopeInput = false;
    fireInput = false;
    isAllowZoom = false;
    shotThreshHold = 0.15f;
    if (auto* m = motor_.get()) {
        // SetZoom does nothing when zoomInput is already off, so the motor is told directly as
        // well; it may still be aiming for another reason.
        m->SetAiming(false);
        m->TakeCover();
    }
}

// Control handed away mid-aim must not leave the character standing.
void ThirdPersonInput::OnDisable() {
    zoomInput = scopeInput = fireInput = blockInput = false;
    isAllowZoom = false;
    // Rewound so that the aim button has to be held for the full wait again after control returns.
    shotThreshHold = 0.15f;
    if (auto* m = motor_.get()) m->SetAiming(false);
}

void ThirdPersonInput::SetZoom(bool on) {
    // Only changes reach the motor, so holding the aim button calls SetAiming once and not every
    // frame.
    if (zoomInput == on) return;
    zoomInput = on;
    if (auto* m = motor_.get()) m->SetAiming(on);
}

void ThirdPersonInput::Update() {
    if (Disabler && Disabler->activeInHierarchy()) return;
    Buttons(static_cast<float>(engine().time().deltaTime));
    RotateCamera();
}

void ThirdPersonInput::Buttons(float dt) {
    auto* input = engine().Get<engine::Input>();
    if (!input) return;
    CharacterMotor* m = motor_.get();

    // Tested before this frame's countdown, and an early press is dropped, not queued. With frames
    // of 0.06 s the wait goes 0.09, 0.03, -0.03, so fire is first accepted in the fourth frame.
    if (input->GetButtonDown("Fire") && shotThreshHold <= 0) {
        fireInput = true;
        if (m) m->InputFire();
    }
    if (input->GetButtonUp("Fire")) fireInput = false;

    if (input->GetButtonDown("Melee")) onMelee.Raise();
    if (input->GetButtonDown("Reload") && m) m->Reload();

    if (input->GetButtonDown("Zoom")) isAllowZoom = true;
    if (isAllowZoom) {
        shotThreshHold -= dt;
        if (shotThreshHold <= 0) SetZoom(true);
    }
    // Handled after the countdown, so a press and release within one frame ends with aiming off.
    if (input->GetButtonUp("Zoom")) {
        isAllowZoom = false;
        shotThreshHold = 0.15f;
        SetZoom(false);
    }

    if (input->GetButtonDown("Block")) blockInput = true;
    if (input->GetButtonUp("Block")) blockInput = false;
    if (m) m->IsBlocking = blockInput;

    // Comes after the aim button is handled, so releasing aim also drops the scope in the same
    // frame.
    if (zoomInput) {
        if (input->GetButtonDown("Scope")) scopeInput = !scopeInput;
    } else {
        scopeInput = false;
    }
    // Depends on the motor's own aiming state, not on zoomInput, and leaves IsZooming untouched
    // while the motor is not aiming.
    if (m && m->IsAiming) m->IsZooming = scopeInput;
}

void ThirdPersonInput::RotateCamera() {
    auto* input = engine().Get<engine::Input>();
    ThirdPersonCamera* cam = cameraRig();
    if (!input || !cam) return;
    CharacterMotor* m = motor_.get();
    if (!m || !m->ActiveGun()) return;
    if (!input->touchControls().cursorLocked && !RotateWhenUnlocked) {
        // The view still follows the character, but neither the angles nor the body turn.
        cam->UpdatePosition();
        return;
    }

    float push = 0;
    if (zoomInput || scopeInput) {
        // The pointer is the newest finger: the aim button's finger went down before the one
        // that aims, and must not push the view from its corner.
        bool down = input->touchCount() > 0 || input->GetMouseButton(0);
        if (down) {
            float x = input->touchCount() > 0 ? input->GetTouch(input->touchCount() - 1).position.x
                                              : input->mousePosition().x;
            // On a screen 1920 wide with strips of 150, x up to 150 pushes left and x from 1770
            // pushes right.
            if (x <= boundarySize) push = -1;
            else if (x >= screenWidth - boundarySize) push = 1;
        }
    }
    // The scope's multiplier wins over the aim one when both flags are set.
    float mult = scopeInput ? ScopRotateMultiplier : zoomInput ? ZoomRotateMultiplier : 1.0f;
    cam->Rotate((input->GetAxis("Mouse X") + push) * HorizontalRotateSpeed * mult,
                -input->GetAxis("Mouse Y") * VerticalRotateSpeed * mult);
    cam->UpdatePosition();
    // The character looks where the camera looks.
    if (auto* body = m->body.get()) {
        // Only the yaw is taken from the camera; the body keeps its own pitch and roll.
        engine::Vec3 e = body->transform().eulerAngles();
        body->transform().SetEulerAngles({e.x, cam->yaw(), e.z});
    }
}

void Describe(engine::TypeBuilder<ThirdPersonInput>& b) {
    b.Field("HorizontalRotateSpeed", &ThirdPersonInput::HorizontalRotateSpeed);
    b.Field("VerticalRotateSpeed", &ThirdPersonInput::VerticalRotateSpeed);
    b.Field("ZoomRotateMultiplier", &ThirdPersonInput::ZoomRotateMultiplier);
    b.Field("ScopRotateMultiplier", &ThirdPersonInput::ScopRotateMultiplier);
    b.Field("DoubleTapDelay", &ThirdPersonInput::DoubleTapDelay);
    b.Field("Disabler", &ThirdPersonInput::Disabler);
    b.Field("shotThreshHold", &ThirdPersonInput::shotThreshHold);
    b.Field("isAllowZoom", &ThirdPersonInput::isAllowZoom);
    b.Field("screenWidth", &ThirdPersonInput::screenWidth);
    b.Field("screenHeight", &ThirdPersonInput::screenHeight);
    b.Field("smoothStepsValue", &ThirdPersonInput::smoothStepsValue);
    b.Field("boundarySize", &ThirdPersonInput::boundarySize);
    b.Field("RotateWhenUnlocked", &ThirdPersonInput::RotateWhenUnlocked);
    b.Field("CameraRig", &ThirdPersonInput::CameraRig);
    b.Op("ResetPlayerToCover", &ThirdPersonInput::ResetPlayerToCover);
}

}  // namespace kit
