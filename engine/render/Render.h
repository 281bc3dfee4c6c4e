#pragma once
// Render data of scene objects: what is drawn, from where, and under which light. These are
// plain components: the headless runner keeps them (and simulates particles) without drawing;
// the desktop renderer (engine/render/gl) reads them every frame. Nothing here touches a GPU.
//
// Coordinates follow the engine: metres, y up, an object's forward is its local +z.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/core/Reflection.h"

namespace engine {

enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane, Humanoid };
QM_ENUM_NAMES(PrimitiveType, "Box", "Sphere", "Capsule", "Cylinder", "Plane", "Humanoid")

/// Draws a primitive shape at its object's pose. Unit shapes, before `size` and the transform's
/// scale: Box 1×1×1, Sphere 1 across, Capsule and Cylinder 1 across and 2 tall, Plane 10×10 in
/// the xz plane facing +y — all centred on the origin — and Humanoid, a figure 1.8 tall standing
/// on the origin and facing +z.
class MeshRenderer : public Component {
public:
    PrimitiveType primitive = PrimitiveType::Box;
    /// Multiplies the texture; alpha below 1 draws see-through.
    Color color{1, 1, 1, 1};
    /// Name of a procedural texture (see Textures.h); empty for plain colour.
    std::string texture;
    /// Per-axis size of the unit shape, local units.
    Vec3 size{1, 1, 1};
    /// Centre of the shape in local units.
    Vec3 offset{0, 0, 0};
    bool castShadows = true;
    /// Metres per repeat of the texture, laid in world space (floors, walls, ground that must
    /// not stretch one picture over fifty metres); 0 spreads the texture once over each face.
    /// For scenery that does not move.
    float textureTile = 0;
    /// Share of its colour shown whatever the light (a lamp, a lit sign): 0 lit normally, 1 unlit.
    float emission = 0;

    void SetColor(Color c) { color = c; }
    void SetTexture(std::string name) { texture = std::move(name); }
};

enum class CameraClear { Sky, SolidColor };
QM_ENUM_NAMES(CameraClear, "Sky", "SolidColor")

/// A view of the scene. Of all enabled cameras on active objects the one with the highest
/// `depth` renders; among equal depths the one enabled most recently wins, so enabling a bullet
/// or kill camera takes over the view and disabling it hands the view back.
class Camera : public Component {
public:
    /// Vertical field of view, degrees.
    float fieldOfView = 60;
    float nearClipPlane = 0.1f;
    float farClipPlane = 500;
    CameraClear clearFlags = CameraClear::Sky;
    /// Solid clear colour, and the top of the sky gradient.
    Color backgroundColor{0.36f, 0.55f, 0.80f, 1};
    float depth = 0;
    /// Fog from `fogStart` to `fogEnd` metres blends toward the horizon colour; fogEnd <= 0 is off.
    float fogStart = 40;
    float fogEnd = 160;

    void SetFieldOfView(float degrees) { fieldOfView = degrees; }

    void OnEnable() override;
    /// Order of the last enable, for the tie-break between equal depths.
    std::uint64_t enableOrder() const { return enableOrder_; }

private:
    std::uint64_t enableOrder_ = 0;
};

/// A directional light. It shines along its object's forward axis, or along `direction` when
/// that is non-zero (world space). The first enabled light renders; without one a default sun.
class Light : public Component {
public:
    Vec3 direction{0, 0, 0};
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    /// Light reaching surfaces facing away, as a fraction of `color`.
    float ambient = 0.35f;
    /// 0: no shadows, 1: fully dark shadows.
    float shadowStrength = 0.6f;

    /// World direction the light travels, normalised.
    Vec3 WorldDirection() const;
};

/// A short-range light at its object's position (a muzzle flash, an explosion): full `color` ×
/// `intensity` at the centre, falling to nothing at `range` metres. The renderer lights with the
/// few nearest to the camera; headless it is data only.
class PointLight : public Component {
public:
    Color color{1, 0.75f, 0.4f, 1};
    float intensity = 2;
    float range = 4;
    /// Seconds of game time it shines after each enable (a flash); 0: for as long as enabled.
    float duration = 0;

    void OnEnable() override;
    /// Shining now: enabled and, with a duration, enabled less than that long ago.
    bool IsLit() const;

private:
    double enabledAt_ = 0;
};

/// Enabled point lights on active objects, nearest to `from` first, at most `max`.
std::vector<const PointLight*> FindPointLights(const Engine& engine, const Vec3& from, std::size_t max);

/// One particle, world space.
struct Particle {
    Vec3 position{0};
    Vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float size = 0.1f;
};

