// Frame cost of a wave of rifle and melee enemies fighting the player, headless: navigation,
// animation, physics (raycast shots, baton triggers), audio bookkeeping and the enemies' own
// steps, at 60 frames per second. Two rifles to every melee enemy, spread on a grid in front of
// the player; the first simulated seconds (the run to cover) are warm-up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "tests/support/Registration.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/device/Device.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "game/enemies/Enemies.h"
#include "kit/CharacterHealth.h"
#include "kit/Kit.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Owns the engine and builds the whole fight in its constructor, warm-up included, so a benchmark
// that makes a Wave before its loop times only the frames that follow.
struct Wave {
    std::unique_ptr<engine::Engine> e;

    /// `mixed` adds shotgun runners and rocket enemies: rifle, rifle, melee, shotgun, rocket.
    explicit Wave(int count, bool mixed = false) {
        testsupport::RegisterAllTypes();
        e = std::make_unique<engine::Engine>(engine::EngineOptions{.contentDir = QM_CONTENT_DIR, .seed = 3});
        e->AddSubsystem<engine::PhysicsSystem>(*e);
        // The largest runs have 200 enemies, more than the default crowd has room for.
        engine::NavigationOptions nav;
        nav.crowd.maxAgents = 256;  // the default crowd holds 128
        e->AddSubsystem<engine::NavigationSystem>(*e, nav);
        e->AddSubsystem<engine::AnimationSystem>(*e);
        e->AddSubsystem<engine::AudioSystem>(*e);
        e->AddSubsystem<engine::DeviceServices>(*e);

        // The box is 1 high and centred at y = -0.5, so its top lies at y = 0, the height at which
        // enemies and covers are placed.
        GameObject* floor = e->CreateObject("Floor");
        floor->transform().SetLocalPosition(Vec3(0, -0.5f, 0));
        floor->AddComponent<engine::NavMeshBox>()->size = Vec3(160, 1, 160);
        floor->AddComponent<engine::BoxCollider>()->size = Vec3(160, 1, 160);

        GameObject* player = e->CreateObject("Player");
        player->tag = "Player";
        player->layer = e->NameToLayer("Character");
        player->transform().SetLocalPosition(Vec3(0, 0, -5));
        auto* pc = player->AddComponent<engine::BoxCollider>();
        pc->size = Vec3(0.8f, 1.8f, 0.8f);
        // Half the height of 1.8, so the box stands on the player's origin instead of sinking
        // halfway into the floor.
        pc->center = Vec3(0, 0.9f, 0);
        auto* health = player->AddComponent<kit::CharacterHealth>();
        // Far more health than the wave can take away, so the fight goes on through all measured
        // frames.
        health->Health = health->MaxHealth = 1e9f;

        GameObject* root = e->CreateObject("Wave");
        // The enemies are built under an inactive root, so their path points and covers are filled
        // in before they all become active together below.
        root->SetActive(false);
        const int perRow = 20;
        for (int i = 0; i < count; ++i) {
            // Columns run from x = -30 to 27 in steps of 3, rows start at z = 8 and lie 4 apart.
            // Enemy 25 is in column 5 of row 1: x = (5 - 10) * 3 = -15, z = 12.
            float x = static_cast<float>(i % perRow - perRow / 2) * 3.0f;
            float z = 8.0f + static_cast<float>(i / perRow) * 4.0f;
            // The kind indexes the prefab list below. Unmixed waves repeat 0, 0, 2; mixed ones run
            // through 0 to 4, where 0 and 1 are both the rifle, so two of five carry one.
            const int kind = mixed ? i % 5 : (i % 3 == 2 ? 2 : 0);
            bool melee = kind == 2;
            auto def = std::make_shared<engine::ObjectDef>();
            def->file = "bench";
            def->json = engine::Json::object();
            const char* prefabs[] = {"prefabs/enemies/rifle.json", "prefabs/enemies/rifle.json", "prefabs/enemies/melee.json",
                                     "prefabs/enemies/shotgun_runner.json", "prefabs/enemies/rocket.json"};
            def->json["prefab"] = prefabs[kind];
            def->json["position"] = engine::Json::array({x, 0.0f, z});
            // Half a turn about y, toward the player at z = -5.
            def->json["rotation"] = engine::Json::array({0.0f, 180.0f, 0.0f});
            GameObject* go = e->Instantiate(def, &root->transform());
            GameObject* cover = e->CreateObject("Cover");
            // The cover stands 2 in front of its enemy, on the player's side.
            cover->transform().SetLocalPosition(Vec3(x, 0, z - 2));
            cover->transform().SetEulerAngles(Vec3(0, 180, 0));
            if (kind == 3) {
                go->GetComponent<game::ShotgunEnemyTwo>()->pathPoints = {cover};
            } else if (kind == 4) {
                // The rocket enemy gets two covers, 1.5 apart along x.
                auto* r = go->GetComponent<game::RocketLauncherEnemy>();
                GameObject* other = e->CreateObject("Cover2");
                other->transform().SetLocalPosition(Vec3(x + 1.5f, 0, z - 2));
                r->pathPoints = {cover};
                r->coverOne = cover;
                r->coverTwo = other;
            } else if (melee) {
                auto* m = go->GetComponent<game::MeleeEnemyAI>();
                m->isAlerted = true;
                GameObject* near = e->CreateObject("Near");
                // The second point lies 1.5 in front of the player. Scaling x by 0.2 draws the
                // columns together, from -30..27 to -6..5.4.
                near->transform().SetLocalPosition(Vec3(x * 0.2f, 0, -3.5f));
                m->pathPoints = {cover, near};
            } else {
                auto* r = go->GetComponent<game::EnemyAI>();
                r->pathPoints = {cover};
                r->coverPoint = cover;
            }
        }
        root->SetActive(true);
        // 240 ticks, four simulated seconds, run before anything is timed.
        for (int i = 0; i < 60 * 4; ++i) e->Tick(1.0 / 60);
    }
};

