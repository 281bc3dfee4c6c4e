#pragma once
// What one player shot that consumed a bullet does to this layer: a light haptic pulse (with
// haptics on), the crosshair's shooting shape when the aim rested on an enemy, and for the
// sniper the completion of the tutorial's second step. RegisterAimingTypes puts it in the kit's
// shot-feedback slot, so the kit's gun calls it without knowing the game.
#include "kit/ShotFeedback.h"

namespace game {

void OnPlayerShot(const kit::ShotInfo& shot);

}  // namespace game
