// The mix of a real level, without a sound device: the bot plays the shipped third level (riflemen,
// melee enemies, the rocket enemy and its blasts, the player's own shots, footfalls, ricochets and
// music) while the test pulls the mixer's output frame by frame as a device would. No output
// sample may reach full scale; the loudest sum and the loudest output are reported as test
// properties.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "apps/host/Host.h"
#include "engine/audio/Audio.h"
#include "tests/support/ScenarioHost.h"

namespace {

TEST(BotLevelMix, NoSampleOfAFoughtLevelReachesFullScale) {
    const auto scenario = engine::Json::parse(R"({"seed": 3, "start_scene": "Level", "autoplay": true,
        "prefs": {"UnlockedLevels": 2, "StartCutScene": 6676, "tutorialFirstStep": 1}})");
    std::string error;
    auto game = testsupport::StartScenario(scenario, "mix.json", &error);
    ASSERT_TRUE(game) << error;
    auto* mixer = game->engine().Get<engine::AudioSystem>();
    ASSERT_TRUE(mixer);
    // Playback now follows what is mixed, as with a device.
    mixer->SetDeviceDriven(true);

    constexpr int kRate = 48000, kChannels = 2;
    const int perFrame = kRate / game->fps();
    std::vector<float> out(static_cast<std::size_t>(perFrame * kChannels));
    auto completed = [&] {
        for (const auto& r : game->engine().trace().Records())
            if (r.value("kind", "") == "design" && r.value("name", "") == "MainMenu:Play:Level3:Complete") return true;
        return false;
    };
    const int frames = 240 * game->fps();
    bool done = false;
    for (int i = 0; i < frames && !done; ++i) {
        game->Frame();
        mixer->Mix(out.data(), perFrame, kChannels, kRate);
        if (i % 60 == 0) done = completed();
    }
    ASSERT_TRUE(completed()) << "the bot clears the level";

    int gunshots = 0, blasts = 0;
    for (const auto& r : game->engine().trace().Records()) {
        if (r.value("kind", "") != "sound") continue;
        gunshots += r.value("clip", "") == "gunshot";
        blasts += r.value("clip", "") == "explosion";
    }
    EXPECT_GT(gunshots, 10) << "a fight was heard";
    const auto stats = mixer->mixStats();
    EXPECT_GT(stats.samples, 0u);
    EXPECT_EQ(stats.fullScaleSamples, 0u);
    EXPECT_LE(stats.peakOut, engine::AudioSystem::kLimiterCeiling + 1e-6f);
    RecordProperty("gunshots", gunshots);
    RecordProperty("explosions", blasts);
    RecordProperty("samples", std::to_string(stats.samples));
    RecordProperty("peak_sum", std::to_string(stats.peakIn));
    RecordProperty("peak_out", std::to_string(stats.peakOut));
    std::printf("bot level 3: %d gunshots, %d explosions, %llu samples, loudest sum %.3f, loudest output %.3f, "
                "%llu at full scale\n",
                gunshots, blasts, static_cast<unsigned long long>(stats.samples), stats.peakIn, stats.peakOut,
                static_cast<unsigned long long>(stats.fullScaleSamples));
}

}  // namespace