void BM_EnemyWaveFrame(benchmark::State& state) {
    Wave wave(static_cast<int>(state.range(0)));
    for (auto _ : state) wave.e->Tick(1.0 / 60);
    state.counters["enemies"] = static_cast<double>(state.range(0));
    // Enemy steps per second, inverted to the time one enemy takes in one frame: 1000 frames of 50
    // enemies in 0.5 s are 100,000 steps a second, which gives 10 microseconds.
    state.counters["us_per_enemy"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnemyWaveFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same with every kind: rifle, melee, shotgun runner and rocket enemies (their rockets fly).
void BM_MixedEnemyWaveFrame(benchmark::State& state) {
    Wave wave(static_cast<int>(state.range(0)), true);
    for (auto _ : state) wave.e->Tick(1.0 / 60);
    state.counters["enemies"] = static_cast<double>(state.range(0));
    state.counters["us_per_enemy"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixedEnemyWaveFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// One frame in which 20 rockets blast at once among a mixed wave of 50 (overlap queries, hits
// through the body parts, explosion particles).
void BM_TwentyBlastsFrame(benchmark::State& state) {
    Wave wave(50, true);
    std::string error;
    // Loaded once ahead of the loop; each iteration only makes instances of it.
    auto def = wave.e->LoadPrefab("prefabs/enemies/rocket_bullet.json", &error);
    engine::PrefabRef rocket{"prefabs/enemies/rocket_bullet.json", def};
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<game::RocketLauncherBullet*> rockets;
        for (int i = 0; i < 20; ++i) {
            // Twenty rockets in a line at height 1, from x = -30 to 27 and 3 apart, one metre
            // behind where the first row was placed.
            GameObject* go = wave.e->Instantiate(rocket, Vec3(static_cast<float>(i - 10) * 3.0f, 1, 9), engine::Quat(1, 0, 0, 0));
            rockets.push_back(go->GetComponent<game::RocketLauncherBullet>());
        }
        state.ResumeTiming();
        // Calling OnHit directly spares the flight and puts all twenty blasts into the one timed
        // frame.
        for (auto* r : rockets) r->OnHit(game::Hit{});
        wave.e->Tick(1.0 / 60);
        state.PauseTiming();
        // 1.5 simulated seconds pass untimed, so one iteration's blasts do not run into the next
        // measurement.
        for (int i = 0; i < 90; ++i) wave.e->Tick(1.0 / 60);  // blasts end, rockets go
        state.ResumeTiming();
    }
}
// The count is fixed because every timed frame brings 90 untimed ones: 20 iterations already cost
// 1800 extra ticks.
BENCHMARK(BM_TwentyBlastsFrame)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
