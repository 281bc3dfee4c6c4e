// The physics wrapper side by side with the library's own calls on the same scene: 200 static
// boxes on a grid and 50 dynamic capsules dropped onto them. Each pair of benchmarks runs the
// same number of iterations, so both simulations go through identical states and the wrapper's
// overhead reads as the ratio of the two times.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using engine::Vec3;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kStepIterations = 2000;
constexpr int kRayCount = 1000;

struct SceneData {
    std::vector<Vec3> boxes;     // centres; half extents 0.5 × 1 × 0.5
    std::vector<Vec3> capsules;  // centres; radius 0.3, height 1.8
    std::vector<Vec3> rayOrigins;
    std::vector<Vec3> rayDirections;
};

const SceneData& Data() {
    static const SceneData data = [] {
        SceneData d;
        for (int i = 0; i < 200; ++i)
            d.boxes.push_back({static_cast<float>(i % 20) * 2.0f - 19.0f, 1.0f,
                               static_cast<float>(i / 20) * 2.0f - 9.0f});
        for (int i = 0; i < 50; ++i)
            d.capsules.push_back({static_cast<float>(i % 10) * 3.7f - 17.0f, 4.0f + static_cast<float>(i / 10),
                                  static_cast<float>(i / 10) * 3.1f - 7.0f});
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> x(-22, 22), y(0.2f, 3.0f), z(-12, 12), a(-1, 1);
        for (int i = 0; i < kRayCount; ++i) {
            d.rayOrigins.push_back({x(rng), y(rng), z(rng)});
            Vec3 dir{a(rng), a(rng) * 0.2f, a(rng)};
            d.rayDirections.push_back(glm::length(dir) > 1e-3f ? glm::normalize(dir) : Vec3(1, 0, 0));
        }
        return d;
    }();
    return data;
}

// --- Through the wrapper ----------------------------------------------------------------------

struct WrappedScene {
    engine::PhysicsWorld world;
    WrappedScene() {
        const SceneData& d = Data();
        engine::ColliderDef floor;
        floor.shape = engine::ShapeDef::Box({30, 0.5f, 20});
        floor.pose.position = {0, -0.5f, 0};
        world.CreateCollider(floor);
        for (const Vec3& p : d.boxes) {
            engine::ColliderDef def;
            def.shape = engine::ShapeDef::Box({0.5f, 1.0f, 0.5f});
            def.pose.position = p;
            world.CreateCollider(def);
        }
        for (const Vec3& p : d.capsules) {
            engine::ColliderDef def;
            def.shape = engine::ShapeDef::Capsule(0.3f, 1.8f);
            def.pose.position = p;
            def.layer = 1;
            engine::ColliderHandle h = world.CreateCollider(def);
            world.AttachBody(h, engine::RigidbodyDef{});
            bodies.push_back(h);
        }
    }
    std::vector<engine::ColliderHandle> bodies;
};

// --- Straight on the library --------------------------------------------------------------------

struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(30, 0.5f, 20)};
    btBoxShape boxShape{btVector3(0.5f, 1.0f, 0.5f)};
    btCapsuleShape capsuleShape{0.3f, 1.2f};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    void Add(btCollisionShape* shape, const Vec3& at, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = bodies.back().get();
        // The wrapper's body defaults: a little angular drag, and statics asleep so the step
        // leaves their bounds alone (they move only when told to).
        if (mass > 0) body->setDamping(0, 0.05f);
        else body->forceActivationState(ISLAND_SLEEPING);
        world.addRigidBody(body);
    }

    RawScene() {
        world.setGravity(btVector3(0, -9.81f, 0));
        // The wrapper refreshes static bounds only when they move; match it.
        world.setForceUpdateAllAabbs(false);
        const SceneData& d = Data();
        Add(&floorShape, {0, -0.5f, 0}, 0);
        for (const Vec3& p : d.boxes) Add(&boxShape, p, 0);
        for (const Vec3& p : d.capsules) Add(&capsuleShape, p, 1);
    }
    ~RawScene() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
};

// The bodies' heights summed after the run: equal figures say the benchmarks of a pair
// simulated the same thing, so their times compare.
void ReportHeights(benchmark::State& state, double sum) { state.counters["sum of heights"] = sum; }

void BM_Step_Wrapper(benchmark::State& state) {
    WrappedScene scene;
    for (auto _ : state) scene.world.Step(kDt);
    double sum = 0;
    for (engine::ColliderHandle h : scene.bodies) sum += scene.world.GetPose(h)->position.y;
    ReportHeights(state, sum);
}
BENCHMARK(BM_Step_Wrapper)->Iterations(kStepIterations)->Unit(benchmark::kMicrosecond);

