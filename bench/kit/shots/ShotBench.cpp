// One player shot end to end: the fire ray and hit record, and with a bullet its flight to
// arrival and delivery; also the bare fire ray with immediate delivery. The scene is a player,
// a target 20 m away and 200 static boxes around them, so the rays test against a level-sized
// world. No game provides the kit's ports here, so every port call takes its empty answer.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "kit/BaseGun.h"
#include "kit/CharacterMotor.h"
#include "kit/Kit.h"
#include "kit/Projectile.h"

namespace {

constexpr double kFrame = 1.0 / 60;

class Counter : public engine::Component, public engine::Receiver<kit::Hit> {
public:
    int hits = 0;
    void Receive(const kit::Hit&) override { ++hits; }
};

struct Range {
    engine::Engine e{{.contentDir = QM_CONTENT_DIR}};
    kit::BaseGun* gun = nullptr;
    Counter* counter = nullptr;
    engine::Vec3 aimPoint{0, 1.5f, 20};

    explicit Range(bool withBullet) {
        engine::Log::SetConsole(false);
        kit::RegisterKitTypes();
        engine::RegisterRenderTypes();
        e.AddSubsystem<engine::PhysicsSystem>(e);
        for (int i = 0; i < 200; ++i) {
            auto* box = e.CreateObject("Crate");
            box->transform().SetPosition({static_cast<float>(i % 20) * 3 - 30, 0.5f, static_cast<float>(i / 20) * 3 + 25});
            box->AddComponent<engine::BoxCollider>();
        }
        auto* player = e.CreateObject("Player");
        player->AddComponent<engine::CapsuleCollider>();
        auto* motor = player->AddComponent<kit::CharacterMotor>();
        auto* gunObject = e.CreateObject("Pistol", &player->transform());
        gunObject->transform().SetPosition({0, 1.5f, 0.5f});
        gun = gunObject->AddComponent<kit::BaseGun>();
        gun->Character = motor;
        gun->muzzleEffect.clear();
        if (withBullet) {
            std::string error;
            gun->Bullet.path = "prefabs/effects/bullet_pistol.json";
            gun->Bullet.def = e.LoadPrefab(gun->Bullet.path, &error);
        }
        auto* target = e.CreateObject("Enemy");
        target->transform().SetPosition(aimPoint);
        target->AddComponent<engine::BoxCollider>();
        counter = target->AddComponent<Counter>();
        e.Tick(kFrame);
    }
};

void BM_ShotWithBulletToArrival(benchmark::State& state) {
    Range range(true);
    int frames = 0;
    for (auto _ : state) {
        const int before = range.counter->hits;
        auto result = range.gun->FireAt(range.aimPoint);
        engine::Ref<engine::GameObject> bullet = result.bullet;
        while (bullet) {
            range.e.Tick(kFrame);
            ++frames;
        }
        if (range.counter->hits != before + 1) state.SkipWithError("the bullet did not deliver its hit");
    }
    state.counters["frames/shot"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShotWithBulletToArrival)->Unit(benchmark::kMicrosecond);

void BM_FireRayImmediateDelivery(benchmark::State& state) {
    Range range(false);
    for (auto _ : state) benchmark::DoNotOptimize(range.gun->FireAt(range.aimPoint));
    if (range.counter->hits != static_cast<int>(state.iterations())) state.SkipWithError("missed hits");
}
BENCHMARK(BM_FireRayImmediateDelivery)->Unit(benchmark::kMicrosecond);

// The cost of the flight alone, per frame, with a bullet in the air.
void BM_BulletFlightFrame(benchmark::State& state) {
    Range range(true);
    engine::Ref<engine::GameObject> bullet;
    for (auto _ : state) {
        if (!bullet) {
            state.PauseTiming();
            bullet = range.gun->FireAt(range.aimPoint).bullet;
            state.ResumeTiming();
        }
        range.e.Tick(kFrame);
    }
}
BENCHMARK(BM_BulletFlightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
