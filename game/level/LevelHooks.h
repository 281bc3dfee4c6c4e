#pragma once
// Entry points of other areas that the level flow calls (enemies' alerts, props' detonation,
// the tutorial, enemy bodies for texture dealing). Those areas depend on the level, so they
// plug their behaviour in here when their types are registered; until one is plugged in the
// call is logged and nothing else happens.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace game {

/// What the level needs of one enemy body when dealing textures.
struct EnemyBody {
    engine::GameObject* enemy = nullptr;
    /// Snipers, bosses, national guards and shotgun enemies end the dealing.
    bool special = false;
    /// Sets the skin's main texture; sets the face's two textures when the face has two
    /// materials (the function is empty otherwise).
    std::function<void(const std::string&)> setSkinTexture;
    std::function<void(const std::string&, const std::string&)> setFaceTextures;
};

struct LevelHooks {
    /// A rifle enemy on `collider` or a parent: alerts it when not yet alerted. True when one
    /// was found (alerted now or before).
    std::function<bool(engine::GameObject& collider)> alertRifleEnemy;
    /// A melee enemy on `collider` itself: sets its alert flag and starts its delayed start.
    std::function<bool(engine::GameObject& collider)> alertMeleeEnemy;
    /// Detonates an explosive prop (its hit handling).
    std::function<void(engine::GameObject& prop)> detonateProp;
    /// The enemy bodies under a wave root, in hierarchy order.
    std::function<std::vector<EnemyBody>(engine::GameObject& waveRoot)> enemiesUnder;
    /// The in-level tutorial's second part.
    std::function<void()> startTutorialTwo;
    /// True when this sniper gun is the one the player selected in the shop.
    std::function<bool(engine::GameObject& gunObject, int index)> isSelectedSniper;

    static LevelHooks& Get();
};

}  // namespace game
