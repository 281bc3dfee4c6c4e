// Field reflection (every codec kind, records with lists, enums by name, references) and
// registered operations with typed arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestTypes.h"

using namespace coretest;
using engine::Engine;
using engine::Json;
using testing::HasSubstr;

namespace {

// Builds one object from a definition in memory; returns the errors.
std::vector<std::string> Build(Engine& e, Json objects, const std::string& file = "test.json") {
    engine::SceneDef scene;
    scene.file = file;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The second argument is the path that error messages start from: the second entry of the
        // array gets "objects[1]", and deeper readers append parts such as ".components[0].speed".
        scene.roots.push_back(std::make_shared<engine::ObjectDef>(
            engine::ObjectDef{file, "objects[" + std::to_string(i) + "]", objects[i]}));
    }
    return e.AddSceneObjects(scene);
}

}  // namespace

TEST(Reflection, EveryFieldKindReadsFromDataAndWritesBack) {
    RegisterTestTypes();
    TempContent content;
    content.Write("prefabs/bolt.json", R"({"name": "Bolt"})");
    // The content directory is needed here because the "spawn" field names a prefab file that has
    // to be loaded.
    Engine e({.contentDir = content.Path()});
    auto errors = Build(e, Json::parse(R"([
      {"id": "hero", "name": "Hero", "components": [{"type": "Health", "hp": 40}],
       "children": [{"name": "Hand"}]},
      {"name": "Thing", "components": [{"type": "Everything",
        "flag": true, "count": -3, "big": 5000000000, "speed": 2.5, "precise": 0.125, "label": "hi",
        "size": [1, 2], "offset": [1, 2, 3], "turn": [0, 90, 0], "tint": "#FF000080",
        "difficulty": "Hard", "names": ["a", "b"],
        "level": {"title": "L1", "waves": [
          {"count": 3, "delay": 0.5, "spawnPoints": [1, 2], "difficulty": "Normal"},
          {"count": 5, "spawnPoints": []}]},
        "target": "Hero/Hand", "targetHealth": "hero", "waypoints": ["hero", null, "Hero/Hand"],
        "spawn": "prefabs/bolt.json", "extra": {"any": [1, "x"]}}]}
    ])"));
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* t = e.Find("Thing")->GetComponent<Everything>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flag);
    EXPECT_EQ(t->count, -3);
    // 5000000000 does not fit in 32 bits, so this shows the field keeps its full width; the plain
    // int field refuses 3000000000 in the error cases below.
    EXPECT_EQ(t->big, 5000000000LL);
    EXPECT_FLOAT_EQ(t->speed, 2.5f);
    EXPECT_DOUBLE_EQ(t->precise, 0.125);
    EXPECT_EQ(t->label, "hi");
    EXPECT_EQ(t->size, engine::Vec2(1, 2));
    EXPECT_EQ(t->offset, engine::Vec3(1, 2, 3));
    EXPECT_NEAR(engine::ToEulerDegrees(t->turn).y, 90, 1e-3);
    EXPECT_FLOAT_EQ(t->tint.r, 1);
    // The last two digits of "#FF000080" are the alpha: hex 80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(t->tint.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(t->difficulty, Difficulty::Hard);
    EXPECT_THAT(t->names, testing::ElementsAre("a", "b"));
    ASSERT_EQ(t->level.waves.size(), 2u);
    EXPECT_EQ(t->level.waves[0].count, 3);
    EXPECT_THAT(t->level.waves[0].spawnPoints, testing::ElementsAre(1, 2));
    EXPECT_EQ(t->level.waves[0].difficulty, Difficulty::Normal);
    EXPECT_EQ(t->level.waves[1].count, 5);
    // References come in two spellings here: "Hero/Hand" is a path of object names, while "hero"
    // is the id from the definition, which differs from the name "Hero" by case.
    EXPECT_EQ(t->target.get(), e.Find("Hero/Hand"));
    // The data names an object, but the field holds a component, so the reader has to look up the
    // Health on the object that "hero" resolves to.
    EXPECT_EQ(t->targetHealth.get(), e.Find("Hero")->GetComponent<Health>());
    ASSERT_EQ(t->waypoints.size(), 3u);
    EXPECT_EQ(t->waypoints[0].get(), e.Find("Hero"));
    // A null in a list of references keeps its place as an empty entry, so the third waypoint
    // stays at index 2 and does not move up.
    EXPECT_FALSE(t->waypoints[1]);
    EXPECT_EQ(t->waypoints[2].get(), e.Find("Hero/Hand"));
    ASSERT_TRUE(t->spawn);
    EXPECT_EQ(t->spawn.def->json["name"], "Bolt");
    EXPECT_EQ(t->extra["any"][1], "x");

    // The same record description that read the fields writes them, so the checks below compare
    // the written form with the source text above, for example the enum as "Hard" and the prefab
    // as its path.
    Json out = engine::WriteRecord(t->type()->record, t);
    EXPECT_EQ(out["difficulty"], "Hard") << "enums are written by name";
    EXPECT_EQ(out["level"]["waves"][0]["difficulty"], "Normal");
    EXPECT_EQ(out["level"]["waves"][0]["spawnPoints"], Json::parse("[1, 2]"));
    EXPECT_EQ(out["spawn"], "prefabs/bolt.json");
    EXPECT_EQ(out["big"], 5000000000LL);
    // Angles are converted to a rotation on reading and back on writing, so they are compared with
    // a tolerance, unlike the integers.
    EXPECT_NEAR(out["turn"][1].get<double>(), 90, 1e-3);

    // What was written reads back to the same values.
    auto* copy = e.CreateObject("Copy")->AddComponent<Everything>();
    engine::LoadContext ctx;
    Json plain = out;
    // The reference and prefab fields are taken out, so only plain values are read back; the copy
    // keeps its defaults for these four keys.
    for (auto key : {"target", "targetHealth", "waypoints", "spawn"}) plain.erase(key);
    engine::ReadRecord(t->type()->record, copy, plain, ctx, "", "component Everything");
    EXPECT_TRUE(ctx.ok()) << ctx.errors().front();
    // The expected text starts from the copy's own record and is overlaid with each value that was
    // read in. A key that did not survive the round trip therefore makes the two dumps differ,
    // while the four erased keys are compared with themselves and play no part.
    EXPECT_EQ(engine::WriteRecord(t->type()->record, copy).dump(), [&] {
        Json expected = engine::WriteRecord(t->type()->record, copy);
        for (auto& [key, value] : plain.items()) expected[key] = value;
        return expected.dump();
    }());
    EXPECT_EQ(copy->level.waves[1].count, 5);
}

