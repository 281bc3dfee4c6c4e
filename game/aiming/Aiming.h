#pragma once
// Finger aiming and firing: the crosshair, the feedback of a player's shot, the gun model a
// finger spins and the drag-and-edge look accumulator.

namespace game {

/// Registers the aiming component types (idempotent).
void RegisterAimingTypes();

}  // namespace game
