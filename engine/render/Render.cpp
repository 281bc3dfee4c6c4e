/*
 * Holds the behaviour of the render components and works out, without a GPU, what a renderer needs
 * each frame: the active camera and light, the nearest point lights, view and projection matrices,
 * and a flat list of primitives to draw. Humanoids are split into parts posed by an Animator's
 * skeleton or the rest skeleton. Particle effects join the ParticleSystem when enabled and leave
 * it when disabled; its Update steps them, and emission itself happens in that step, not in Play.
 */
#include "engine/render/Render.h"

#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Shared by all cameras in the process. It is raised before use, so 0 means never enabled.
std::uint64_t gEnableCounter = 0;

// Scales first, then moves, so `t` is not multiplied by `s`.
Mat4 Trs(const Vec3& t, const Vec3& s) { return glm::scale(glm::translate(Mat4(1), t), s); }
}  // namespace

// ---- reflection ----

void Describe(TypeBuilder<MeshRenderer>& b) {
    b.Field("primitive", &MeshRenderer::primitive);
    b.Field("color", &MeshRenderer::color);
    b.Field("texture", &MeshRenderer::texture);
    b.Field("size", &MeshRenderer::size);
    b.Field("offset", &MeshRenderer::offset);
    b.Field("castShadows", &MeshRenderer::castShadows);
    b.Field("textureTile", &MeshRenderer::textureTile);
    b.Field("emission", &MeshRenderer::emission);
    b.Op("SetColor", &MeshRenderer::SetColor);
    b.Op("SetTexture", &MeshRenderer::SetTexture);
}

void Describe(TypeBuilder<Camera>& b) {
    b.Field("fieldOfView", &Camera::fieldOfView);
    b.Field("nearClipPlane", &Camera::nearClipPlane);
    b.Field("farClipPlane", &Camera::farClipPlane);
    b.Field("clearFlags", &Camera::clearFlags);
    b.Field("backgroundColor", &Camera::backgroundColor);
    b.Field("depth", &Camera::depth);
    b.Field("fogStart", &Camera::fogStart);
    b.Field("fogEnd", &Camera::fogEnd);
    b.Op("SetFieldOfView", &Camera::SetFieldOfView);
}

void Describe(TypeBuilder<Light>& b) {
    b.Field("direction", &Light::direction);
    b.Field("color", &Light::color);
    b.Field("intensity", &Light::intensity);
    b.Field("ambient", &Light::ambient);
    b.Field("shadowStrength", &Light::shadowStrength);
}

void Describe(TypeBuilder<PointLight>& b) {
    b.Field("color", &PointLight::color);
    b.Field("intensity", &PointLight::intensity);
    b.Field("range", &PointLight::range);
    b.Field("duration", &PointLight::duration);
}

// Enabling again restarts the flash from this moment.
void PointLight::OnEnable() { enabledAt_ = engine().time().time; }

bool PointLight::IsLit() const {
    if (!enabled() || intensity <= 0 || range <= 0) return false;
    // Enabled at 10 s with a duration of 0.5, it shines until just before 10.5 s.
    return duration <= 0 || engine().time().time - enabledAt_ < duration;
}

std::vector<const PointLight*> FindPointLights(const Engine& engine, const Vec3& from, std::size_t max) {
    std::vector<std::pair<float, const PointLight*>> found;
    for (PointLight* l : engine.FindObjectsOfType<PointLight>())
        if (l->IsLit()) {
            Vec3 d = l->transform().position() - from;
            // Squared distance gives the same order as distance and spares the square root.
            found.push_back({glm::dot(d, d), l});
        }
    // Compares distances only; lights equally far away come in no particular order, which matters
    // when `max` cuts between them.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<const PointLight*> out;
    for (std::size_t i = 0; i < found.size() && i < max; ++i) out.push_back(found[i].second);
    return out;
}

// Only settings and the three playback calls are exposed; the emission state stays private to the
// effect and changes through those calls or Simulate.
void Describe(TypeBuilder<ParticleEffect>& b) {
    b.Field("color", &ParticleEffect::color);
    b.Field("endColor", &ParticleEffect::endColor);
    b.Field("count", &ParticleEffect::count);
    b.Field("rate", &ParticleEffect::rate);
    b.Field("duration", &ParticleEffect::duration);
    b.Field("loop", &ParticleEffect::loop);
    b.Field("speed", &ParticleEffect::speed);
    b.Field("speedJitter", &ParticleEffect::speedJitter);
    b.Field("spread", &ParticleEffect::spread);
    b.Field("lifetime", &ParticleEffect::lifetime);
    b.Field("startSize", &ParticleEffect::startSize);
    b.Field("endSize", &ParticleEffect::endSize);
    b.Field("gravity", &ParticleEffect::gravity);
    b.Field("playOnAwake", &ParticleEffect::playOnAwake);
    b.Field("maxParticles", &ParticleEffect::maxParticles);
    b.Op("Play", &ParticleEffect::Play);
    b.Op("Stop", &ParticleEffect::Stop);
    b.Op("Clear", &ParticleEffect::Clear);
}

