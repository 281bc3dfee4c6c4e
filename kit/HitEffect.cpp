#include "kit/HitEffect.h"

#include "kit/Ports.h"

namespace kit {

namespace {
// Off the surface, so the effect is not buried in it.
constexpr float kSurfaceOffset = 0.1f;
}  // namespace

void HitEffect::Receive(const Hit& hit) {
    SpawnEffect(engine(), EffectName, hit.Position + hit.Normal * kSurfaceOffset, DestroyAfter);
}

void Describe(engine::TypeBuilder<HitEffect>& b) {
    b.Field("EffectName", &HitEffect::EffectName);
    b.Field("DestroyAfter", &HitEffect::DestroyAfter);
}

}  // namespace kit
