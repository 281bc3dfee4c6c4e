// Cost of mixing a device buffer with many voices, and of synthesizing the shipped clips.
#include <benchmark/benchmark.h>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

namespace {

void BM_Mix512Frames(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e(engine::EngineOptions{.contentDir = QM_CONTENT_DIR});
    auto& audio = e.AddSubsystem<engine::AudioSystem>(e);
    audio.SetDeviceDriven(true);
    // Looping sources, so the voices keep sounding however long the benchmark runs.
    for (int i = 0; i < state.range(0); ++i) {
        auto* source = e.CreateObject("Source")->AddComponent<engine::AudioSource>();
        source->clip = {"music", audio.FindClip("music")};
        source->loop = true;
        source->Play();
    }
    std::vector<float> out(512 * 2);
    for (auto _ : state) {
        audio.Mix(out.data(), 512, 2, 48000);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Mix512Frames)->Arg(1)->Arg(32);

// One second of 48 kHz stereo with 32 gunshots sounding, limiter included: the mixer's share of
// a second of play.
void BM_MixOneSecond32Gunshots(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e(engine::EngineOptions{.contentDir = QM_CONTENT_DIR});
    auto& audio = e.AddSubsystem<engine::AudioSystem>(e);
    audio.SetDeviceDriven(true);
    for (int i = 0; i < 32; ++i) {
        auto* source = e.CreateObject("Rifle")->AddComponent<engine::AudioSource>();
        source->clip = {"gunshot", audio.FindClip("gunshot")};
        source->loop = true;
        source->Play();
    }
    std::vector<float> out(512 * 2);
    for (auto _ : state) {
        for (int block = 0; block < 48000 / 512; ++block) audio.Mix(out.data(), 512, 2, 48000);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneSecond32Gunshots)->Unit(benchmark::kMillisecond);

void BM_SynthesizeShippedClips(benchmark::State& state) {
    engine::Log::SetConsole(false);
    for (auto _ : state) {
        engine::Engine e(engine::EngineOptions{.contentDir = QM_CONTENT_DIR});
        auto& audio = e.AddSubsystem<engine::AudioSystem>(e);
        benchmark::DoNotOptimize(audio.FindClip("music"));
    }
}
BENCHMARK(BM_SynthesizeShippedClips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
