#pragma once
// The player's input controller: turns the touch controls into motor actions. It is disabled
// while the player is walked along a scripted path.
//
// Every frame (unless `Disabler` is active), buttons in this order:
//   "Fire"  pressed: fire input on once `shotThreshHold` is spent; released: off.
//   "Melee" pressed: a melee attack.
//   "Zoom"  (the aim button) pressed: `isAllowZoom`; while it is held `shotThreshHold` counts
//           down in game time and, once spent, the character aims; released: aim off and the
//           wait starts again. So fire is accepted only 0.15 s after the aim button went down.
//   "Block" held: block input.
//   "Scope" pressed while aiming toggles the scope; not aiming: scope off.
// Then, while the touch controls' cursor is locked (or `RotateWhenUnlocked`) and the character
// holds a gun, the aim camera turns by the aim-pad drag, plus a constant push while aiming with a
// finger in the left or right edge strip (`boundarySize` pixels, edges included).
#include "engine/core/Engine.h"
#include "kit/Event.h"

namespace kit {

class CharacterMotor;
class ThirdPersonCamera;

class ThirdPersonInput : public engine::Component {
public:
    float HorizontalRotateSpeed = 2;
    float VerticalRotateSpeed = 1;
    float ZoomRotateMultiplier = 1;
    float ScopRotateMultiplier = 1;
    /// The kit's double-tap window (kept for scene data; the levels use no double tap).
    float DoubleTapDelay = 0.3f;
    /// While this object is active the controller ignores input.
    engine::Ref<engine::GameObject> Disabler;
    /// Seconds the aim button must still be held before fire is accepted.
    float shotThreshHold = 0.15f;
    /// The aim button is held.
    bool isAllowZoom = false;
    /// Screen size in pixels, taken at start.
    float screenWidth = 0;
    float screenHeight = 0;
    float smoothStepsValue = 10;
    /// Width in pixels of the left and right strips that push the view sideways.
    float boundarySize = 150;
    bool RotateWhenUnlocked = false;
    /// The aim camera; the first one in the scene when not set.
    engine::Ref<ThirdPersonCamera> CameraRig;

    // ---- the controller's input flags ----
    bool fireInput = false;
    bool zoomInput = false;
    bool blockInput = false;
    bool scopeInput = false;
    /// Raised for each melee attack the player asks for.
    Event<> onMelee;

    /// Puts the character back into its cover pose and stops aiming, at once.
    void ResetPlayerToCover();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

    CharacterMotor* motor() const;
    ThirdPersonCamera* cameraRig();

private:
    void Buttons(float dt);
    void RotateCamera();
    void SetZoom(bool on);
    engine::Ref<CharacterMotor> motor_;
};

void Describe(engine::TypeBuilder<ThirdPersonInput>& b);

}  // namespace kit
