#pragma once
// The level spine: GameManager, EnemyManager, PathHolder, the level records, the placeholder
// enemy and the small scene helpers.

namespace game {

/// Registers the level's component types (and the kit's and the ads stubs' it needs).
void RegisterLevelTypes();

}  // namespace game