struct FieldErrorCase {
    // The generator at the end of the suite uses this as the test's name, so it has to be unique
    // among the cases and made of letters, digits or underscores.
    const char* name;
    const char* component;  // JSON of the component entry
    const char* expected;   // substring of the single error
};

class ReflectionFieldErrors : public testing::TestWithParam<FieldErrorCase> {};

TEST_P(ReflectionFieldErrors, NameTheFileThePathAndTheProblem) {
    RegisterTestTypes();
    QuietLog quiet;
    Engine e;
    // The component is wrapped in a single object, so paths start with "objects[0].components[0]".
    // Its name "Thing" matters too: one case refers to it and expects to find no Health there.
    Json objects = Json::array({{{"name", "Thing"}, {"components", Json::array({Json::parse(GetParam().component)})}}});
    auto errors = Build(e, objects, "levels/one.json");
    // Exactly one error is required, so a bad value must not set off follow-up errors, such as a
    // refused field also being reported as missing.
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_THAT(errors[0], HasSubstr("levels/one.json: "));
    EXPECT_THAT(errors[0], HasSubstr(GetParam().expected));
    EXPECT_EQ(e.objectCount(), 0u) << "nothing of a broken definition is kept";
}

// Indices in the paths count from zero: in NestedRecordListElement the "x" is the second spawn
// point of the second wave, hence "waves[1].spawnPoints[1]". IntOutOfRange uses 3000000000, which
// is above the 32-bit maximum of 2147483647. The Follower rows tell a required reference that is
// absent from one that is null or dangling; the first of them also sets "leaderHealth" to null and
// expects no complaint about that.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectionFieldErrors,
    testing::Values(
        FieldErrorCase{"WrongScalarType", R"({"type": "Everything", "speed": "fast"})",
                       "objects[0].components[0].speed: expected a number, found a string"},
        FieldErrorCase{"FractionForInt", R"({"type": "Everything", "count": 1.5})",
                       "objects[0].components[0].count: expected an integer, found a number"},
        FieldErrorCase{"IntOutOfRange", R"({"type": "Everything", "count": 3000000000})",
                       "objects[0].components[0].count: integer 3000000000 is out of range"},
        FieldErrorCase{"UnknownField", R"({"type": "Everything", "sped": 1})",
                       "objects[0].components[0]: unknown field \"sped\" of component Everything"},
        FieldErrorCase{"UnknownEnumName", R"({"type": "Everything", "difficulty": "Insane"})",
                       "objects[0].components[0].difficulty: unknown value \"Insane\" (one of: Easy, Normal, Hard)"},
        FieldErrorCase{"EnumAsNumber", R"({"type": "Everything", "difficulty": 2})",
                       "difficulty: expected an enum name, found an integer"},
        FieldErrorCase{"NestedRecordListElement",
                       R"({"type": "Everything", "level": {"waves": [{"count": 1}, {"count": 2, "spawnPoints": [1, "x"]}]}})",
                       "objects[0].components[0].level.waves[1].spawnPoints[1]: expected an integer, found a string"},
        FieldErrorCase{"MissingRequiredInRecord", R"({"type": "Everything", "level": {"waves": [{"delay": 1}]}})",
                       "objects[0].components[0].level.waves[0]: missing required field \"count\" of record"},
        FieldErrorCase{"VectorOfWrongLength", R"({"type": "Everything", "offset": [1, 2]})",
                       "offset: expected an array of 3 numbers"},
        FieldErrorCase{"RotationNotThreeAngles", R"({"type": "Everything", "turn": [0, "90", 0]})",
                       "objects[0].components[0].turn: expected an array of 3 numbers"},
        FieldErrorCase{"BadColour", R"({"type": "Everything", "tint": "red"})", "tint: expected a colour"},
        FieldErrorCase{"DanglingObjectRef", R"({"type": "Everything", "target": "Nobody"})",
                       "objects[0].components[0].target: reference to \"Nobody\" does not name any object"},
        FieldErrorCase{"RefToObjectWithoutThatComponent", R"({"type": "Everything", "targetHealth": "Thing"})",
                       "targetHealth: object \"Thing\" has no component of the referenced type"},
        FieldErrorCase{"RequiredReferenceMissing", R"({"type": "Follower", "leaderHealth": null})",
                       "objects[0].components[0]: missing required field \"leader\" of component Follower"},
        FieldErrorCase{"RequiredReferenceNull", R"({"type": "Follower", "leader": null})",
                       "objects[0].components[0].leader: a required reference is empty"},
        FieldErrorCase{"RequiredReferenceDangling", R"({"type": "Follower", "leader": "Nobody"})",
                       "objects[0].components[0].leader: reference to \"Nobody\" does not name any object"},
        FieldErrorCase{"UnknownComponentType", R"({"type": "Jetpack"})",
                       "objects[0].components[0]: unknown component type \"Jetpack\""},
        FieldErrorCase{"ComponentWithoutType", R"({"hp": 3})", "a component needs a \"type\" name"}),
    [](const testing::TestParamInfo<FieldErrorCase>& info) { return info.param.name; });

