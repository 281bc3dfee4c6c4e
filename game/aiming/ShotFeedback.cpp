#include "game/aiming/ShotFeedback.h"

#include "engine/device/Device.h"
#include "game/aiming/CrosshairController.h"
#include "game/aiming/Stored.h"

namespace game {

void OnPlayerShot(const kit::ShotInfo& shot) {
    engine::Engine* e = shot.gun ? &shot.gun->engine() : engine::Engine::Current();
    if (!e) return;
    if (StoredInt(*e, "HapticsStatus", 0) == 1)
        if (auto* device = e->Get<engine::DeviceServices>()) device->PlayHaptic(engine::HapticPreset::LightImpact);
    if (auto* crosshair = CrosshairController::Instance; crosshair && crosshair->CameraGotEnemy())
        crosshair->isShooting = true;
    if (shot.sniper && StoredInt(*e, "tutorialSecondStep", 0) != 1) SetStoredInt(*e, "tutorialSecondStep", 1);
}

}  // namespace game
