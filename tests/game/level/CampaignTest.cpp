// The campaign: every level of the level list (written ones and those of the campaign
// description) loads and its first wave starts; a broken campaign description is refused at the
// start with its file and place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"
#include "engine/storage/Storage.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/MeleeEnemyAI.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/level/PathHolder.h"
#include "game/menus/MainMenuManager.h"
#include "tests/support/LevelScene.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceQueries.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using game::EnemyManager;

using testsupport::StartLevelScene;
using testsupport::ReadJsonFile;
using testsupport::WriteJsonFile;

// The level list as the level scene holds it after loading.
int LevelCount() {
    static const int count = [] {
        std::string error;
        auto run = StartLevelScene(Json::object(), host::DefaultContentDir(), &error);
        return run && EnemyManager::Instance ? static_cast<int>(EnemyManager::Instance->Level.size()) : 0;
    }();
    return count;
}

TEST(Campaign, TheLevelListHoldsTheCampaignAfterTheWrittenLevels) {
    // Three levels are written out in the scene file; the campaign description adds the rest.
    EXPECT_GT(LevelCount(), 3);
    std::string error;
    auto run = StartLevelScene(Json::object(), host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    auto& gm = *game::GameManager::Instance;
    // Every level has its chapter's target written like the designer tool would.
    int listed = 0;
    for (auto& chapter : gm.chapters) listed += static_cast<int>(chapter.levelDetails.size());
    EXPECT_EQ(listed, LevelCount());
}

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, LoadsAndItsFirstWaveStarts) {
    const int index = GetParam();
    std::string error;
    auto run = StartLevelScene({{"UnlockedLevels", index}}, host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    for (int i = 0; i < 5 * run->fps(); ++i) run->Frame();
    ASSERT_NE(EnemyManager::Instance, nullptr);
    EnemyManager& em = *EnemyManager::Instance;
    EXPECT_EQ(em.levelNumber, index);
    const auto& records = run->engine().trace().Records();
    EXPECT_GE(testsupport::TimeOf(records, "design", "MainMenu:Play:Level" + std::to_string(index + 1) + ":Wave1:Begin"), 0);
    for (auto& r : records)
        if (r.value("kind", "") == "log" && r.value("level", "") == "error") ADD_FAILURE() << r.dump();
    const auto& level = em.Level[static_cast<std::size_t>(index)];
    ASSERT_FALSE(level.wavesObject.empty());
    EXPECT_TRUE(game::level::Shown(level.wavesObject[0]));
    EXPECT_EQ(em.PathHolder->arrivals(), 1) << "the player reaches the first cover";
    // The wave's enemies stand on the walkable mesh, ready to fight.
    int live = 0;
    for (auto* enemy : run->engine().FindObjectsOfType<game::BaseCustomAI>()) {
        if (!enemy->gameObject().transform().IsChildOf(level.wavesObject[0]->transform())) continue;
        ++live;
        if (auto* agent = enemy->GetComponent<engine::NavMeshAgent>()) {
            EXPECT_TRUE(agent->isOnNavMesh()) << enemy->gameObject().name;
        }
    }
    EXPECT_GT(live, 0);
}

INSTANTIATE_TEST_SUITE_P(LevelList, EveryLevel, ::testing::Range(0, LevelCount()),
                         [](const ::testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param + 1); });

