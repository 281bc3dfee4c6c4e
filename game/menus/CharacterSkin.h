#pragma once
// The look of the chosen character on the level's player: the renderer on this object takes the
// texture and colour of the stored "selectedCharacter", so the character picked on the menu's
// character screen is the one that plays. An index without an entry keeps the scene's look.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace game {

class CharacterSkin : public engine::Component {
public:
    /// Per character, in the character screen's order.
    std::vector<std::string> textures;
    std::vector<engine::Color> colors;

    void Awake() override;
};

void Describe(engine::TypeBuilder<CharacterSkin>& b);

}  // namespace game
