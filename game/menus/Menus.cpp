/*
 * Ties each menu component class to a string name in the engine's registry; the strings repeat the
 * class names, so a renamed class needs its string considered too.
 */
#include "game/menus/Menus.h"

#include "engine/core/Engine.h"
#include "game/menus/CharacterManager.h"
#include "game/menus/CharacterSkin.h"
#include "game/menus/MainMenuManager.h"
#include "game/menus/WeaponManager.h"

namespace game {

void RegisterMenuTypes() {
    engine::RegisterComponent<MainMenuManager>("MainMenuManager");
    engine::RegisterComponent<WeaponManager>("WeaponManager");
    engine::RegisterComponent<CharacterManager>("CharacterManager");
    engine::RegisterComponent<CharacterSkin>("CharacterSkin");
}

}  // namespace game
