// Frame cost of the animation system: N animators with transitions and a looping event.
#include <benchmark/benchmark.h>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"

namespace {

// Target of the Run state's "Step" event, giving the event a real operation to call.
class Receiver : public engine::Component {
public:
    int count = 0;
    void Step() { ++count; }
};
// Binds the event's name to the method; the string has to match the "op" in the controller's JSON.
void Describe(engine::TypeBuilder<Receiver>& b) { b.Op("Step", &Receiver::Step); }

// The benchmark library may call this function several times for one argument while it settles the
// iteration count, so each call builds its own engine. Only the loop over `state` is timed, not
// the setup.
void BM_AnimatorsPerFrame(benchmark::State& state) {
    // Keeps console output out of the timing.
    engine::Log::SetConsole(false);
    engine::RegisterAnimationTypes();
    engine::RegisterComponent<Receiver>("Receiver");
    engine::Engine e(engine::EngineOptions{});
    e.AddSubsystem<engine::AnimationSystem>(e);
    // Speed moves an animator between Idle and Run around 0.1, the Shoot trigger interrupts from
    // any state, and Shoot goes back to Idle by exit time with no condition.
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
        // Odd animators meet the Idle to Run condition and even ones stay idle, so both states are
        // measured together.
        a->SetFloat("Speed", i % 2 ? 1.0f : 0.0f);
        animators.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        // Twice per simulated second every seventh animator fires; with 50 animators those are 0,
        // 7, ... 49, eight in all.
        if (++frame % 30 == 0)
            for (std::size_t i = 0; i < animators.size(); i += 7) animators[i]->SetTrigger("Shoot");
        e.Tick(1.0 / 60);
    }
    // Items are animator-frames: 100 iterations over 50 animators count as 5000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorsPerFrame)->Arg(50)->Arg(500);

// Humanoid characters with the shipped rifleman's controller: every frame poses the skeleton,
// moves the four bound bone objects and expands the figure into draw items; a seventh of them
// keep cross-fading between crouch and aim, and a fifth lie dead after their fall.
void BM_AnimatedCharactersPerFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::RegisterAnimationTypes();
    engine::RegisterRenderTypes();
    engine::Engine e(engine::EngineOptions{.contentDir = QM_CONTENT_DIR});
    auto& system = e.AddSubsystem<engine::AnimationSystem>(e);
    // The path is given relative to the content directory set on the engine above.
    auto def = system.LoadController("animators/enemies/rifle.json", nullptr);
    std::vector<engine::Animator*> animators;
    for (int i = 0; i < state.range(0); ++i) {
        auto* go = e.CreateObject("Rifleman" + std::to_string(i));
        // Rows of 20 with a spacing of 2: number 23 stands at x = 6, z = 2.
        go->transform().SetPosition({static_cast<float>(i % 20) * 2, 0, static_cast<float>(i / 20) * 2});
        auto* body = e.CreateObject("Body", &go->transform());
        body->AddComponent<engine::MeshRenderer>()->primitive = engine::PrimitiveType::Humanoid;
        // These names are what the controller's bones are matched to, so they belong under the
        // character's own object.
        for (const char* bone : {"Hips", "Spine", "Head", "RightHand"}) e.CreateObject(bone, &go->transform());
        auto* a = go->AddComponent<engine::Animator>();
        a->SetController(def);
        // The mix is fixed by index, which keeps runs comparable: every third character gets speed
        // 1.5, and every fifth is sent to its death before the first frame.
        a->SetFloat("Speed", i % 3 == 0 ? 1.5f : 0.0f);
        if (i % 5 == 0) a->SetTrigger("Dead");
        animators.push_back(a);
    }
    int frame = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        // Each chosen character flips its cover flag three times per simulated second. Starting at
        // 1 picks 1, 8, 15 and so on.
        if (++frame % 20 == 0)
            for (std::size_t i = 1; i < animators.size(); i += 7)
                animators[i]->SetBool("isTakingCover", !animators[i]->GetBool("isTakingCover"));
        e.Tick(1.0 / 60);
        items = engine::CollectDrawItems(e).size();
        // Uses the result so the compiler can't discard the collection being measured.
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Holds the last frame's count, not a sum over the frames.
    state.counters["draw_items"] = static_cast<double>(items);
}
BENCHMARK(BM_AnimatedCharactersPerFrame)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