TEST(Reflection, OperationsTakeTypedArgumentsAndRejectWrongOnes) {
    RegisterTestTypes();
    Engine e;
    auto* h = e.CreateObject("H")->AddComponent<Health>();
    // Gives the "Aim" call below a live object to resolve "Enemy" to.
    e.CreateObject("Enemy");
    // An empty optional means the call ran; a failure returns its message instead. The 5 is added
    // to the starting hp of 100.
    EXPECT_EQ(engine::CallOperation(*h, "Heal", Json::array({5})), std::nullopt);
    EXPECT_EQ(h->hp, 105);
    EXPECT_EQ(engine::CallOperation(*h, "Heal", 7), std::nullopt) << "a single argument may come bare";
    EXPECT_EQ(h->hp, 112);
    // The outer array is the argument list, so these are three arguments: a string, an enum given
    // by name and a vector given as a nested array.
    EXPECT_EQ(engine::CallOperation(*h, "Tag", Json::parse(R"(["x", "Hard", [4, 0, 0]])")), std::nullopt);
    EXPECT_EQ(engine::CallOperation(*h, "Aim", Json::array({"Enemy"})), std::nullopt);
    // Null stands for an empty argument list, which is what an operation without parameters
    // accepts.
    EXPECT_EQ(engine::CallOperation(*h, "Reset", nullptr), std::nullopt);
    // The first entry shows that all three arguments of Tag arrived converted: the text, the enum
    // value and the vector's x of 4. The two heals add no entry.
    EXPECT_THAT(h->calls, testing::ElementsAre("x:Hard:4", "aim:Enemy", "Reset"));

    const auto* type = h->type();
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->FindOp("Tag"), nullptr);
    EXPECT_THAT(type->FindOp("Tag")->argTypes, testing::ElementsAre("string", "enum", "vec3"));

    struct Case {
        const char* op;
        Json args;
        const char* expected;
    };
    // The first three rows fail on the number of arguments, the next three on converting one of
    // them, and the last on the operation's name. Argument indices count from zero, so "Brutal",
    // the second argument of Tag, is reported as args[1].
    const Case cases[] = {
        {"Heal", Json::array(), "Health.Heal: expects 1 argument(s), got 0"},
        {"Heal", Json::array({1, 2}), "Health.Heal: expects 1 argument(s), got 2"},
        {"Reset", Json::array({1}), "Health.Reset: expects 0 argument(s), got 1"},
        {"Heal", Json::array({"five"}), "Health.Heal: args[0]: expected an integer, found a string"},
        {"Tag", Json::parse(R"(["x", "Brutal", [0, 0, 0]])"), "Health.Tag: args[1]: unknown value \"Brutal\""},
        {"Aim", Json::array({"Nobody"}), "Health.Aim: args[0]: reference to \"Nobody\" does not name any object"},
        {"Explode", Json::array(), "Health has no operation \"Explode\""},
    };
    for (const auto& c : cases) {
        auto error = engine::CallOperation(*h, c.op, c.args);
        // Asserted before the optional is dereferenced below; a call that wrongly succeeded has no
        // message to read.
        ASSERT_TRUE(error.has_value()) << c.op << " " << c.args.dump();
        EXPECT_THAT(*error, HasSubstr(c.expected));
    }
    // hp was 112 after the two heals and is back at 100 after the accepted calls. Had Heal run
    // with the first of its two surplus arguments, it would be 101 here.
    EXPECT_EQ(h->hp, 100) << "a rejected call does not run";
}

