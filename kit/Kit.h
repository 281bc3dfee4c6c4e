#pragma once
// The character kit: the player's motor, guns, input controller, character health, body parts
// and the AI pieces that walk the player between covers. Game code extends these; nothing in
// the kit knows the game.

namespace kit {

/// Registers every kit component type with the engine's registry (idempotent).
void RegisterKitTypes();

}  // namespace kit
