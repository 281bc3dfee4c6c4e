#pragma once
// The look of the world around what is played: sky, sun (or moon), ambient light and fog. A
// level's root carries one, so showing the level gives the scene its weather and time of day.
//
// Of all enabled environments on active objects the one enabled most recently applies (the level
// shown last). Without one, the first Light and the active camera's background colour and fog
// give the look, as they always did.
#include "engine/render/Render.h"

namespace engine {

class Environment : public Component {
public:
    /// Sky gradient: straight up, at the horizon, and below it.
    Color skyTop{0.36f, 0.55f, 0.80f, 1};
    Color skyHorizon{0.78f, 0.83f, 0.88f, 1};
    Color skyGround{0.32f, 0.30f, 0.27f, 1};
    /// Stars over the upper sky: 0 none, 1 a clear night.
    float stars = 0;
    /// Size of the sun's (or moon's) disc in the sky; 0 hides it.
    float sunSize = 1;
    /// World direction the sunlight travels (towards the ground).
    Vec3 sunDirection{-0.4f, -1.0f, 0.35f};
    Color sunColor{1, 0.96f, 0.9f, 1};
    float sunIntensity = 1;
    /// Light from the sky (surfaces facing up) and bounced off the ground (facing down), scaled
    /// by `ambient`.
    Color ambientSky{0.68f, 0.78f, 0.90f, 1};
    Color ambientGround{0.32f, 0.30f, 0.27f, 1};
    float ambient = 0.35f;
    /// 0: no shadows, 1: fully dark shadows.
    float shadowStrength = 0.6f;
    /// Fog from `fogStart` to `fogEnd` metres blends toward `fogColor`; fogEnd <= fogStart is off.
    Color fogColor{0.78f, 0.83f, 0.88f, 1};
    float fogStart = 40;
    float fogEnd = 160;

    void OnEnable() override;
    std::uint64_t enableOrder() const { return enableOrder_; }

private:
    std::uint64_t enableOrder_ = 0;
};

/// The environment that applies now (see Environment), or null.
const Environment* FindActiveEnvironment(const Engine& engine);

/// Everything the renderer needs to light and fog a frame, from the active environment or,
/// without one, from the first light and the camera.
struct SceneLook {
    Vec3 skyTop{0}, skyHorizon{0}, skyGround{0};
    float stars = 0;
    float sunSize = 1;
    Vec3 sunDirection{0, -1, 0};  // normalised
    Vec3 sunColor{1};              // colour × intensity
    Vec3 ambientSky{1}, ambientGround{0};
    float ambient = 0.35f;
    float shadowStrength = 0.6f;
    Vec3 fogColor{0};
    float fogStart = 40, fogEnd = 160;
    const Environment* environment = nullptr;
};
SceneLook ResolveSceneLook(const Engine& engine, const Camera* camera);

}  // namespace engine
