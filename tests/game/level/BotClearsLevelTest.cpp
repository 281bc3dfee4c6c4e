// The autoplay bot plays the first test level end to end through the host, with the real
// rifle and melee enemies, the aim camera and the touch controls: every wave is cleared, the
// level completes, and the kills come from the player's shots landing on enemies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "apps/host/Host.h"
#include "game/health/PlayerHealth.h"
#include "game/level/EnemyManager.h"
#include "kit/CharacterHealth.h"
#include "tests/game/menus/PlayFromMenu.h"
#include "tests/support/ScenarioHost.h"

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

// The player's character health in the running level, or null.
kit::CharacterHealth* PlayerHealthOf(host::Host& host) {
    for (auto* h : host.engine().FindObjectsOfType<kit::CharacterHealth>())
        if (h->gameObject().name == "Player" && h->gameObject().activeInHierarchy()) return h;
    return nullptr;
}

BotRun StartRun(Json sc, bool autoplay) {
    std::string error;
    BotRun run{testsupport::StartScenario(sc, "bot.json", &error, {.autoplay = autoplay})};
    EXPECT_TRUE(run.host) << error;
    // The level opens at once, as before the menu's first frame (the bot's own way through the
    // menu is StartBot's and the menu tests').
    if (run.host) menutest::PlayFromMenu(*run.host, sc.value("prefs", Json::object()));
    return run;
}

// A fresh install that has seen the cut scene, as the level flow tests start.
BotRun StartBot(Json sc = {{"prefs", {{"StartCutScene", 6676}}}, {"autoplay", true}}) {
    std::string error;
    BotRun run{testsupport::StartScenario(sc, "bot.json", &error)};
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
    EXPECT_TRUE(run.HasDesign(kNextLevel))
        << "the bot taps through the complete screens to the next level";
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

// At an upgrade gate the bot cannot get past in the shop (its sniper is fully upgraded, so no
// upgrade clears the gate) it goes to the shop twice, then plays on from the dialog instead of
// going round for ever.
TEST(BotClearsLevel, AnUpgradeGateItCannotPayForDoesNotHoldTheBot) {
    const Json maxedSniper = Json::parse(R"({"isGun":true,"isCharacter":false,"gunUpgradedLevel":4,
        "gunName":"Desert Tech SRS","characterName":"","comingSoon":false,"isBought":true,"isUnlocked":true,
        "isSelected":true,"gunLevels":[0,0,0,0,0],"magazineSize":[5,6,6,7,7],"accuracyAndZoom":[3,3.5,4,4.5,5],
        "gunDamage":[160,180,200,225,250],"costToUpgrade":[700,1200,1800,2600,0],"gunPriceToUnlock":2000,
        "levelToUnlockAt":2,"unlockCondition":"Unlocks at Level 3","version":1})");
    Json sc = {{"prefs", {{"StartCutScene", 6676}, {"UnlockedLevels", 22}, {"ForcedUpgrade", 1},
                          {"PistolSelected", 0}, {"SniperSelected", 1}, {"selectedGun", 1}, {"ResetGunObjectsV4", 1}}},
               {"files", {{"Desert Tech SRS_ProgressionData.json", maxedSniper.dump()}}},
               {"autoplay", true}};
    BotRun run = StartBot(sc);
    ASSERT_TRUE(run.host);
    auto levelLoaded = [&] {
        for (auto& r : run.records())
            if (r.value("kind", "") == "scene" && r.value("name", "") == "Level" && r.value("op", "") == "loaded")
                return true;
        return false;
    };
    run.RunUntil(60, levelLoaded);
    EXPECT_TRUE(levelLoaded());
    int shopVisits = 0;
    for (auto& r : run.records())
        if (r.value("kind", "") == "design" && r.value("name", "") == "Weapons") ++shopVisits;
    EXPECT_EQ(shopVisits, 2);
}

