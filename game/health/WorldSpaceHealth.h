#pragma once
// A character health whose bars follow the value smoothly, in unscaled time so they keep moving
// during slow motion: `HealthImage` eases at 5 per second, the optional `healthImageTwo` at 50;
// the character counts as dead once the fast bar is empty.
#include "engine/core/Engine.h"
#include "kit/CharacterHealth.h"

namespace engine {
class Image;
}

namespace game {

class WorldSpaceHealth : public kit::CharacterHealth {
public:
    float currentFillAmount = 1;
    float newFillAmount = 1;
    /// A second, faster bar; optional.
    engine::Ref<engine::Image> healthImageTwo;

    void LateUpdate() override;
};

void Describe(engine::TypeBuilder<WorldSpaceHealth>& b);

}  // namespace game