/// A burst or a stream of particles (muzzle flash, impact, blood, explosion). Particles leave in
/// a cone around the object's forward axis; a `spread` of 180 is every direction. Simulated on
/// the CPU by the ParticleSystem subsystem in game time, so slow motion slows them too.
class ParticleEffect : public Component {
public:
    Color color{1, 0.8f, 0.3f, 1};
    /// Colour a particle fades to at the end of its life.
    Color endColor{0.3f, 0.3f, 0.3f, 0};
    /// Particles emitted at once when playing starts.
    int count = 20;
    /// Particles per second while playing (after the burst), for `duration` seconds or for ever
    /// when `loop`.
    float rate = 0;
    float duration = 0.2f;
    bool loop = false;
    /// Start speed, metres per second, varied by ±`speedJitter` (fraction).
    float speed = 4;
    float speedJitter = 0.4f;
    /// Half-angle of the emission cone, degrees.
    float spread = 180;
    /// Seconds each particle lives, varied by ±25%.
    float lifetime = 0.5f;
    /// Billboard size in metres at birth; shrinks to `endSize`.
    float startSize = 0.15f;
    float endSize = 0.05f;
    /// Downward acceleration, metres per second squared.
    float gravity = 0;
    bool playOnAwake = true;
    /// Upper bound of live particles, so a wrong rate cannot eat memory.
    int maxParticles = 500;

    void Play();
    /// Stops emitting; live particles finish their lives.
    void Stop();
    /// Stops and removes every live particle.
    void Clear();
    /// Emitting, or particles still alive.
    bool isPlaying() const { return emitting_ || !particles_.empty(); }
    bool isEmitting() const { return emitting_; }
    const std::vector<Particle>& particles() const { return particles_; }

    void OnEnable() override;
    void OnDisable() override;

    /// Advances emission and particles by `dt` game seconds (called by ParticleSystem).
    void Simulate(float dt, Random& random);

private:
    friend class ParticleSystem;
    // This effect's place in its ParticleSystem's list; -1 while not in it.
    int systemSlot_ = -1;
    bool emitting_ = false;
    bool burstPending_ = false;
    float emitTime_ = 0;
    float emitCarry_ = 0;
    std::vector<Particle> particles_;
    void Emit(int n, Random& random);
};

/// Steps every live ParticleEffect once per frame (subsystem Update phase), in the order they
/// were added. Uses a random generator of its own so particle draws never shift the game's
/// seeded sequence. Adding and removing cost the same with many effects as with few: a removed
/// effect leaves a gap that the next Update closes in one pass for all.
class ParticleSystem : public Subsystem {
public:
    void Update() override;
    void ComponentDestroyed(Component& component) override;
    void Add(ParticleEffect& effect);
    void Remove(ParticleEffect& effect);
    std::size_t effectCount() const { return effects_.size() - gaps_; }
    std::size_t liveParticleCount() const;

    explicit ParticleSystem(Engine& engine) : engine_(engine) {}

private:
    void CloseGaps();

    Engine& engine_;
    Random random_{0x5eed};
    std::vector<ParticleEffect*> effects_;  // null where a removed effect stood
    std::size_t gaps_ = 0;
};

/// Registers the render components (idempotent).
void RegisterRenderTypes();
/// Adds the ParticleSystem subsystem once (taking in effects that are already enabled); returns it.
ParticleSystem& AddRenderSubsystems(Engine& engine);

// ---- what a renderer needs, computed headless ----

/// The camera that renders now (see Camera), or null.
Camera* FindActiveCamera(const Engine& engine);
/// The light that renders now, or null.
Light* FindActiveLight(const Engine& engine);

/// View matrix of a camera: world to eye space with the eye looking down -z (OpenGL
/// convention), from the camera object's world position and rotation (scale ignored).
Mat4 CameraViewMatrix(const Transform& camera);
/// Perspective projection to clip space (-1..1 depth) for a width/height aspect.
Mat4 CameraProjectionMatrix(const Camera& camera, float aspect);

/// A point on the screen: x right and y down from the top-left corner, in pixels; `depth` is the
/// distance in front of the camera (negative: behind it).
struct ScreenPoint {
    Vec2 position{0};
    float depth = 0;
    bool inFront() const { return depth > 0; }
};
ScreenPoint WorldToScreen(const Camera& camera, Vec2 screenSize, const Vec3& world);

/// One primitive to draw, world space. A Humanoid renderer expands into several items.
struct DrawItem {
    PrimitiveType primitive = PrimitiveType::Box;  // never Humanoid
    Mat4 model{1};
    Color color;
    std::string texture;
    bool castShadows = true;
    float textureTile = 0;
    float emission = 0;
    const MeshRenderer* source = nullptr;
};
/// Every enabled MeshRenderer on an active object, in creation order.
std::vector<DrawItem> CollectDrawItems(const Engine& engine);

/// Parts of the humanoid figure: unit primitive, the skeleton bone it hangs on, its pose relative
/// to that bone's joint, and whether it shows skin (head, hands) rather than the body's colour
/// and texture. A Humanoid renderer poses them with the skeleton of the Animator on its object
/// or an ancestor (HumanoidPose.h), else with the rest skeleton.
struct HumanoidPart {
    PrimitiveType primitive;
    HumanBone bone;
    Mat4 local;
    bool skin;
};
const std::vector<HumanoidPart>& HumanoidParts();
inline constexpr Color kSkinTone{0.87f, 0.68f, 0.55f, 1};

}  // namespace engine
