#pragma once
// A hittable part of a character's body; `Target` is the health that owns it.
#include "engine/core/Engine.h"

namespace kit {

class CharacterHealth;

class BodyPart : public engine::Component {
public:
    /// Multiplies damage taken through this part (heads are high).
    float damageScale = 1;
    bool isHead = false;

    CharacterHealth* Target() const;
};

}  // namespace kit
