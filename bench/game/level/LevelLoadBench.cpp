// What a level start costs on the shipped content, headless: the host's start to the first level
// built (the content check remembered), the same start with the check run, and a reload of the
// level scene from the definitions the engine kept (what a retry or a trip back from the menu pays).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Log.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<host::Host> StartAtLevel(const fs::path& checked, int level) {
    engine::Json sc = {{"prefs", {{"UnlockedLevels", level}, {"StartCutScene", 6676}, {"tutorialFirstStep", 1}}},
                       {"start_scene", "Level"}};
    std::string error;
    auto scenario = host::ParseScenario(sc.dump(), "bench.json", &error);
    engine::Log::SetConsole(false);
    host::HostOptions options;
    options.scenario = *scenario;
    options.checkedContentDir = checked;
    auto run = host::Host::Create(options, &error);
    if (!run) engine::Log::Error("bench: " + error);
    return run;
}

fs::path CheckedDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qm-bench-checked-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void BM_StartToLevel_CheckRemembered(benchmark::State& state) {
    StartAtLevel(CheckedDir(), 20);  // remembers the pass
    for (auto _ : state) {
        auto run = StartAtLevel(CheckedDir(), 20);
        state.PauseTiming();  // the teardown is no part of a start
        run.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToLevel_CheckRemembered)->Unit(benchmark::kMillisecond);

void BM_StartToLevel_CheckRun(benchmark::State& state) {
    for (auto _ : state) {
        auto run = StartAtLevel(fs::path(), 20);  // no place to remember a pass
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToLevel_CheckRun)->Unit(benchmark::kMillisecond);

void BM_LevelSceneReload(benchmark::State& state) {
    auto run = StartAtLevel(CheckedDir(), 20);
    engine::Engine& e = run->engine();
    const int level = e.SceneIndexOf("Level");
    for (auto _ : state) benchmark::DoNotOptimize(e.LoadSceneNow(level));
}
BENCHMARK(BM_LevelSceneReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
