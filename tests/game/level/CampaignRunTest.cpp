// The bot plays the whole campaign from a fresh install, through the main menu and every trip
// back to it (forced upgrades, special-weapon levels), until the end of the level list has been
// reached twice: every level is completed in the first playthrough and again in the second
// (where locked waves alert their enemies at once and the progression panel is skipped).
// A long run (labelled "long"); its figures are printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "game/level/EnemyManager.h"

namespace {

using engine::Json;

// One-based level number of a "MainMenu:Play:Level{N}:Complete" (or ":Progression") event, or 0.
int CompletedLevel(const std::string& name) {
    static const std::string prefix = "MainMenu:Play:Level";
    if (name.rfind(prefix, 0) != 0) return 0;
    const auto colon = name.find(':', prefix.size());
    if (colon == std::string::npos) return 0;
    const std::string rest = name.substr(colon);
    if (rest != ":Complete" && rest != ":Progression") return 0;
    return std::atoi(name.substr(prefix.size(), colon - prefix.size()).c_str());
}

TEST(CampaignRun, TheBotFinishesBothPlaythroughsFromAFreshInstall) {
    engine::Log::SetConsole(false);
    host::HostOptions options;
    options.autoplay = true;  // a fresh data directory, the game starting in the main menu
    std::string error;
    auto run = host::Host::Create(options, &error);
    ASSERT_TRUE(run) << error;

    int playthrough = 0;
    std::map<int, std::map<int, int>> completed;  // playthrough -> level -> completions
    std::map<int, int> fails;                      // playthrough -> level fails
    std::vector<std::string> errors;
    const int listener = run->engine().trace().AddListener([&](const Json& r) {
        const std::string kind = r.value("kind", "");
        if (kind == "design") {
            const std::string name = r.value("name", "");
            if (int n = CompletedLevel(name)) ++completed[playthrough][n];
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ":Fail") == 0) ++fails[playthrough];
        } else if (kind == "pref" && r.value("key", "") == "PlaythroughNumber" && r["value"].is_number_integer()) {
            playthrough = r["value"].get<int>();
        } else if (kind == "log" && r.value("level", "") == "error") {
            errors.push_back(r.value("text", ""));
        }
    });

    const auto wallStart = std::chrono::steady_clock::now();
    int levels = 0;
    // Far more game time than two playthroughs take (about 6,900 s), so a stuck bot ends the test.
    const long frames = 12000L * run->fps();
    for (long i = 0; i < frames && playthrough < 2; ++i) {
        run->Frame();
        if (game::EnemyManager::Instance)
            levels = static_cast<int>(game::EnemyManager::Instance->Level.size());
    }
    run->engine().trace().RemoveListener(listener);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double game = run->engine().time().realtimeSinceStartup;
    std::printf("campaign of %d levels, both playthroughs: %.0f s of game time in %.0f s of wall time; "
                "%d and %d failed attempts\n",
                levels, game, wall, fails[0], fails[1]);
    RecordProperty("game_seconds", std::to_string(static_cast<int>(game)));
    RecordProperty("wall_seconds", std::to_string(static_cast<int>(wall)));

    EXPECT_EQ(levels, 48);
    EXPECT_EQ(playthrough, 2) << "the bot did not reach the end of the second playthrough";
    for (int p = 0; p < 2; ++p)
        for (int n = 1; n <= levels; ++n)
            EXPECT_GE(completed[p][n], 1) << "playthrough " << p + 1 << ": level " << n << " never completed";
    // Errors about levels or chapters are the campaign's own (a level outside its chapter, a
    // stored level outside the list); the others (an ad not watched) are printed only.
    for (auto& text : errors) {
        if (text.find("level") != std::string::npos || text.find("chapter") != std::string::npos ||
            text.find("Level") != std::string::npos || text.find("Chapter") != std::string::npos)
            ADD_FAILURE() << "error logged: " << text;
        else
            std::printf("error logged: %s\n", text.c_str());
    }
}

}  // namespace