TEST(Reflection, UnregisteredComponentsHaveNoOperations) {
    Engine e;
    // The registry is global to the process, so types registered by other tests may already be in
    // it; Idle has to stay out of them for this test to hold.
    auto* idle = e.CreateObject("I")->AddComponent<Idle>();
    EXPECT_EQ(engine::CallOperation(*idle, "Anything", nullptr), "component has no registered type");
}

TEST(Reflection, RegisteredTypesAreFoundByNameAndTypeWithTheirUpdateFlags) {
    RegisterTestTypes();
    const auto* health = engine::TypeRegistry::Global().Find("Health");
    ASSERT_NE(health, nullptr);
    // Compares addresses, so the lookup by name and the lookup by C++ type must lead to the same
    // entry and not to two equal ones.
    EXPECT_EQ(health, engine::TypeRegistry::Global().Find(std::type_index(typeid(Health))));
    EXPECT_EQ(health->updateFlags, engine::kNoUpdates) << "Health has no per-frame callback";
    const auto* recorder = engine::TypeRegistry::Global().Find("LoggedRecorder");
    ASSERT_NE(recorder, nullptr);
    // An exact comparison, so a flag too many fails as well as a flag too few.
    EXPECT_EQ(recorder->updateFlags, engine::kUpdate | engine::kLateUpdate | engine::kFixedUpdate);
    // The second registration asks for another name but must return the existing entry; a new
    // entry would have a different address.
    EXPECT_EQ(&engine::RegisterComponent<Health>("Other name"), health) << "registration is idempotent";
}
