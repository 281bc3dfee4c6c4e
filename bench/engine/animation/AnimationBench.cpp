// Frame cost of the animation system: N animators with transitions and a looping event.
#include <benchmark/benchmark.h>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"

namespace {

class Receiver : public engine::Component {
public:
    int count = 0;
    void Step() { ++count; }
};
void Describe(engine::TypeBuilder<Receiver>& b) { b.Op("Step", &Receiver::Step); }

void BM_AnimatorsPerFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::RegisterAnimationTypes();
    engine::RegisterComponent<Receiver>("Receiver");
    engine::Engine e(engine::EngineOptions{});
    e.AddSubsystem<engine::AnimationSystem>(e);
    engine::Json json = engine::Json::parse(R"({
      "parameters": [{"name": "Speed", "type": "Float"}, {"name": "Shoot", "type": "Trigger"},
                     {"name": "InCover", "type": "Bool"}],
      "states": [{"name": "Idle", "length": 1, "loop": true},
                 {"name": "Run", "length": 0.5, "loop": true, "events": [{"time": 0.5, "op": "Step"}]},
                 {"name": "Shoot", "length": 0.3}],
      "transitions": [{"from": "AnyState", "to": "Shoot", "conditions": [{"param": "Shoot", "mode": "If"}]},
                      {"from": "Idle", "to": "Run", "conditions": [{"param": "Speed", "mode": "Greater", "value": 0.1}]},
                      {"from": "Run", "to": "Idle", "conditions": [{"param": "Speed", "mode": "Less", "value": 0.1}]},
                      {"from": "Shoot", "to": "Idle", "exitTime": 1}]})");
    auto def = engine::AnimatorControllerDef::Parse(json, "bench.json", nullptr);
    std::vector<engine::Animator*> animators;
    for (int i = 0; i < state.range(0); ++i) {
        auto* go = e.CreateObject("Enemy" + std::to_string(i));
        go->AddComponent<Receiver>();
        auto* a = go->AddComponent<engine::Animator>();
        a->SetController(def);
        a->SetFloat("Speed", i % 2 ? 1.0f : 0.0f);
        animators.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0)
            for (std::size_t i = 0; i < animators.size(); i += 7) animators[i]->SetTrigger("Shoot");
        e.Tick(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorsPerFrame)->Arg(50)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