// Declared by hand, as Environment.h does not declare it; the signature and namespace must match
// the definition or linking fails.
void RegisterEnvironmentType();  // Environment.cpp

void RegisterRenderTypes() {
    RegisterComponent<MeshRenderer>("MeshRenderer");
    RegisterComponent<Camera>("Camera");
    RegisterComponent<Light>("Light");
    RegisterComponent<PointLight>("PointLight");
    RegisterComponent<ParticleEffect>("ParticleEffect");
    RegisterEnvironmentType();
}

ParticleSystem& AddRenderSubsystems(Engine& engine) {
    // A second call ends here, so effects are gathered only once; later ones add themselves in
    // OnEnable.
    if (auto* existing = engine.Get<ParticleSystem>()) return *existing;
    ParticleSystem& system = engine.AddSubsystem<ParticleSystem>(engine);
    // Effects enabled before the subsystem existed (a scene loaded first) join it now.
    for (ParticleEffect* e : engine.FindObjectsOfType<ParticleEffect>())
        if (e->enabled()) system.Add(*e);
    return system;
}

// ---- camera and light ----

void Camera::OnEnable() { enableOrder_ = ++gEnableCounter; }

Vec3 Light::WorldDirection() const {
    // A set `direction` wins over the object's pose. The length is checked again below, because
    // the forward axis takes the same path to normalisation.
    Vec3 d = glm::length(direction) > 1e-6f ? direction : transform().forward();
    float len = glm::length(d);
    return len > 1e-6f ? d / len : Vec3(0, -1, 0);
}

Camera* FindActiveCamera(const Engine& engine) {
    Camera* best = nullptr;
    for (Camera* c : engine.FindObjectsOfType<Camera>()) {
        if (!c->enabled()) continue;
        // Depth decides first: a camera at depth 1 beats one at depth 0 that was enabled later.
        if (!best || c->depth > best->depth ||
            (c->depth == best->depth && c->enableOrder() > best->enableOrder()))
            best = c;
    }
    return best;
}

Light* FindActiveLight(const Engine& engine) {
    for (Light* l : engine.FindObjectsOfType<Light>())
        if (l->enabled()) return l;
    return nullptr;
}

Mat4 CameraViewMatrix(const Transform& camera) {
    // Built from position and rotation alone, so a scaled camera object does not distort the view.
    // After the inverse, a point 5 m ahead lies at z = +5, and the flip makes it -5. That flip is
    // a mirroring, so it also reverses the winding of triangles between world and eye space.
    Mat4 world = glm::translate(Mat4(1), camera.position()) * glm::mat4_cast(camera.rotation());
    // The engine's eye looks down +z; OpenGL's down -z.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 CameraProjectionMatrix(const Camera& camera, float aspect) {
    float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    float nearPlane = std::max(camera.nearClipPlane, 1e-4f);
    // Keeps far beyond near, since the projection divides by their difference: near 0.1 allows no
    // far below 0.101.
    float farPlane = std::max(camera.farClipPlane, nearPlane * 1.01f);
    return glm::perspective(glm::radians(fov), std::max(aspect, 1e-4f), nearPlane, farPlane);
}

ScreenPoint WorldToScreen(const Camera& camera, Vec2 screenSize, const Vec3& world) {
    Mat4 view = CameraViewMatrix(camera.transform());
    Vec4 eye = view * Vec4(world, 1);
    Vec4 clip = CameraProjectionMatrix(camera, screenSize.x / std::max(screenSize.y, 1.0f)) * eye;
    ScreenPoint p;
    // The eye looks down -z, so negating z gives a positive depth in front.
    p.depth = -eye.z;
    float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    Vec2 ndc(clip.x / w, clip.y / w);
    // Maps -1..1 to pixels and turns y over: the middle of a 1920 by 1080 screen is (960, 540),
    // and ndc y = 1 is the top row, 0.
    p.position = Vec2((ndc.x + 1) * 0.5f * screenSize.x, (1 - ndc.y) * 0.5f * screenSize.y);
    return p;
}

// ---- draw items ----

