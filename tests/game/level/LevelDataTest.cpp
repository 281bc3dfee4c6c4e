// Level records validate when their scene loads: a broken level (or a wave without its cover)
// stops the load with an error that names the file, the level and the problem.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/level/Level.h"
#include "game/level/LevelData.h"
#include "monetization/EventsTracking/AppMetricaAnalytics.h"

namespace {

using engine::Json;

// Puts the given record into a small scene as the sole entry of the EnemyManager's Level array and
// returns the errors of adding that scene; an empty list means the record was accepted. Records
// refer to objects by the ids listed here (spawn, w1, w2, L1, cover), so a case that uses another
// id needs its object added.
std::vector<std::string> Load(const Json& level) {
    game::RegisterLevelTypes();
    engine::Log::SetConsole(false);
    engine::Engine e({.contentDir = QM_CONTENT_DIR});
    // Order matters: EnemyManager is the fifth entry, so the expected messages say objects[4], and
    // an object inserted before it would change them.
    Json objects = Json::array({
        {{"id", "spawn"}, {"name", "Spawn"}},
        {{"id", "w1"}, {"name", "Wave1"}},
        {{"id", "w2"}, {"name", "Wave2"}},
        {{"id", "L1"}, {"name", "Warehouse"}},
        {{"name", "EnemyManager"},
         {"components", Json::array({{{"type", "EnemyManager"}, {"Level", Json::array({level})}}})}},
        {{"id", "cover"}, {"name", "Cover"}},
    });
    engine::SceneDef scene{"Bad", "scenes/Bad.json", {}};
    for (std::size_t i = 0; i < objects.size(); ++i)
        scene.roots.push_back(std::make_shared<engine::ObjectDef>(
            engine::ObjectDef{"scenes/Bad.json", "objects[" + std::to_string(i) + "]", objects[i]}));
    return e.AddSceneObjects(scene);
}

TEST(LevelData, BrokenLevelsStopTheSceneWithAnErrorNamingTheLevel) {
    Json wave = {{"noOfEnemies", 2}, {"coverPoint", "cover"}};
    Json noCover = {{"noOfEnemies", 2}};
    // The key is present but null, while noCover lacks the key: the two are reported with
    // different messages.
    Json emptyCover = {{"noOfEnemies", 2}, {"coverPoint", nullptr}};
    struct Case {
        const char* what;
        Json level;
        std::string expected;
    };
    // Messages are compared whole. They count the level from 1 in the text but from 0 in the path,
    // and quote the name of the levelObject, not its id. The valid case shows that the scene
    // around the record raises no error of its own.
    const Case cases[] = {
        {"valid", {{"PlayerSpawnPoint", "spawn"}, {"levelObject", "L1"}, {"Waves", {wave, wave}}, {"wavesObject", {"w1", "w2"}}}, ""},
        {"no spawn point", {{"levelObject", "L1"}, {"Waves", {wave}}, {"wavesObject", {"w1"}}},
         "scenes/Bad.json: objects[4].components[0].Level[0]: level 1 (\"Warehouse\") has no PlayerSpawnPoint"},
        {"empty waves", {{"PlayerSpawnPoint", "spawn"}, {"levelObject", "L1"}, {"Waves", Json::array()}, {"wavesObject", Json::array()}},
         "scenes/Bad.json: objects[4].components[0].Level[0]: level 1 (\"Warehouse\") has an empty wave list"},
        {"root count", {{"PlayerSpawnPoint", "spawn"}, {"levelObject", "L1"}, {"Waves", {wave, wave}}, {"wavesObject", {"w1"}}},
         "scenes/Bad.json: objects[4].components[0].Level[0]: level 1 (\"Warehouse\") has 2 waves but 1 wave roots in wavesObject"},
        // A wave's cover is where the player walks to: without it the walk has no end.
        {"wave without cover", {{"PlayerSpawnPoint", "spawn"}, {"levelObject", "L1"}, {"Waves", {wave, noCover}}, {"wavesObject", {"w1", "w2"}}},
         "scenes/Bad.json: objects[4].components[0].Level[0].Waves[1]: missing required field \"coverPoint\" of record"},
        {"wave with an empty cover", {{"PlayerSpawnPoint", "spawn"}, {"levelObject", "L1"}, {"Waves", {emptyCover}}, {"wavesObject", {"w1"}}},
         "scenes/Bad.json: objects[4].components[0].Level[0].Waves[0].coverPoint: a required reference is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto errors = Load(c.level);
        if (c.expected.empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            // Ends the test before errors[0] could be read from an empty list.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.expected);
        }
    }
}

// The last element becomes the value and each one before it a key wrapped around the rest, so a
// lone element is a bare string without braces.
TEST(LevelData, MetricaPathNestsItsElements) {
    using QuillmoorMonetization::EventsTracking::AppMetricaAnalytics;
    EXPECT_EQ(AppMetricaAnalytics::BuildPath({"Level3", "Wave1", "Begin"}), "{\"Level3\":{\"Wave1\":\"Begin\"}}");
    EXPECT_EQ(AppMetricaAnalytics::BuildPath({"Level3", "Completed"}), "{\"Level3\":\"Completed\"}");
    EXPECT_EQ(AppMetricaAnalytics::BuildPath({"Begin"}), "\"Begin\"");
}

}  // namespace