// A player who rises to aim and stays up is shot: the exposure meter fills in the remote
// "AlertTimer" seconds, hits hurt from then on, and the level fails.
TEST(Threat, AnExposedPlayerTakesDamageAndFailsTheLevel) {
    Json sc = {{"prefs", {{"StartCutScene", 6676}, {"UnlockedLevels", 1}}},
               {"steps", {{{"at", 6.0}, {"press", "Zoom"}}}}};
    BotRun run = StartRun(sc, false);
    ASSERT_TRUE(run.host);
    run.RunUntil(10, [] { return false; });
    kit::CharacterHealth* health = PlayerHealthOf(*run.host);
    ASSERT_TRUE(health);
    const float full = health->MaxHealth;
    EXPECT_FLOAT_EQ(health->Health, full) << "the first five seconds of aiming are safe";
    run.RunUntil(40, [] { return false; });
    EXPECT_LT(health->Health, full) << "riflemen fire at a player who stays exposed";
    run.RunUntil(240, [&] { return run.HasDesign("MainMenu:Play:Level2:Fail"); });
    EXPECT_TRUE(run.HasDesign("MainMenu:Play:Level2:Fail"));
    EXPECT_FALSE(run.HasDesign("MainMenu:Play:Level2:Complete"));
}

// The bot plays the campaign's first three chapters in one sitting (the levels share a scene, so
// the exposure meter carries from one level to the next, as it does for a player). It still
// clears the levels; its fail rate per level and its lowest health are recorded as test
// properties (ctest's XML output keeps them) and printed. The whole campaign, in both
// playthroughs, is the long test's (CampaignRunTest.cpp).
// One seed may happen to come through untouched; over several the riflemen land shots.
TEST(BotThreat, BotClearsTheCampaignUnderFire) {
    constexpr int kFirstChapters = 8;  // levels 1-8: chapters 1 to 3
    int hurt = 0;
    for (const int seed : {2, 3, 7, 11, 19}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Json sc = {{"seed", seed}, {"prefs", {{"StartCutScene", 6676}}}, {"autoplay", true}};
        BotRun run = StartRun(sc, true);
        ASSERT_TRUE(run.host);
        int kLevels = 0;
        float lowest = 1e9f, full = 0;
        auto level = [](int i) { return "MainMenu:Play:Level" + std::to_string(i + 1); };
        run.RunUntil(900, [&] {
            if (auto* h = PlayerHealthOf(*run.host)) {
                lowest = std::min(lowest, h->Health);
                full = h->MaxHealth;
            }
            if (game::EnemyManager::Instance)
                kLevels = std::min(kFirstChapters, static_cast<int>(game::EnemyManager::Instance->Level.size()));
            return kLevels > 0 && run.HasDesign(level(kLevels - 1) + ":Complete");
        });
        EXPECT_GT(kLevels, 3);
        int fails = 0;
        for (int i = 0; i < kLevels; ++i) {
            bool failed = run.HasDesign(level(i) + ":Fail");
            fails += failed ? 1 : 0;
            RecordProperty(
                "seed" + std::to_string(seed) + "_level" + std::to_string(i + 1) + "_failed",
                failed ? "1" : "0");
            std::printf("seed %d, level %d: %s\n", seed, i + 1,
                        failed ? "failed at least once" : "cleared first time");
            // A level whose progression panel leads to the shop completes without its screen.
            EXPECT_TRUE(run.HasDesign(level(i) + ":Complete") ||
                        run.HasDesign(level(i) + ":Progression"))
                << "seed " << seed << ": level " << i + 1;
        }
        RecordProperty("seed" + std::to_string(seed) + "_lowest_health",
                       std::to_string(static_cast<int>(lowest)));
        std::printf("seed %d: lowest health %.0f of %.0f, %d of %d levels failed on the way\n",
                    seed, lowest, full, fails, kLevels);
        hurt += lowest < full ? 1 : 0;
    }
    // Reloads keep the bot up and exposed for a while: the riflemen land shots on it.
    EXPECT_GE(hurt, 1) << "the bot came through every seed untouched";
}

}  // namespace
