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

struct Wave {
    std::unique_ptr<engine::Engine> e;

    explicit Wave(int count) {
        testsupport::RegisterAllTypes();
        e = std::make_unique<engine::Engine>(engine::EngineOptions{.contentDir = QM_CONTENT_DIR, .seed = 3});
        e->AddSubsystem<engine::PhysicsSystem>(*e);
        engine::NavigationOptions nav;
        nav.crowd.maxAgents = 256;  // the default crowd holds 128
        e->AddSubsystem<engine::NavigationSystem>(*e, nav);
        e->AddSubsystem<engine::AnimationSystem>(*e);
        e->AddSubsystem<engine::AudioSystem>(*e);
        e->AddSubsystem<engine::DeviceServices>(*e);

        GameObject* floor = e->CreateObject("Floor");
        floor->transform().localPosition = Vec3(0, -0.5f, 0);
        floor->AddComponent<engine::NavMeshBox>()->size = Vec3(160, 1, 160);
        floor->AddComponent<engine::BoxCollider>()->size = Vec3(160, 1, 160);

        GameObject* player = e->CreateObject("Player");
        player->tag = "Player";
        player->layer = e->NameToLayer("Character");
        player->transform().localPosition = Vec3(0, 0, -5);
        auto* pc = player->AddComponent<engine::BoxCollider>();
        pc->size = Vec3(0.8f, 1.8f, 0.8f);
        pc->center = Vec3(0, 0.9f, 0);
        auto* health = player->AddComponent<kit::CharacterHealth>();
        health->Health = health->MaxHealth = 1e9f;

        GameObject* root = e->CreateObject("Wave");
        root->SetActive(false);
        const int perRow = 20;
        for (int i = 0; i < count; ++i) {
            float x = static_cast<float>(i % perRow - perRow / 2) * 3.0f;
            float z = 8.0f + static_cast<float>(i / perRow) * 4.0f;
            bool melee = i % 3 == 2;
            auto def = std::make_shared<engine::ObjectDef>();
            def->file = "bench";
            def->json = engine::Json::object();
            def->json["prefab"] = melee ? "prefabs/enemies/melee.json" : "prefabs/enemies/rifle.json";
            def->json["position"] = engine::Json::array({x, 0.0f, z});
            def->json["rotation"] = engine::Json::array({0.0f, 180.0f, 0.0f});
            GameObject* go = e->Instantiate(def, &root->transform());
            GameObject* cover = e->CreateObject("Cover");
            cover->transform().localPosition = Vec3(x, 0, z - 2);
            cover->transform().SetEulerAngles(Vec3(0, 180, 0));
            if (melee) {
                auto* m = go->GetComponent<game::MeleeEnemyAI>();
                m->isAlerted = true;
                GameObject* near = e->CreateObject("Near");
                near->transform().localPosition = Vec3(x * 0.2f, 0, -3.5f);
                m->pathPoints = {cover, near};
            } else {
                auto* r = go->GetComponent<game::EnemyAI>();
                r->pathPoints = {cover};
                r->coverPoint = cover;
            }
        }
        root->SetActive(true);
        for (int i = 0; i < 60 * 4; ++i) e->Tick(1.0 / 60);
    }
};

void BM_EnemyWaveFrame(benchmark::State& state) {
    Wave wave(static_cast<int>(state.range(0)));
    for (auto _ : state) wave.e->Tick(1.0 / 60);
    state.counters["enemies"] = static_cast<double>(state.range(0));
    state.counters["us_per_enemy"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnemyWaveFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
