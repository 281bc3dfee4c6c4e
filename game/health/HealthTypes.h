#pragma once
// Registration of the player's health, world-space health bars and pick-ups.

namespace game {

/// Registers PlayerHealth, WorldSpaceHealth and PowerUps and the kit's types they build on
/// (idempotent).
void RegisterHealthTypes();

}  // namespace game
