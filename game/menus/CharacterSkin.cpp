/*
 * Dresses the renderer on its own object once, at Awake, from the stored character index, so a
 * later change of that key does not reach it.
 */
#include "game/menus/CharacterSkin.h"

#include "engine/render/Render.h"
#include "game/progression/StoredKeys.h"

namespace game {

void CharacterSkin::Awake() {
    auto* renderer = GetComponent<engine::MeshRenderer>();
    if (!renderer) return;
    const int chosen = StoredKeys::Get(engine(), StoredKeys::selectedCharacter);
    if (chosen < 0) return;
    const auto i = static_cast<std::size_t>(chosen);
    // Tested separately, since either list may be shorter than the other.
    if (i < textures.size()) renderer->SetTexture(textures[i]);
    if (i < colors.size()) renderer->SetColor(colors[i]);
}

void Describe(engine::TypeBuilder<CharacterSkin>& b) {
    b.Field("textures", &CharacterSkin::textures);
    b.Field("colors", &CharacterSkin::colors);
}

}  // namespace game
