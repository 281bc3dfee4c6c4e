/*
 * Decides the sky, sunlight, ambient light and fog of a frame and returns them as one SceneLook.
 * Each enable stamps an Environment with a rising number; the search picks the enabled one with
 * the highest number, and the resolver copies its fields, clamping some into usable ranges. When
 * the search finds none, the look is put together from the first enabled light and the camera,
 * with fixed values for whichever of the two is absent.
 */
#include "engine/render/Environment.h"

#include <algorithm>

namespace engine {

namespace {
// Enable order across every engine in the process: it only ranks, it carries no state.
std::uint64_t gEnvironmentOrder = 0;
Vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }
}  // namespace

void Describe(TypeBuilder<Environment>& b) {
    b.Field("skyTop", &Environment::skyTop);
    b.Field("skyHorizon", &Environment::skyHorizon);
    b.Field("skyGround", &Environment::skyGround);
    b.Field("stars", &Environment::stars);
    b.Field("sunSize", &Environment::sunSize);
    b.Field("sunDirection", &Environment::sunDirection);
    b.Field("sunColor", &Environment::sunColor);
    b.Field("sunIntensity", &Environment::sunIntensity);
    b.Field("ambientSky", &Environment::ambientSky);
    b.Field("ambientGround", &Environment::ambientGround);
    b.Field("ambient", &Environment::ambient);
    b.Field("shadowStrength", &Environment::shadowStrength);
    b.Field("fogColor", &Environment::fogColor);
    b.Field("fogStart", &Environment::fogStart);
    b.Field("fogEnd", &Environment::fogEnd);
}

void RegisterEnvironmentType() { RegisterComponent<Environment>("Environment"); }

// Counts before storing, so the first enable gets 1 and 0 is left for an environment that was
// never enabled. Enabling again takes a new, higher number, which puts it back in front.
void Environment::OnEnable() { enableOrder_ = ++gEnvironmentOrder; }

const Environment* FindActiveEnvironment(const Engine& engine) {
    const Environment* best = nullptr;
    for (const Environment* e : engine.FindObjectsOfType<Environment>())
        if (e->enabled() && (!best || e->enableOrder() > best->enableOrder())) best = e;
    return best;
}

SceneLook ResolveSceneLook(const Engine& engine, const Camera* camera) {
    SceneLook look;
    if (const Environment* env = FindActiveEnvironment(engine)) {
        look.environment = env;
        look.skyTop = Rgb(env->skyTop);
        look.skyHorizon = Rgb(env->skyHorizon);
        look.skyGround = Rgb(env->skyGround);
        look.stars = std::clamp(env->stars, 0.0f, 1.0f);
        look.sunSize = std::max(env->sunSize, 0.0f);
        const float len = glm::length(env->sunDirection);
        // A direction of almost no length cannot be normalised without dividing by nearly zero, so
        // it becomes straight down.
        look.sunDirection = len > 1e-6f ? env->sunDirection / len : Vec3(0, -1, 0);
        look.sunColor = Rgb(env->sunColor) * std::max(env->sunIntensity, 0.0f);
        look.ambientSky = Rgb(env->ambientSky);
        look.ambientGround = Rgb(env->ambientGround);
        look.ambient = std::max(env->ambient, 0.0f);
        look.shadowStrength = std::clamp(env->shadowStrength, 0.0f, 1.0f);
        look.fogColor = Rgb(env->fogColor);
        look.fogStart = env->fogStart;
        look.fogEnd = env->fogEnd;
        return look;
    }
    // No environment: the scene's light and the camera's colours.
    const Light* light = FindActiveLight(engine);
    look.sunDirection = light ? light->WorldDirection() : glm::normalize(Vec3(-0.4f, -1.0f, 0.35f));
    look.sunColor = light ? Rgb(light->color) * light->intensity : Vec3(1.0f, 0.96f, 0.9f);
    look.ambient = light ? light->ambient : 0.35f;
    look.shadowStrength = light ? std::clamp(light->shadowStrength, 0.0f, 1.0f) : 0.6f;
    look.skyTop = camera ? Rgb(camera->backgroundColor) : Vec3(0.36f, 0.55f, 0.80f);
    // Leans 65% towards a pale haze: the default red of 0.36 becomes 0.36 * 0.35 + 0.86 * 0.65 =
    // 0.685. Fog takes the same colour below, so distant things fade into the horizon.
    look.skyHorizon = glm::mix(look.skyTop, Vec3(0.86f, 0.89f, 0.92f), 0.65f);
    look.skyGround = Vec3(0.32f, 0.3f, 0.27f);
    look.ambientSky = glm::mix(look.skyTop, Vec3(1), 0.5f);
    look.ambientGround = look.skyGround;
    look.fogColor = look.skyHorizon;
    // Without a camera the fog keeps SceneLook's own range of 40 to 160.
    if (camera) {
        look.fogStart = camera->fogStart;
        look.fogEnd = camera->fogEnd;
    }
    return look;
}

}  // namespace engine
