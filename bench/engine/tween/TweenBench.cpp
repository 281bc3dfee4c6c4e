// Frame cost of the tween system with many live tweens (the coin fly-out makes a few dozen).
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/tween/Tween.h"

namespace {

void BM_TweensPerFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e(engine::EngineOptions{});
    e.AddSubsystem<engine::TweenSystem>(e);
    std::vector<engine::GameObject*> objects;
    for (int i = 0; i < state.range(0); ++i) objects.push_back(e.CreateObject("Coin"));
    for (auto* go : objects) {
        engine::Tween::Scale(go, engine::Vec3(2), 1).SetEase(engine::Ease::BackOut).SetLoops(-1, engine::LoopType::Yoyo);
        engine::Tween::Move(go, engine::Vec3(5, 0, 0), 1).SetEase(engine::Ease::QuadInOut).SetLoops(-1);
    }
    for (auto _ : state) e.Tick(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_TweensPerFrame)->Arg(50)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
