/*
 * Registers the crosshair, the finger-spun gun and the look-angle accumulator under fixed type
 * names, through the one call that the aiming header declares.
 */
#include "engine/core/Reflection.h"
#include "game/aiming/Aiming.h"
#include "game/aiming/CameraController.h"
#include "game/aiming/CrosshairController.h"
#include "game/aiming/GunRotateWithFinger.h"

namespace game {

void RegisterAimingTypes() {
    engine::RegisterComponent<CrosshairController>("CrosshairController");
    engine::RegisterComponent<GunRotateWithFinger>("GunRotateWithFinger");
    engine::RegisterComponent<CameraController>("CameraController");
}

}  // namespace game
