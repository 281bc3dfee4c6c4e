// Per-frame cost of what the renderer asks of a level scene that holds every level of the
// campaign, each root dressed with its environment and scenery, one of them shown.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Environment.h"

namespace {

struct LevelScene {
    engine::Engine e{engine::EngineOptions{}};
    engine::Camera* camera = nullptr;

    LevelScene(int levels, int sceneryPerLevel) {
        engine::Log::SetConsole(false);
        engine::RegisterRenderTypes();
        camera = e.CreateObject("Camera")->AddComponent<engine::Camera>();
        for (int l = 0; l < levels; ++l) {
            engine::GameObject* root = e.CreateObject("Level" + std::to_string(l + 1));
            root->AddComponent<engine::Environment>();
            for (int k = 0; k < sceneryPerLevel; ++k) {
                engine::GameObject* piece = e.CreateObject("Backdrop");
                piece->transform().SetParent(&root->transform());
                piece->AddComponent<engine::MeshRenderer>()->textureTile = 2;
            }
            root->SetActive(l == levels / 2);
        }
    }
};

void BM_ResolveSceneLook(benchmark::State& state) {
    LevelScene scene(static_cast<int>(state.range(0)), 100);
    for (auto _ : state) benchmark::DoNotOptimize(engine::ResolveSceneLook(scene.e, scene.camera));
}
BENCHMARK(BM_ResolveSceneLook)->Arg(1)->Arg(48)->Unit(benchmark::kMicrosecond);

void BM_CollectDrawItems(benchmark::State& state) {
    LevelScene scene(static_cast<int>(state.range(0)), 100);
    for (auto _ : state) benchmark::DoNotOptimize(engine::CollectDrawItems(scene.e));
}
BENCHMARK(BM_CollectDrawItems)->Arg(1)->Arg(48)->Unit(benchmark::kMicrosecond);

// A pool's worth of effects ending in one frame (as when a level's effects all stop), then
// spawned again: the cost per effect should not grow with their number.
void BM_ParticleEffectsEndTogether(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::RegisterRenderTypes();
    engine::Engine e{engine::EngineOptions{}};
    engine::AddRenderSubsystems(e);
    std::vector<engine::GameObject*> effects;
    for (int i = 0; i < state.range(0); ++i) {
        engine::GameObject* go = e.CreateObject("Fx");
        auto* fx = go->AddComponent<engine::ParticleEffect>();
        fx->count = 0;
        effects.push_back(go);
    }
    auto* system = e.Get<engine::ParticleSystem>();
    for (auto _ : state) {
        for (engine::GameObject* go : effects) go->SetActive(false);
        for (engine::GameObject* go : effects) go->SetActive(true);
        system->Update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParticleEffectsEndTogether)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
