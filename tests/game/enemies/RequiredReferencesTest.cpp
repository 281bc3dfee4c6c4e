// An enemy whose data lacks what its behaviour cannot work without is refused at load, with the
// file and the path of the missing reference, instead of playing a rifleman who never shoots
// from his gun or a baton that never knows its swing.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/enemies/Enemies.h"

namespace {

using engine::Json;

std::vector<std::string> Load(const Json& component) {
    game::RegisterEnemyTypes();
    engine::Log::SetConsole(false);
    engine::Engine e({.contentDir = QM_CONTENT_DIR});
    Json objects = Json::array({
        {{"id", "muzzle"}, {"name", "Muzzle"}},
        {{"id", "enemy"}, {"name", "Enemy"}, {"components", Json::array({{{"type", "FlagMeleeAttack"}}})}},
        {{"name", "Under test"}, {"components", Json::array({component})}},
    });
    engine::SceneDef scene{"Bad", "scenes/Bad.json", {}};
    for (std::size_t i = 0; i < objects.size(); ++i)
        scene.roots.push_back(std::make_shared<engine::ObjectDef>(
            engine::ObjectDef{"scenes/Bad.json", "objects[" + std::to_string(i) + "]", objects[i]}));
    return e.AddSceneObjects(scene);
}

TEST(RequiredReferences, AnEnemyWithoutWhatItCannotWorkWithoutIsRefusedNamingThePlace) {
    struct Case {
        const char* what;
        Json component;
        std::string expected;
    };
    const Case cases[] = {
        {"rifleman with his muzzle", {{"type", "EnemyAI"}, {"bulletSpawn", "muzzle"}}, ""},
        {"rifleman without a shot origin", {{"type", "EnemyAI"}},
         "scenes/Bad.json: objects[2].components[0]: missing required field \"bulletSpawn\" of component EnemyAI"},
        {"rifleman with an empty shot origin", {{"type", "EnemyAI"}, {"bulletSpawn", nullptr}},
         "scenes/Bad.json: objects[2].components[0].bulletSpawn: a required reference is empty"},
        {"baton with its swing flag", {{"type", "MeleeHit"}, {"flagAttack", "enemy"}}, ""},
        {"baton without its swing flag", {{"type", "MeleeHit"}},
         "scenes/Bad.json: objects[2].components[0]: missing required field \"flagAttack\" of component MeleeHit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto errors = Load(c.component);
        if (c.expected.empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.expected);
        }
    }
}

}  // namespace
