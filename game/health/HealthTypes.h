#pragma once
// The player's health, world-space health bars and pick-ups, and the game's side of the kit's
// seam (remote tuning, the level, enemies, the effect pool, gun records).
#include <optional>

#include "kit/KitLinks.h"

namespace kit {
class BaseGun;
}

namespace game {

struct Level;

/// Registers PlayerHealth, WorldSpaceHealth and PowerUps (and the kit's types they build on),
/// and connects the kit to the game (idempotent).
void RegisterHealthTypes();
/// Fills kit::KitLinks with the game's answers (also the level's selected-sniper hook).
void ConnectKitToGame();
/// The level being played (EnemyManager's level record), or null.
Level* PlayedLevel();
/// A gun's record as the level uses it: its saved item file in the data directory, read at
/// its current upgrade level. Nullopt when the gun names no item or the item has no file.
std::optional<kit::GunRecordValues> GunRecordOf(const kit::BaseGun& gun);

}  // namespace game
