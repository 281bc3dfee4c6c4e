#pragma once
// On a surface (walls, props, the ground): a hit spawns the pooled effect `EffectName` just off
// the surface, for `DestroyAfter` seconds.
#include <string>

#include "engine/core/Engine.h"
#include "kit/Hit.h"

namespace kit {

class HitEffect : public engine::Component, public engine::Receiver<Hit> {
public:
    /// The effect pool's tag.
    std::string EffectName;
    float DestroyAfter = 1;

    void Receive(const Hit& hit) override;
};

void Describe(engine::TypeBuilder<HitEffect>& b);

}  // namespace kit
