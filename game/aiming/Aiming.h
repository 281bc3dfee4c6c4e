#pragma once
// Finger aiming and firing: the crosshair, the feedback of a player's shot, the gun model a
// finger spins, the drag-and-edge look accumulator, and the level framing the kit's aim camera
// reads.

namespace game {

/// Registers the aiming component types and fills the kit's shot-feedback slot and the aim
/// camera's framing hooks (idempotent).
void RegisterAimingTypes();

}  // namespace game