const std::vector<HumanoidPart>& HumanoidParts() {
    // Built on the first call and kept, so the returned reference stays valid while the program
    // runs.
    static const std::vector<HumanoidPart> parts = [] {
        using P = PrimitiveType;
        using B = HumanBone;
        std::vector<HumanoidPart> v;
        auto add = [&](P p, B bone, Vec3 at, Vec3 scale, bool skin) { v.push_back({p, bone, Trs(at, scale), skin}); };
        for (bool left : {true, false}) {
            auto side = [&](B l, B r) { return left ? l : r; };
            // A unit capsule is 2 tall, so a y scale of 0.26 makes it 0.52 long. Centred 0.21
            // below the joint, it reaches from 0.05 above to 0.47 below and overlaps its
            // neighbours. Boxes and spheres are 1 tall, so their scale is their size.
            add(P::Capsule, side(B::LeftUpperLeg, B::RightUpperLeg), {0, -0.21f, 0}, {0.18f, 0.26f, 0.18f}, false);
            add(P::Capsule, side(B::LeftLowerLeg, B::RightLowerLeg), {0, -0.2f, 0}, {0.15f, 0.24f, 0.15f}, false);
            add(P::Box, side(B::LeftFoot, B::RightFoot), {0, -0.04f, 0.05f}, {0.14f, 0.08f, 0.26f}, false);
            add(P::Capsule, side(B::LeftUpperArm, B::RightUpperArm), {0, -0.15f, 0}, {0.13f, 0.19f, 0.13f}, false);
            add(P::Capsule, side(B::LeftLowerArm, B::RightLowerArm), {0, -0.14f, 0}, {0.11f, 0.17f, 0.11f}, false);
            add(P::Sphere, side(B::LeftHand, B::RightHand), {0, -0.04f, 0}, {0.11f, 0.11f, 0.11f}, true);
        }
        add(P::Box, B::Hips, {0, -0.03f, 0}, {0.38f, 0.2f, 0.22f}, false);
        add(P::Box, B::Spine, {0, 0.06f, 0}, {0.4f, 0.16f, 0.22f}, false);      // belly
        add(P::Box, B::Chest, {0, 0.12f, 0}, {0.46f, 0.34f, 0.26f}, false);     // chest
        add(P::Cylinder, B::Neck, {0, 0.04f, 0}, {0.1f, 0.06f, 0.1f}, true);
        add(P::Sphere, B::Head, {0, 0.03f, 0.01f}, {0.24f, 0.27f, 0.25f}, true);
        return v;
    }();
    return parts;
}

std::vector<DrawItem> CollectDrawItems(const Engine& engine) {
    std::vector<DrawItem> items;
    for (MeshRenderer* r : engine.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled()) continue;
        Mat4 base = r->transform().localToWorld() * Trs(r->offset, r->size);
        if (r->primitive != PrimitiveType::Humanoid) {
            items.push_back({r->primitive, base, r->color, r->texture, r->castShadows, r->textureTile, r->emission, r});
            continue;
        }
        // The figure stands in the space of the Animator's object, which may be an ancestor.
        const HumanoidSkeleton* skeleton = &RestSkeleton();
        if (const Animator* animator = r->gameObject().GetComponentInParent<Animator>()) {
            // An Animator without a skeleton leaves both the rest pose and the renderer's own
            // space in place.
            if (const HumanoidSkeleton* posed = animator->skeleton()) {
                skeleton = posed;
                if (&animator->gameObject() != &r->gameObject())
                    base = animator->transform().localToWorld() * Trs(r->offset, r->size);
            }
        }
        for (const HumanoidPart& part : HumanoidParts()) {
            // Skin ignores the body colour but keeps its alpha, so a figure fades as a whole.
            Color c = part.skin ? Color{kSkinTone.r, kSkinTone.g, kSkinTone.b, r->color.a} : r->color;
            // Read from right to left: the part in its bone's space, the bone in the figure's
            // space, the figure in the world. Tiling and emission are passed as 0, so those two
            // settings of the renderer do not reach a Humanoid.
            items.push_back({part.primitive, base * (*skeleton)[part.bone] * part.local, c,
                             part.skin ? std::string() : r->texture, r->castShadows, 0, 0, r});
        }
    }
    return items;
}

// ---- particles ----

void ParticleEffect::OnEnable() {
    // Without a ParticleSystem the effect still starts; AddRenderSubsystems takes it in later.
    if (auto* system = engine().Get<ParticleSystem>()) system->Add(*this);
    if (playOnAwake) Play();
}

void ParticleEffect::OnDisable() {
    // Drops the particles as well, so a disabled effect does not come back with old ones.
    Clear();
    if (auto* system = engine().Get<ParticleSystem>()) system->Remove(*this);
}