// The main menu shows the chapters the level scene plays: same names, first levels and targets
// (a level past the menu's chapters once showed no target or reward on the chapter screen).
TEST(Campaign, TheMainMenuListsTheSameChapters) {
    std::string error;
    auto level = StartLevelScene(Json::object(), host::DefaultContentDir(), &error);
    ASSERT_TRUE(level) << error;
    const std::vector<game::ChapterData> played = game::GameManager::Instance->chapters;
    level.reset();
    // Level 31 is in the seventh chapter.
    Json sc = {{"prefs", {{"StartCutScene", 6676}, {"UnlockedLevels", 30}, {"CurrentChapter", 6}}}};
    auto scenario = host::ParseScenario(sc.dump(), "menu.json", &error);
    ASSERT_TRUE(scenario) << error;
    host::HostOptions options;
    options.keepTraceInMemory = true;
    options.scenario = *scenario;
    auto menu = host::Host::Create(options, &error);
    ASSERT_TRUE(menu) << error;
    ASSERT_NE(game::MainMenuManager::Instance, nullptr);
    const auto& shown = game::MainMenuManager::Instance->chapters;
    ASSERT_EQ(shown.size(), played.size());
    for (std::size_t c = 0; c < shown.size(); ++c) {
        SCOPED_TRACE(played[c].chapterName);
        EXPECT_EQ(shown[c].chapterName, played[c].chapterName);
        EXPECT_EQ(shown[c].startingIndexForLevel, played[c].startingIndexForLevel);
        ASSERT_EQ(shown[c].levelDetails.size(), played[c].levelDetails.size());
        for (std::size_t l = 0; l < shown[c].levelDetails.size(); ++l) {
            EXPECT_EQ(shown[c].levelDetails[l].levelNumber, played[c].levelDetails[l].levelNumber);
            // The written chapters' targets come from their chapter records, which the level scene
            // does not read.
            if (played[c].levelDetails[l].totalTarget > 0) {
                EXPECT_EQ(shown[c].levelDetails[l].totalTarget, played[c].levelDetails[l].totalTarget);
            }
        }
    }
    for (int i = 0; i < 2 * menu->fps(); ++i) menu->Frame();
    for (auto& r : menu->engine().trace().Records())
        if (r.value("kind", "") == "log" && r.value("level", "") == "error") ADD_FAILURE() << r.dump();
}

// The shape and difficulty rules of docs/campaign.md, checked on the level list as loaded.
TEST(Campaign, TheLevelListFollowsTheDifficultyCurve) {
    std::string error;
    auto run = StartLevelScene(Json::object(), host::DefaultContentDir(), &error);
    ASSERT_TRUE(run) << error;
    const auto& levels = EnemyManager::Instance->Level;
    const auto& chapters = game::GameManager::Instance->chapters;
    ASSERT_EQ(levels.size(), 48u);
    ASSERT_EQ(chapters.size(), 8u);
    auto kills = [&](std::size_t i) {
        int n = 0;
        for (auto& w : levels[i].Waves) n += w.noOfEnemies;
        return n;
    };
    int previousEasiest = 0;
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        SCOPED_TRACE(chapters[c].chapterName);
        const int start = chapters[c].startingIndexForLevel;
        const int end = c + 1 < chapters.size() ? chapters[c + 1].startingIndexForLevel : static_cast<int>(levels.size());
        ASSERT_LT(start, end) << "chapters follow each other and none is empty";
        // From the second chapter on, a chapter ends with its boss, and has no other (a boss level
        // by its flag or by its chapter's record).
        const auto& details = chapters[c].levelDetails;
        ASSERT_EQ(static_cast<int>(details.size()), end - start);
        for (int i = start; i < end; ++i) {
            const bool last = i == end - 1;
            const bool boss = levels[i].isBossLevel || details[static_cast<std::size_t>(i - start)].isBoss;
            EXPECT_EQ(boss, last && c > 0) << "level " << i + 1;
        }
        // Counts rise through a chapter: a level may have at most one enemy fewer than the one before.
        for (int i = start + 1; i < end; ++i) EXPECT_GE(kills(i), kills(i - 1) - 1) << "level " << i + 1;
        // And each chapter's easiest level is no easier than the one before's (a chapter of a boss
        // alone sets no floor).
        int easiest = 1 << 30;
        for (int i = start; i < end; ++i)
            if (!levels[i].isBossLevel && !details[static_cast<std::size_t>(i - start)].isBoss) easiest = std::min(easiest, kills(i));
        if (easiest == 1 << 30) continue;
        EXPECT_GE(easiest, previousEasiest);
        previousEasiest = easiest;
    }
    EXPECT_TRUE(levels[13].isBossLevel) << "the boss introduction plays on level 14";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        const auto& level = levels[i];
        // The forced return to the menu lands exactly on the levels the upgrade gate stops.
        EXPECT_EQ(level.forceGoToMenu, game::MainMenuManager::IsForcedUpgradeLevel(static_cast<int>(i) + 1));
        if (level.specialWeaponLevel) {
            EXPECT_FALSE(level.isBossLevel);
            EXPECT_FALSE(level.forceGoToMenu) << "one trip home after a level, not two reasons for it";
        }
        EXPECT_GE(level.Waves.size(), 2u);
        // A charging melee enemy released while the player walks to a later cover must stop short
        // of that cover: standing at it, it holds the player off the cover point (before the walk
        // learnt to end when held off, the wave never started).
        for (std::size_t w = 1; w < level.Waves.size() && w < level.wavesObject.size(); ++w) {
            const auto* cover = level.Waves[w].coverPoint.get();
            if (!cover) continue;
            for (auto* melee : run->engine().FindObjectsOfType<game::MeleeEnemyAI>(true)) {
                if (!melee->gameObject().transform().IsChildOf(level.wavesObject[w]->transform())) continue;
                if (!melee->isAlerted || melee->pathPoints.empty() || !melee->pathPoints.back()) continue;
                engine::Vec3 d = melee->pathPoints.back()->transform().position() - cover->transform().position();
                d.y = 0;
                EXPECT_GE(glm::length(d), 3.0f) << "wave " << w + 1 << ": " << melee->gameObject().name;
            }
        }
    }
}

