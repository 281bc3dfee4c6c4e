// The campaign: every level of the level list (written ones and those of the campaign
// description) loads and its first wave starts; a broken campaign description is refused at the
// start with its file and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "engine/navigation/Navigation.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/level/PathHolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceQueries.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using game::EnemyManager;

Json ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}

void WriteFile(const fs::path& p, const Json& j) { std::ofstream(p) << j.dump(1); }

std::unique_ptr<host::Host> StartLevelScene(Json prefs, const fs::path& content, std::string* error) {
    prefs["StartCutScene"] = 6676;
    prefs["tutorialFirstStep"] = 1;
    Json sc = {{"prefs", prefs}, {"start_scene", "Level"}};
    auto scenario = host::ParseScenario(sc.dump(), "test.json", error);
    if (!scenario) return nullptr;
    engine::Log::SetConsole(false);
    host::HostOptions options;
    options.contentDir = content;
    options.keepTraceInMemory = true;
    options.scenario = *scenario;
    return host::Host::Create(options, error);
}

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

struct BrokenCampaign {
    const char* name;
    std::function<void(const fs::path& dir)> edit;
    std::string expected;
};

TEST(Campaign, ABrokenDescriptionIsRefusedAtTheStartNamingFileAndPlace) {
    auto level = [](const fs::path& dir, const std::function<void(Json&)>& f) {
        fs::path p = dir / "campaign" / "04-yard.json";
        Json j = ReadFile(p);
        f(j);
        WriteFile(p, j);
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
             Json j = ReadFile(d / "campaign" / "campaign.json");
             j["chapters"][0]["levels"].push_back("campaign/04-yard.json");
             WriteFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: chapters[0].levels[5]: \"campaign/04-yard.json\" is listed twice"},
        {"path leaving the content",
         [](const fs::path& d) {
             Json j = ReadFile(d / "campaign" / "campaign.json");
             j["chapters"][0]["levels"][0] = "../outside.json";
             WriteFile(d / "campaign" / "campaign.json", j);
         },
         "campaign/campaign.json: chapters[0].levels[0]: "},
        {"kind counted neither true nor false",
         [](const fs::path& d) {
             Json j = ReadFile(d / "campaign" / "campaign.json");
             j["kinds"]["melee"]["counted"] = "no";
             WriteFile(d / "campaign" / "campaign.json", j);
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
