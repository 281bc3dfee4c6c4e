#pragma once
// Scene 0's component types: the main menu, the weapon screen and the character screen.
namespace game {

/// Registers MainMenuManager, WeaponManager, CharacterManager and CharacterSkin (idempotent).
void RegisterMenuTypes();

}  // namespace game
