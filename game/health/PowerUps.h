#pragma once
// A health pick-up: the player's character touching its trigger volume is healed by 200 and the
// pick-up disappears. Anything else (enemies, bullets, props) passes through it.
#include "engine/core/Engine.h"

namespace game {

class PowerUps : public engine::Component {
public:
    static constexpr float kHealAmount = 200;

    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
