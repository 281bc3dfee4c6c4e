// The autoplay bot plays the first test level end to end through the host, with the real
// rifle and melee enemies, the aim camera and the touch controls: every wave is cleared, the
// level completes, and the kills come from the player's shots landing on enemies.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Log.h"

namespace {

using engine::Json;

// Design events are one-based; the first level is "Level1".
constexpr const char* kComplete = "MainMenu:Play:Level1:Complete";
constexpr const char* kNextLevel = "MainMenu:Play:Level2:Wave1:Begin";

struct BotRun {
    std::unique_ptr<host::Host> host;
    const std::vector<Json>& records() { return host->engine().trace().Records(); }
    bool HasDesign(const std::string& name) {
        for (auto& r : records())
            if (r.value("kind", "") == "design" && r.value("name", "") == name) return true;
        return false;
    }
    // Runs until `done` or `seconds` of real time have passed.
    template <class Done>
    void RunUntil(double seconds, Done done) {
        const int frames = static_cast<int>(seconds * host->fps());
        for (int i = 0; i < frames && !done(); ++i) host->Frame();
    }
};

BotRun StartBot() {
    // A fresh install that has seen the cut scene, as the level flow tests start.
    Json sc = {{"prefs", {{"StartCutScene", 6676}}}, {"autoplay", true}};
    std::string error;
    auto scenario = host::ParseScenario(sc.dump(), "bot.json", &error);
    EXPECT_TRUE(scenario) << error;
    engine::Log::SetConsole(false);
    host::HostOptions options;
    options.keepTraceInMemory = true;
    options.autoplay = true;
    options.scenario = *scenario;
    BotRun run{host::Host::Create(options, &error)};
    EXPECT_TRUE(run.host) << error;
    return run;
}

TEST(BotClearsLevel, FirstLevelEndToEnd) {
    BotRun run = StartBot();
    ASSERT_TRUE(run.host);
    run.RunUntil(240, [&] { return run.HasDesign(kNextLevel); });

    EXPECT_TRUE(run.HasDesign("MainMenu:Play:Level1:Wave1:End"));
    EXPECT_TRUE(run.HasDesign("MainMenu:Play:Level1:Wave2:End"));
    EXPECT_TRUE(run.HasDesign(kComplete));
    EXPECT_TRUE(run.HasDesign(kNextLevel)) << "the bot taps through the complete screens to the next level";
    EXPECT_FALSE(run.HasDesign("MainMenu:Play:Level1:Fail"));

    // Kills come from the player's own shots: hits on enemy body parts, by the player.
    int playerHitsOnEnemies = 0;
    std::set<std::string> types;
    for (auto& r : run.records()) {
        if (r.value("kind", "") != "hit" || r.value("target_tag", "") != "Enemy") continue;
        if (!r["attacker"].is_string() || r["attacker"].get<std::string>() != "Player") continue;
        ++playerHitsOnEnemies;
        types.insert(r.value("type", ""));
    }
    EXPECT_GE(playerHitsOnEnemies, 5) << "five enemies in the first level";
    EXPECT_TRUE(types.count("Pistol")) << "the first level is played with the pistol";
    EXPECT_GT(run.host->autoplay()->shotsFired(), 0);
}

}  // namespace
