// Built when the level library is not part of the build: the links keep their empty answers.
#include "game/enemies/EnemyLinks.h"

namespace game {

void ConnectEnemiesToLevel() {}

}  // namespace game
