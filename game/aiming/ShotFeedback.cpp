// What one player shot that consumed a bullet does to this layer (CrosshairController's
// kit::ShotPort): a light haptic pulse (with haptics on), the crosshair's shooting shape when the
// aim rested on an enemy, and for the sniper the completion of the tutorial's second step.
#include "engine/device/Device.h"
#include "game/aiming/CrosshairController.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace SK = StoredKeys;

void CrosshairController::PlayerShot(const kit::ShotInfo& shot) {
    engine::Engine& e = engine();
    if (SK::Get(e, SK::HapticsStatus) == 1)
        if (auto* device = e.Get<engine::DeviceServices>()) device->PlayHaptic(engine::HapticPreset::LightImpact);
    if (CameraGotEnemy()) isShooting = true;
    if (shot.sniper && SK::Get(e, SK::tutorialSecondStep) != 1) SK::Set(e, SK::tutorialSecondStep, 1);
}

}  // namespace game