// Only marks the burst; the next Simulate emits it, where the random generator is at hand. Playing
// again restarts the clock and leaves live particles alone.
void ParticleEffect::Play() {
    emitting_ = true;
    burstPending_ = true;
    emitTime_ = 0;
    emitCarry_ = 0;
}

void ParticleEffect::Stop() {
    emitting_ = false;
    burstPending_ = false;
}

void ParticleEffect::Clear() {
    Stop();
    particles_.clear();
}

void ParticleEffect::Emit(int n, Random& random) {
    const Vec3 origin = transform().position();
    const Quat rot = transform().rotation();
    // The cone's edge as a cosine: 180 degrees gives -1, the whole sphere, and 90 gives 0, a half
    // sphere.
    const float cosMax = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    // With 495 of 500 alive, a burst of 20 emits 5 and the rest are lost. The lower bound covers a
    // limit reduced below the number already alive.
    const int room = std::max(0, maxParticles - static_cast<int>(particles_.size()));
    n = std::min(n, room);
    for (int i = 0; i < n; ++i) {
        // Uniform over the spherical cap around local +z.
        float cosT = 1 - random.Value() * (1 - cosMax);
        // Rounding can push the difference slightly below zero, and its square root would then be
        // NaN.
        float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
        float phi = random.Value() * 6.2831853f;
        Vec3 local(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
        // Speed 4 with jitter 0.4 gives 2.4 to 5.6.
        float s = speed * (1 + speedJitter * (random.Value() * 2 - 1));
        Particle p;
        p.position = origin;
        p.velocity = rot * local * s;
        // The floor keeps Simulate from dividing age by zero.
        p.lifetime = std::max(0.01f, lifetime * (0.75f + 0.5f * random.Value()));
        p.size = startSize;
        particles_.push_back(p);
    }
}

void ParticleEffect::Simulate(float dt, Random& random) {
    if (dt < 0) dt = 0;
    if (emitting_) {
        if (burstPending_) {
            Emit(count, random);
            burstPending_ = false;
        }
        // Counted after the burst, so even a duration of 0 gives one burst before emission ends
        // below.
        emitTime_ += dt;
        if (rate > 0) {
            // Carries the fraction over to later frames, or a low rate would never emit: at 30 per
            // second and 0.02 s steps it holds 0.6, then 1.2, which emits one and keeps 0.2.
            emitCarry_ += rate * dt;
            int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            Emit(n, random);
        }
        if (!loop && emitTime_ >= duration) emitting_ = false;
    }
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so this step's gravity already counts in the move.
        // Particles emitted above take part with the full dt.
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        float k = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        p.size = startSize + (endSize - startSize) * k;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::Add(ParticleEffect& effect) {
    // A slot of 0 or more means already listed, so adding twice does not step the effect twice a
    // frame.
    if (effect.systemSlot_ >= 0) return;
    effect.systemSlot_ = static_cast<int>(effects_.size());
    effects_.push_back(&effect);
}

void ParticleSystem::Remove(ParticleEffect& effect) {
    if (effect.systemSlot_ < 0) return;
    // Leaves a null instead of erasing, so the slots stored in the other effects stay right.
    effects_[static_cast<std::size_t>(effect.systemSlot_)] = nullptr;
    effect.systemSlot_ = -1;
    ++gaps_;
}

void ParticleSystem::ComponentDestroyed(Component& component) {
    // The list holds plain pointers, so a destroyed effect must leave it. If OnDisable removed it
    // already, the slot is -1 and Remove does nothing.
    if (auto* effect = dynamic_cast<ParticleEffect*>(&component)) Remove(*effect);
}

void ParticleSystem::CloseGaps() {
    std::erase(effects_, nullptr);
    // Erasing keeps the order but shifts what follows a gap: with slot 1 gone, the effect in slot
    // 2 moves to 1 and must learn its new place.
    for (std::size_t i = 0; i < effects_.size(); ++i) effects_[i]->systemSlot_ = static_cast<int>(i);
    gaps_ = 0;
}

void ParticleSystem::Update() {
    // Has to come before the loop, which follows each pointer without a null check.
    if (gaps_ > 0) CloseGaps();
    const float dt = static_cast<float>(engine_.time().deltaTime);
    for (ParticleEffect* e : effects_)
        if (!e->IsDestroyed()) e->Simulate(dt, random_);
}

std::size_t ParticleSystem::liveParticleCount() const {
    std::size_t n = 0;
    for (ParticleEffect* e : effects_)
        if (e) n += e->particles().size();
    return n;
}

}  // namespace engine
