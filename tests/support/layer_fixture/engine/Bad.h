// A fixture for the layer check: the engine reaching into the game.
#include "game/level/EnemyManager.h"