// The level scene's expansion of the campaign depends on the content alone (the save only picks
// the level built, remote values play no part): an engine expands it once and builds any level
// from it again, and an engine over changed content expands it afresh.
TEST(Campaign, TheExpandedLevelSceneIsKeptPerEngineAndTheSaveOnlyPicksTheLevelBuilt) {
    testsupport::TempDir dir("qm-campaign-kept");
    fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
    std::string error;
    {
        auto run = StartLevelScene({{"UnlockedLevels", 3}}, dir.Path(), &error);
        ASSERT_TRUE(run) << error;
        ASSERT_EQ(EnemyManager::Instance->levelNumber, 3);
        engine::Engine& e = run->engine();
        fs::rename(dir.Path() / "campaign", dir.Path() / "campaign-away");  // not read again
        e.Get<engine::Storage>()->prefs().SetInt("UnlockedLevels", 4);
        ASSERT_THAT(e.LoadSceneNow(e.SceneIndexOf("Level")), testing::IsEmpty());
        ASSERT_NE(EnemyManager::Instance, nullptr);
        EXPECT_EQ(EnemyManager::Instance->levelNumber, 4);
        ASSERT_TRUE(EnemyManager::Instance->Level[4].levelObject);
        EXPECT_EQ(EnemyManager::Instance->Level[4].levelObject->name, "Depot");
        EXPECT_FALSE(EnemyManager::Instance->Level[3].levelObject) << "only the level played is built";
    }
    fs::rename(dir.Path() / "campaign-away", dir.Path() / "campaign");
    Json depot = ReadJsonFile(dir.Path() / "campaign" / "05-depot.json");
    depot["name"] = "Depot Rebuilt";
    WriteJsonFile(dir.Path() / "campaign" / "05-depot.json", depot);
    auto run = StartLevelScene({{"UnlockedLevels", 4}}, dir.Path(), &error);
    ASSERT_TRUE(run) << error;
    ASSERT_TRUE(EnemyManager::Instance->Level[4].levelObject);
    EXPECT_EQ(EnemyManager::Instance->Level[4].levelObject->name, "Depot Rebuilt");
}

