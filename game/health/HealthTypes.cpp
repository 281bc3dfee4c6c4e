/*
 * Registers three components under their class names, after the kit's types, because PlayerHealth
 * derives from the kit's CharacterHealth and needs it known.
 */
#include "game/health/HealthTypes.h"

#include "game/health/PlayerHealth.h"
#include "game/health/PowerUps.h"
#include "game/health/WorldSpaceHealth.h"
#include "kit/Kit.h"

namespace game {

void RegisterHealthTypes() {
    kit::RegisterKitTypes();
    engine::RegisterComponent<PlayerHealth>("PlayerHealth");
    engine::RegisterComponent<WorldSpaceHealth>("WorldSpaceHealth");
    engine::RegisterComponent<PowerUps>("PowerUps");
}

}  // namespace game