// The layer the game uses: the same scene as collider and body components, stepped by the
// engine's frame (one fixed step per frame), so the transform sync is in the figure.
// Objects are filled in while inactive: a collider joins the world when it is enabled, with
// the sizes it has then (as scene loading does it).
struct ComponentScene {
    engine::Engine e{engine::EngineOptions{.fixedDeltaTime = kDt}};
    ComponentScene() {
        engine::RegisterPhysicsTypes();
        e.AddSubsystem<engine::PhysicsSystem>(e);
        const SceneData& d = Data();
        auto make = [this](const char* name, const Vec3& at) {
            engine::GameObject* go = e.CreateObject(name);
            go->SetActive(false);
            go->transform().SetLocalPosition(at);
            return go;
        };
        std::vector<engine::GameObject*> made;
        engine::GameObject* floor = make("Floor", {0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->size = {60, 1, 40};
        made.push_back(floor);
        for (const Vec3& p : d.boxes) {
            engine::GameObject* box = make("Box", p);
            box->AddComponent<engine::BoxCollider>()->size = {1, 2, 1};
            made.push_back(box);
        }
        for (const Vec3& p : d.capsules) {
            engine::GameObject* body = make("Capsule", p);
            body->layer = 1;
            auto* cap = body->AddComponent<engine::CapsuleCollider>();
            cap->radius = 0.3f;
            cap->height = 1.8f;
            body->AddComponent<engine::Rigidbody>();
            made.push_back(body);
            bodies.push_back(body);
        }
        for (engine::GameObject* go : made) go->SetActive(true);
    }
    std::vector<engine::GameObject*> bodies;
};

void BM_Step_Components(benchmark::State& state) {
    ComponentScene scene;
    for (auto _ : state) scene.e.Tick(kDt);
    double sum = 0;
    for (engine::GameObject* go : scene.bodies) sum += go->transform().position().y;
    ReportHeights(state, sum);
}
BENCHMARK(BM_Step_Components)->Iterations(kStepIterations)->Unit(benchmark::kMicrosecond);

void BM_Step_RawBullet(benchmark::State& state) {
    RawScene scene;
    for (auto _ : state) scene.world.stepSimulation(kDt, 0);
    double sum = 0;
    for (const auto& b : scene.bodies)
        if (b->getInvMass() > 0) sum += b->getWorldTransform().getOrigin().y();
    ReportHeights(state, sum);
}
BENCHMARK(BM_Step_RawBullet)->Iterations(kStepIterations)->Unit(benchmark::kMicrosecond);

// Queries run on the scene as built (capsules above the boxes): the two worlds' simulations
// drift apart in detail, and a query comparison needs identical data.
void BM_1000Raycasts_Wrapper(benchmark::State& state) {
    WrappedScene scene;
    const SceneData& d = Data();
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            auto hit = scene.world.Raycast(d.rayOrigins[i], d.rayDirections[i], 50.0f);
            hits += hit.has_value();
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["hits/iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_1000Raycasts_Wrapper)->Unit(benchmark::kMicrosecond);

void BM_1000Raycasts_RawBullet(benchmark::State& state) {
    RawScene scene;
    const SceneData& d = Data();
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            const Vec3& o = d.rayOrigins[i];
            Vec3 e = o + d.rayDirections[i] * 50.0f;
            btVector3 from(o.x, o.y, o.z), to(e.x, e.y, e.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            // The wrapper's setting: the default ray test misses box edges by centimetres.
            cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            scene.world.rayTest(from, to, cb);
            hits += cb.hasHit();
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
    }
    state.counters["hits/iteration"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_1000Raycasts_RawBullet)->Unit(benchmark::kMicrosecond);

// Sphere overlaps of 1.5 m at the ray origins (the game's alert and blast checks).
void BM_1000Overlaps_Wrapper(benchmark::State& state) {
    WrappedScene scene;
    const SceneData& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            auto found = scene.world.OverlapSphere(d.rayOrigins[i], 1.5f);
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK(BM_1000Overlaps_Wrapper)->Unit(benchmark::kMicrosecond);

struct CountContacts final : btCollisionWorld::ContactResultCallback {
    int count = 0;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        ++count;
        return 0;
    }
};

void BM_1000Overlaps_RawBullet(benchmark::State& state) {
    RawScene scene;
    const SceneData& d = Data();
    btSphereShape sphere(1.5f);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            const Vec3& o = d.rayOrigins[i];
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(o.x, o.y, o.z)));
            CountContacts cb;
            scene.world.contactTest(&probe, cb);
            benchmark::DoNotOptimize(cb.count);
        }
    }
}
BENCHMARK(BM_1000Overlaps_RawBullet)->Unit(benchmark::kMicrosecond);

// Tearing a level down: N box colliders on their own objects, all destroyed in one frame.
// Each leaving collider used to be searched for and erased from the registration list, which
// made the frame quadratic in N; the figure per collider should stay flat as N grows.
void BM_TeardownColliders(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<engine::Engine>(engine::EngineOptions{.fixedDeltaTime = kDt});
        engine::RegisterPhysicsTypes();
        e->AddSubsystem<engine::PhysicsSystem>(*e);
        std::vector<engine::GameObject*> made;
        for (int i = 0; i < n; ++i) {
            engine::GameObject* go = e->CreateObject("Crate");
            go->transform().SetLocalPosition({static_cast<float>(i % 50) * 2.0f, 0.5f, static_cast<float>(i / 50) * 2.0f});
            go->AddComponent<engine::BoxCollider>();
            made.push_back(go);
        }
        e->Tick(kDt);
        state.ResumeTiming();
        for (engine::GameObject* go : made) e->Destroy(go);
        e->Tick(kDt);
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["per collider"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TeardownColliders)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