struct BrokenCampaign {
    const char* name;
    std::function<void(const fs::path& dir)> edit;
    std::string expected;
};

TEST(Campaign, ABrokenDescriptionIsRefusedAtTheStartNamingFileAndPlace) {
    auto level = [](const fs::path& dir, const std::function<void(Json&)>& f) {
        fs::path p = dir / "campaign" / "04-yard.json";
        Json j = ReadJsonFile(p);
        f(j);
        WriteJsonFile(p, j);
    };
    const std::vector<BrokenCampaign> cases = {
        {"misspelt key", [&](const fs::path& d) { level(d, [](Json& j) { j["wave"] = j["waves"]; }); },
         "campaign/04-yard.json: wave: unknown key \"wave\""},
        {"unknown enemy kind",
         [&](const fs::path& d) { level(d, [](Json& j) { j["waves"][1]["enemies"][0]["kind"] = "sniper"; }); },
         "campaign/04-yard.json: waves[1].enemies[0].kind: unknown enemy kind \"sniper\""},
        {"wave without cover", [&](const fs::path& d) { level(d, [](Json& j) { j["waves"][0].erase("cover"); }); },
         "campaign/04-yard.json: waves[0]: missing required key \"cover\""},
        {"wave without enemies",
         [&](const fs::path& d) { level(d, [](Json& j) { j["waves"][0]["enemies"] = Json::array(); }); },
         "campaign/04-yard.json: waves[0].enemies: a wave needs a list of at least one enemy"},
        {"bad point", [&](const fs::path& d) { level(d, [](Json& j) { j["waves"][0]["cover"] = {1}; }); },
         "campaign/04-yard.json: waves[0].cover: expected a point"},
        {"cover for an enemy that takes none",
         [&](const fs::path& d) { level(d, [](Json& j) { j["waves"][0]["enemies"][0]["kind"] = "melee"; }); },
         "waves[0].enemies[0].cover: enemies of kind \"melee\" do not take cover"},
        {"missing level file",
         [](const fs::path& d) { fs::remove(d / "campaign" / "05-depot.json"); }, "campaign/05-depot.json"},
        {"level listed twice",
         [](const fs::path& d) {
             Json j = ReadJsonFile(d / "campaign" / "campaign.json");
             j["chapters"][0]["levels"].push_back("campaign/04-yard.json");
             WriteJsonFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: chapters[0].levels[5]: \"campaign/04-yard.json\" is listed twice"},
        {"kind field of the wrong type",
         [](const fs::path& d) {
             Json j = ReadJsonFile(d / "campaign" / "campaign.json");
             j["kinds"]["boss"]["patrolField"] = 3;
             WriteJsonFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: kinds.boss.patrolField: expected a field name, found 3"},
        {"path leaving the content",
         [](const fs::path& d) {
             Json j = ReadJsonFile(d / "campaign" / "campaign.json");
             j["chapters"][0]["levels"][0] = "../outside.json";
             WriteJsonFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: chapters[0].levels[0]: "},
        {"kind counted neither true nor false",
         [](const fs::path& d) {
             Json j = ReadJsonFile(d / "campaign" / "campaign.json");
             j["kinds"]["melee"]["counted"] = "no";
             WriteJsonFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: kinds.melee.counted: expected true or false, found \"no\""},
        {"expanded field the loader refuses",
         [&](const fs::path& d) {
             level(d, [](Json& j) { j["waves"][0]["enemies"][0]["set"] = {{"gunInaccuracyy", 1}}; });
         },
         "campaign/04-yard.json: waves[0].enemies[0]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("qm-campaign");
        fs::copy(host::DefaultContentDir(), dir.Path(), fs::copy_options::recursive);
        c.edit(dir.Path());
        std::string error;
        auto run = StartLevelScene(Json::object(), dir.Path(), &error);
        EXPECT_FALSE(run);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
