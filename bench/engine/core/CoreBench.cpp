// Frame cost of the engine core with 10,000 idle components, 10,000 updating components and
// 10,000 waiting sequences (one Tick at 60 fps each iteration).
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"

namespace {

constexpr int kCount = 10000;
// Tick gets this constant step instead of measured time, so the simulated time per iteration does
// not depend on how fast the machine runs the loop.
constexpr double kFrame = 1.0 / 60.0;

// Overrides nothing, so a frame over these shows what the engine spends on a component that has no
// work of its own.
class IdleComponent : public engine::Component {
public:
    int value = 0;
};

class UpdatingComponent : public engine::Component {
public:
    float accumulated = 0;
    void Update() override { accumulated += static_cast<float>(engine().time().deltaTime); }
};

class Waiter : public engine::Component {
public:
    // 1e9 seconds is over 30 years, or about 6e10 ticks of 1/60 s, so no wait ends while the
    // benchmark runs.
    engine::Task Wait() { co_await engine::WaitForSeconds(1e9); }
};

void BM_FrameEmpty(benchmark::State& state) {
    engine::Engine e;
    for (auto _ : state) e.Tick(kFrame);
}
BENCHMARK(BM_FrameEmpty);

void BM_FrameIdleComponents(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < kCount; ++i) e.CreateObject("idle")->AddComponent<IdleComponent>();
    // One untimed frame first, so that any first-frame work for the new components stays out of
    // the figure.
    e.Tick(kFrame);
    for (auto _ : state) e.Tick(kFrame);
    state.counters["components"] = kCount;
}
BENCHMARK(BM_FrameIdleComponents)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdatingComponents(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < kCount; ++i) e.CreateObject("busy")->AddComponent<UpdatingComponent>();
    e.Tick(kFrame);
    for (auto _ : state) e.Tick(kFrame);
    state.counters["components"] = kCount;
}
BENCHMARK(BM_FrameUpdatingComponents)->Unit(benchmark::kMicrosecond);

void BM_FrameWaitingSequences(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < kCount; ++i) {
        auto* w = e.CreateObject("waiter")->AddComponent<Waiter>();
        w->StartCoroutine(w->Wait());
    }
    e.Tick(kFrame);
    for (auto _ : state) e.Tick(kFrame);
    // Read back from the engine after the loop rather than taken from kCount, so sequences that
    // ended early would show in the counter.
    state.counters["sequences"] = static_cast<double>(e.sequenceCount());
}
BENCHMARK(BM_FrameWaitingSequences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
