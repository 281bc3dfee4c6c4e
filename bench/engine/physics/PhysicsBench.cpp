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
        }
    }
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
        world.addRigidBody(bodies.back().get());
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

void BM_Step_Wrapper(benchmark::State& state) {
    WrappedScene scene;
    for (auto _ : state) scene.world.Step(kDt);
}
BENCHMARK(BM_Step_Wrapper)->Iterations(kStepIterations)->Unit(benchmark::kMicrosecond);

// The layer the game uses: the same scene as collider and body components, stepped by the
// engine's frame (one fixed step per frame), so the transform sync is in the figure.
struct ComponentScene {
    engine::Engine e{engine::EngineOptions{.fixedDeltaTime = kDt}};
    ComponentScene() {
        engine::RegisterPhysicsTypes();
        e.AddSubsystem<engine::PhysicsSystem>(e);
        const SceneData& d = Data();
        engine::GameObject* floor = e.CreateObject("Floor");
        floor->transform().SetLocalPosition({0, -0.5f, 0});
        floor->AddComponent<engine::BoxCollider>()->size = {60, 1, 40};
        for (const Vec3& p : d.boxes) {
            engine::GameObject* box = e.CreateObject("Box");
            box->transform().SetLocalPosition(p);
            box->AddComponent<engine::BoxCollider>()->size = {1, 2, 1};
        }
        for (const Vec3& p : d.capsules) {
            engine::GameObject* body = e.CreateObject("Capsule");
            body->layer = 1;
            body->transform().SetLocalPosition(p);
            auto* cap = body->AddComponent<engine::CapsuleCollider>();
            cap->radius = 0.3f;
            cap->height = 1.8f;
            body->AddComponent<engine::Rigidbody>();
        }
    }
};

void BM_Step_Components(benchmark::State& state) {
    ComponentScene scene;
    for (auto _ : state) scene.e.Tick(kDt);
}
BENCHMARK(BM_Step_Components)->Iterations(kStepIterations)->Unit(benchmark::kMicrosecond);

void BM_Step_RawBullet(benchmark::State& state) {
    RawScene scene;
    for (auto _ : state) scene.world.stepSimulation(kDt, 0);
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

}  // namespace

BENCHMARK_MAIN();
