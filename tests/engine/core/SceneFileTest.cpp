// Scene files from a content directory: build list, layers, prefabs with overrides, load
// errors (nothing starts), asynchronous loads after the frame, objects kept across loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestTypes.h"

using namespace coretest;
using engine::Engine;
using engine::GameObject;
using engine::Json;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Gives each test its own content directory and call log. The tests create their engines in their
// own bodies, after SetUp has written the files, and may overwrite any of these files first.
class SceneFiles : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        // Components built from scene data cannot be handed a log pointer the way
        // AddComponent<Recorder>(&log) does, so LoggedRecorder finds the log through this global.
        g_sceneLog = &log;
        content.Write("settings/layers.json", R"({"layers": {"8": "Enemy", "9": "Cover"}})");
        // The position in this list is the scene index the tests use: Menu is 0, Level is 1 and
        // Broken is 2. The file for Broken is not written here; tests that load index 2 write it
        // themselves, and the list still loads without it.
        content.Write("scenes/build.json", R"({"scenes": [
            {"name": "Menu", "file": "scenes/menu.json"},
            {"name": "Level", "file": "scenes/level.json"},
            {"name": "Broken", "file": "scenes/broken.json"}]})");
        content.Write("scenes/menu.json", R"({"objects": [
            {"name": "Title", "components": [{"type": "LoggedRecorder", "note": "menu"}]}]})");
        // Brain refers to "gun", an id that is local to the prefab. Since several instances exist
        // at once, each one has to resolve it to its own Gun.
        content.Write("prefabs/enemy.json", R"({
            "name": "Enemy", "layer": "Enemy", "tag": "Enemy",
            "components": [{"type": "Health", "hp": 50}],
            "children": [
              {"id": "gun", "name": "Gun", "components": [{"type": "Everything", "count": 1, "label": "rifle"}]},
              {"name": "Brain", "components": [{"type": "Everything", "target": "gun"}]}
            ]})");
        // An override key names either a component on the prefab's root ("Health") or, with a
        // child in front of the colon, one on that child ("Gun:Everything"). Enemy B uses the same
        // prefab without overrides, so it shows whether Enemy A's changes leak into the shared
        // definition. Director refers to things by id, by name in a {"ref": ...} object and by
        // path.
        content.Write("scenes/level.json", R"({"objects": [
            {"id": "player", "name": "Player", "tag": "Player", "layer": "Default",
             "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
             "components": [{"type": "Health"}, {"type": "LoggedRecorder", "note": "player"}],
             "children": [{"name": "Camera", "position": [0, 1, 0], "active": false}]},
            {"name": "Enemy A", "prefab": "prefabs/enemy.json", "position": [10, 0, 0],
             "overrides": {"Health": {"hp": 75}, "Gun:Everything": {"label": "shotgun"}}},
            {"name": "Enemy B", "prefab": "prefabs/enemy.json",
             "components": [{"type": "LoggedRecorder", "note": "extra"}]},
            {"name": "Director", "components": [{"type": "Everything",
              "target": "player", "targetHealth": {"ref": "Player"}, "waypoints": ["Enemy A/Gun", "Player/Camera"]}]}
        ]})");
    }
    // Cleared before the fixture and its log are destroyed, so the global does not keep pointing
    // at a dead log.
    void TearDown() override { g_sceneLog = nullptr; }

    CallLog log;
    TempContent content;
};

}  // namespace

TEST_F(SceneFiles, ALevelLoadsWithPrefabsOverridesLayersAndReferences) {
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error)) << error;
    EXPECT_EQ(e.SceneIndexOf("Level"), 1);
    EXPECT_EQ(e.NameToLayer("Cover"), 9);
    EXPECT_EQ(e.LayerToName(8), "Enemy");
    // Outside a frame the load is complete when this returns, so the objects can be looked up at
    // once. The result is the list of errors, empty on success.
    auto problems = e.LoadSceneNow(1);
    ASSERT_THAT(problems, testing::IsEmpty());
    EXPECT_EQ(e.activeSceneName(), "Level");

    GameObject* player = e.Find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tag, "Player");
    EXPECT_EQ(player->transform().position(), engine::Vec3(1, 2, 3));
    EXPECT_EQ(player->transform().localScale(), engine::Vec3(2, 2, 2));
    EXPECT_NEAR(player->transform().eulerAngles().y, 90, 1e-3);
    // Guarded so that a missing child fails the assertion below instead of dereferencing null.
    GameObject* camera = player->transform().Find("Camera") ? &player->transform().Find("Camera")->gameObject() : nullptr;
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->activeSelf());
    // Local (0, 1, 0) under a parent at (1, 2, 3), scaled 2, turned about y.
    EXPECT_NEAR(glm::distance(camera->transform().position(), engine::Vec3(1, 4, 3)), 0, 1e-4);

    GameObject* a = e.Find("Enemy A");
    GameObject* b = e.Find("Enemy B");
    ASSERT_TRUE(a && b);
    // The prefab says "Enemy"; the number comes from settings/layers.json, where the key "8"
    // carries that name.
    EXPECT_EQ(a->layer, 8);
    EXPECT_EQ(a->tag, "Enemy");
    // The position comes from the scene entry; the prefab sets none.
    EXPECT_EQ(a->transform().position().x, 10);
    EXPECT_EQ(a->GetComponent<Health>()->hp, 75) << "override";
    // Both enemies come from one prefab file, so 50 here beside 75 above shows that overrides are
    // merged into a copy and not into the prefab itself.
    EXPECT_EQ(b->GetComponent<Health>()->hp, 50) << "prefab value";
    EXPECT_EQ(a->transform().Find("Gun")->gameObject().GetComponent<Everything>()->label, "shotgun");
    EXPECT_EQ(b->transform().Find("Gun")->gameObject().GetComponent<Everything>()->label, "rifle");
    EXPECT_NE(b->GetComponent<LoggedRecorder>(), nullptr) << "an instance can add components";

    // Each instance's references point at its own parts, not the first instance's.
    for (GameObject* enemy : {a, b}) {
        auto* brain = enemy->transform().Find("Brain")->gameObject().GetComponent<Everything>();
        EXPECT_EQ(brain->target.get(), &enemy->transform().Find("Gun")->gameObject()) << enemy->name;
    }

    auto* director = e.Find("Director")->GetComponent<Everything>();
    EXPECT_EQ(director->target.get(), player);
    // The data gives {"ref": "Player"}, which names the object; the field then holds the Health
    // component found on it.
    EXPECT_EQ(director->targetHealth.get(), player->GetComponent<Health>());
    ASSERT_EQ(director->waypoints.size(), 2u);
    // The path starts with the instance's name in the scene, "Enemy A", not with the prefab's own
    // name "Enemy".
    EXPECT_EQ(director->waypoints[0].get(), &a->transform().Find("Gun")->gameObject());
    EXPECT_EQ(director->waypoints[1].get(), camera) << "references may name inactive objects";

    // Player and Enemy B carry the scene's only LoggedRecorders, so nothing else appears. Awake
    // and OnEnable run as a pair for one object before the next object's turn; it is not all
    // Awakes first.
    EXPECT_THAT(log, ElementsAre("Player.Awake", "Player.OnEnable", "Enemy B.Awake", "Enemy B.OnEnable"))
        << "every object of the scene awakes after all exist, in file order";
}

TEST_F(SceneFiles, PrefabInstantiatesAtAPoseAndObjectsCloneFromTheirDefinition) {
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty());
    // Pairs the path with the loaded definition. The reference tests false when there is no
    // definition, and the message printed below then says why.
    engine::PrefabRef ref{"prefabs/enemy.json", e.LoadPrefab("prefabs/enemy.json", &error)};
    ASSERT_TRUE(ref) << error;
    GameObject* spawned = e.Instantiate(ref, {5, 0, 5}, engine::EulerDegrees({0, 180, 0}));
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->transform().position(), engine::Vec3(5, 0, 5));
    EXPECT_EQ(spawned->GetComponent<Health>()->hp, 50);
    auto* brain = spawned->transform().Find("Brain")->gameObject().GetComponent<Everything>();
    // Two other objects named "Gun" are alive in the loaded scene, so the target must come from
    // the spawned instance and not from a search of the scene.
    EXPECT_EQ(brain->target.get(), &spawned->transform().Find("Gun")->gameObject());
    // References by a path under the prefab's root name the spawned object's own parts.
    content.Write("prefabs/turret.json", R"({"name": "Turret",
        "components": [{"type": "Everything", "target": "Barrel/Tip", "waypoints": ["Barrel"]}],
        "children": [{"name": "Barrel", "children": [{"name": "Tip"}]}]})");
    engine::PrefabRef turret{"prefabs/turret.json", e.LoadPrefab("prefabs/turret.json", &error)};
    ASSERT_TRUE(turret) << error;
    // The first turret is still alive when the second is built, with the same names inside, so the
    // second pass fails if paths are resolved from the scene's roots instead of from the instance.
    for (int i = 0; i < 2; ++i) {
        GameObject* t = e.Instantiate(turret, {0, 0, 0}, engine::Quat(1, 0, 0, 0));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, "Turret");
        auto* aim = t->GetComponent<Everything>();
        EXPECT_EQ(aim->target.get(), &t->transform().Find("Barrel/Tip")->gameObject());
        ASSERT_EQ(aim->waypoints.size(), 1u);
        EXPECT_EQ(aim->waypoints[0].get(), &t->transform().Find("Barrel")->gameObject());
    }

    GameObject* a = e.Find("Enemy A");
    // Moved away from the (10, 0, 0) of the scene file, so the clone's position below can only
    // come from the live object.
    a->transform().SetPosition({-4, 0, 0});
    GameObject* clone = e.Instantiate(*a);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->transform().position(), engine::Vec3(-4, 0, 0));
    // 75 is the override from the scene entry, not the prefab's 50, so the clone is built from the
    // merged definition.
    EXPECT_EQ(clone->GetComponent<Health>()->hp, 75);
}

struct SceneErrorCase {
    const char* name;
    const char* file;      // file to write
    const char* text;      // its contents
    // Only the first error is compared, so a case may produce further ones.
    const char* expected;  // substring of the first error
};

// SceneFiles already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SceneFileErrors : public SceneFiles, public testing::WithParamInterface<SceneErrorCase> {};

TEST_P(SceneFileErrors, NameFileAndPathAndNothingStarts) {
    QuietLog quiet;
    const auto& c = GetParam();
    content.Write(c.file, c.text);
    Engine e({.contentDir = content.Path()});
    std::string error;
    // The list loads even though the scene it names is broken, because scene files are not read
    // until they are asked for.
    ASSERT_TRUE(e.LoadBuildList(&error));
    // Index 2 is "Broken", whose file the line above has just written.
    auto problems = e.LoadSceneNow(2);
    ASSERT_FALSE(problems.empty());
    EXPECT_THAT(problems.front(), HasSubstr(c.expected)) << testing::PrintToString(problems);
    // The errors are both returned and kept on the engine, for code that did not make the call
    // itself.
    EXPECT_EQ(e.sceneErrors(), problems);
    EXPECT_EQ(e.objectCount(), 0u);
    // Runs a whole frame to show that nothing was merely postponed: a callback left waiting would
    // land in the log now.
    e.Tick(kFrame);
    EXPECT_THAT(log, testing::IsEmpty()) << "no callback of a broken scene runs";
}

// In UnknownComponentType the first object is valid and has a LoggedRecorder, so the empty log
// shows that the error in the second object stops the first from waking too. MalformedJson points
// at column 27, the "]" that follows the comma where another key should stand. LayerNumberBeyond31
// uses 4294967296, which is 2 to the power 32 and would turn into layer 0 if it were cut to 32
// bits before the range check. OverrideOfMissingComponent names a real child, "Gun", that has an
// Everything but no Health.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileErrors,
    testing::Values(
        SceneErrorCase{"UnknownComponentType", "scenes/broken.json",
                       R"({"objects": [{"name": "A", "components": [{"type": "LoggedRecorder"}]},
                                       {"name": "B", "components": [{"type": "Teleporter"}]}]})",
                       "scenes/broken.json: objects[1].components[0]: unknown component type \"Teleporter\""},
        SceneErrorCase{"UnknownField", "scenes/broken.json",
                       R"({"objects": [{"name": "A", "components": [{"type": "LoggedRecorder", "nots": "x"}]}]})",
                       "scenes/broken.json: objects[0].components[0]: unknown field \"nots\" of component LoggedRecorder"},
        SceneErrorCase{"WrongValueType", "scenes/broken.json",
                       R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Health", "hp": "lots"}]}]}]})",
                       "scenes/broken.json: objects[0].children[0].components[0].hp: expected an integer, found a string"},
        SceneErrorCase{"DanglingReference", "scenes/broken.json",
                       R"({"objects": [{"name": "A", "components": [{"type": "LoggedRecorder"}, {"type": "Everything", "target": "Ghost"}]}]})",
                       "scenes/broken.json: objects[0].components[1].target: reference to \"Ghost\" does not name any object"},
        SceneErrorCase{"MissingRequiredField", "scenes/broken.json",
                       R"({"objects": [{"name": "A", "components": [{"type": "Everything", "level": {"waves": [{}]}}]}]})",
                       "scenes/broken.json: objects[0].components[0].level.waves[0]: missing required field \"count\""},
        SceneErrorCase{"MalformedJson", "scenes/broken.json", R"({"objects": [{"name": "A",]})",
                       "scenes/broken.json: line 1, column 27: malformed JSON: syntax error"},
        SceneErrorCase{"NotAScene", "scenes/broken.json", R"([1, 2])", "scenes/broken.json: a scene file holds"},
        SceneErrorCase{"UnknownObjectKey", "scenes/broken.json", R"({"objects": [{"name": "A", "posiiton": [0, 0, 0]}]})",
                       "scenes/broken.json: objects[0]: unknown object key \"posiiton\""},
        SceneErrorCase{"BadPosition", "scenes/broken.json", R"({"objects": [{"name": "A", "position": [0, "up", 0]}]})",
                       "scenes/broken.json: objects[0].position: expected an array of 3 numbers"},
        SceneErrorCase{"UnknownLayer", "scenes/broken.json", R"({"objects": [{"name": "A", "layer": "Lava"}]})",
                       "scenes/broken.json: objects[0].layer: unknown layer \"Lava\""},
        SceneErrorCase{"LayerNumberBeyond31", "scenes/broken.json", R"({"objects": [{"name": "A", "layer": 4294967296}]})",
                       "scenes/broken.json: objects[0].layer: expected a layer name or a number 0..31"},
        SceneErrorCase{"DuplicateId", "scenes/broken.json", R"({"objects": [{"id": "x"}, {"id": "x"}]})",
                       "scenes/broken.json: objects[1].id: duplicate object id \"x\""},
        SceneErrorCase{"MissingPrefab", "scenes/broken.json", R"({"objects": [{"prefab": "prefabs/none.json"}]})",
                       "objects[0].prefab: prefabs/none.json: cannot be read"},
        SceneErrorCase{"PrefabOutsideContent", "scenes/broken.json", R"({"objects": [{"prefab": "../secret.json"}]})",
                       "must stay inside the content directory"},
        SceneErrorCase{"OverrideOfMissingComponent", "scenes/broken.json",
                       R"({"objects": [{"prefab": "prefabs/enemy.json", "overrides": {"Gun:Health": {"hp": 1}}}]})",
                       "scenes/broken.json: objects[0].overrides.Gun:Health: the prefab has no component \"Health\" on \"Gun\""},
        SceneErrorCase{"WrongTypeInOverride", "scenes/broken.json",
                       R"({"objects": [{"prefab": "prefabs/enemy.json", "overrides": {"Health": {"hp": "x"}}}]})",
                       "scenes/broken.json: objects[0].overrides.Health.hp: expected an integer"}),
    [](const testing::TestParamInfo<SceneErrorCase>& info) { return info.param.name; });

TEST_F(SceneFiles, ErrorsInsidePrefabsAndLoopsAreReportedFromTheScene) {
    QuietLog quiet;
    content.Write("prefabs/bad.json", R"({"name": "Bad", "components": [{"type": "Health", "hp": false}]})");
    // This prefab contains itself, so expanding it would not end; the limit on nesting depth is
    // what stops it.
    content.Write("prefabs/loop.json", R"({"name": "Loop", "children": [{"prefab": "prefabs/loop.json"}]})");
    for (const char* prefab : {"prefabs/bad.json", "prefabs/loop.json"}) {
        // The first literal ends inside the opened JSON string and the last one closes it, giving
        // {"objects": [{"prefab": "prefabs/bad.json"}]} on the first pass.
        content.Write("scenes/broken.json", std::string(R"({"objects": [{"prefab": ")") + prefab + R"("}]})");
        // A new engine for each prefab, since an engine keeps the scene definitions it has read
        // and would not see the rewritten file.
        Engine e({.contentDir = content.Path()});
        std::string error;
        ASSERT_TRUE(e.LoadBuildList(&error));
        auto problems = e.LoadSceneNow(2);
        ASSERT_FALSE(problems.empty()) << prefab;
        // An error inside a prefab carries the prefab's own file name and a path that starts at
        // its root, so it can be found without knowing which scene used it.
        EXPECT_THAT(problems.front(), HasSubstr(std::string(prefab) == "prefabs/bad.json"
                                                    ? "prefabs/bad.json: components[0].hp: expected an integer"
                                                    : "prefabs nest deeper than 16 levels"));
        EXPECT_EQ(e.objectCount(), 0u);
    }
}

TEST_F(SceneFiles, FailedInstantiateDuringAFrameLeavesOtherDestroyedObjectsIntact) {
    QuietLog quiet;
    content.Write("prefabs/bad.json", R"({"name": "Bad", "components": [{"type": "Nope"}]})");
    Engine e({.contentDir = content.Path()});
    auto* victim = e.CreateObject("Victim")->AddComponent<Recorder>(&log);
    auto* actor = e.CreateObject("Actor")->AddComponent<Recorder>(&log);
    auto* later = e.CreateObject("Later")->AddComponent<Recorder>(&log);
    // Runs one undisturbed frame first; the log is then cleared, so the checks below see just the
    // frame with the failure.
    e.Tick(kFrame);
    log.clear();
    // Runs in the middle of the update phase. Victim is already waiting for destruction when the
    // failed instance has to be cleaned up, so that cleanup must remove its own objects and leave
    // the waiting ones and the update list alone.
    actor->onUpdate = [&](Recorder& self) {
        self.engine().Destroy(&victim->gameObject());
        std::string error;
        auto def = self.engine().LoadPrefab("prefabs/bad.json", &error);
        std::vector<std::string> errors;
        // The unknown type is reported through the error list, and null tells the caller that no
        // object was made.
        EXPECT_EQ(self.engine().Instantiate(def, nullptr, &errors), nullptr);
        EXPECT_THAT(errors, ElementsAre(HasSubstr("unknown component type \"Nope\"")));
    };
    e.Tick(kFrame);
    // Each callback appears exactly once, so Victim was neither skipped nor destroyed a second
    // time by the cleanup.
    EXPECT_THAT(Only(log, "Victim.On"), ElementsAre("Victim.OnDisable", "Victim.OnDestroy"));
    EXPECT_THAT(Only(log, "Later."), testing::IsSupersetOf({"Later.Update", "Later.LateUpdate"}))
        << "the update list is not disturbed mid-phase";
    // Three objects were created and Victim is gone; anything left over from "Bad" would raise the
    // count.
    EXPECT_EQ(e.objectCount(), 2u);
    (void)later;
}

TEST_F(SceneFiles, LoadsTakeEffectAfterTheFrameAndAreTraced) {
    Engine e({.contentDir = content.Path()});
    // Records have to be kept from before the request, since the end of the test reads them back.
    e.trace().KeepInMemory(true);
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    auto* title = e.Find("Title")->GetComponent<LoggedRecorder>();
    // Shared ownership lets the test look at the operation after the component that started it has
    // been destroyed by the load.
    std::shared_ptr<engine::SceneLoadOperation> op;
    bool stillThere = false;
    title->onUpdate = [&](Recorder& self) {
        // Keeps the callback to a single request, however often it is called.
        if (op) return;
        op = self.engine().LoadSceneAsync(1);
        // Checked inside the callback, right after the request: the new scene's Player must not
        // exist yet and the old scene's Title must still be found.
        stillThere = self.engine().Find("Player") == nullptr && self.engine().Find("Title") == &self.gameObject();
    };
    // One tick is enough: the update asks for the load and the end of the same frame carries it
    // out, so the operation is already done below.
    e.Tick(kFrame);
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(stillThere) << "nothing changes during the frame that asked";
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_EQ(e.Find("Title"), nullptr);
    EXPECT_NE(e.Find("Player"), nullptr);
    EXPECT_EQ(e.activeSceneIndex(), 1);
    auto title_ = Only(log, "Title.On");
    // The filter "Title.On" leaves out Awake and the update calls. OnEnable dates from the first
    // load; the other two come from the scene being replaced.
    EXPECT_THAT(title_, ElementsAre("Title.OnEnable", "Title.OnDisable", "Title.OnDestroy"));
    // Turns a log entry into its index. An absent entry gives log.size(), so a missing
    // Title.OnDestroy would fail the comparison below.
    auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_LT(pos("Title.OnDestroy"), pos("Player.Awake")) << "the old scene goes before the new one wakes";

    std::vector<Json> scene;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "scene") scene.push_back(r);
    // Just the request and its completion are expected; the immediate load of Menu at the start of
    // the test adds no record of this kind.
    ASSERT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene[0]["op"], "load");
    EXPECT_EQ(scene[0]["name"], "Level");
    EXPECT_EQ(scene[0]["async"], true);
    EXPECT_EQ(scene[1]["op"], "loaded");
    EXPECT_EQ(scene[1]["index"], 1);
    EXPECT_EQ(scene[0]["frame"], scene[1]["frame"]) << "loaded at the end of the frame that asked";

    // True means that the request was accepted, not that the scene is loaded; the active scene
    // changes with the tick below.
    EXPECT_TRUE(e.LoadScene("Menu"));
    EXPECT_NE(e.Find("Player"), nullptr) << "a synchronous request waits for the end of the frame too";
    e.Tick(kFrame);
    EXPECT_EQ(e.activeSceneName(), "Menu");
    {
        QuietLog quiet;
        // Requests that cannot be met are refused at the call itself: "Nowhere" is not in the
        // build list, and 7 is past its last index, 2.
        EXPECT_FALSE(e.LoadScene("Nowhere"));
        EXPECT_FALSE(e.LoadScene(7));
    }
}

TEST_F(SceneFiles, LoadSceneNowDuringAFrameWaitsForItsEnd) {
    QuietLog quiet;
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    auto* title = e.Find("Title")->GetComponent<LoggedRecorder>();
    bool alive = false;
    title->onUpdate = [&](Recorder& self) {
        // Even the immediate form has to wait here, because unloading the scene now would destroy
        // the component whose callback is running.
        self.engine().LoadSceneNow(1);
        alive = self.engine().Find("Title") == &self.gameObject();
    };
    e.Tick(kFrame);
    EXPECT_TRUE(alive);
    // No second tick is needed; the waiting load was carried out at the end of the frame that
    // asked.
    EXPECT_EQ(e.activeSceneName(), "Level");
}

TEST_F(SceneFiles, KeptObjectsSurviveLoadsWithTheirChildren) {
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    GameObject* keeper = e.CreateObject("Keeper");
    auto* kept = keeper->AddComponent<Recorder>(&log);
    e.CreateObject("Child", &keeper->transform());
    // The call is made on the deepest object, two levels below Keeper, yet the whole tree up to
    // its root has to be kept.
    e.DontDestroyOnLoad(e.CreateObject("Deep", &e.Find("Keeper/Child")->transform()));
    GameObject* temp = e.CreateObject("Temp");
    // The reference turns empty when its object is destroyed, so it can still be tested after the
    // load, when the raw pointer no longer may be used.
    engine::Ref<GameObject> tempRef(temp);
    // Temp was made by code and not by the scene file, but it goes with the old scene all the
    // same, as it was not marked to be kept.
    ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty());
    // Compares with the old pointer: the same object must survive, not a rebuilt one of the same
    // name.
    EXPECT_EQ(e.Find("Keeper"), keeper);
    EXPECT_NE(e.Find("Keeper/Child/Deep"), nullptr);
    EXPECT_FALSE(tempRef);
    EXPECT_EQ(e.Find("Title"), nullptr);
    // A second load shows that the mark lasts and is not used up by the first.
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    EXPECT_EQ(e.Find("Keeper"), keeper);
    EXPECT_THAT(Only(log, "Keeper.On"), ElementsAre("Keeper.OnEnable")) << "never disabled by a load";
    (void)kept;
}

TEST_F(SceneFiles, BadBuildListAndLayersFilesAreReported) {
    QuietLog quiet;
    struct Case {
        const char* text;
        const char* expected;
    };
    // The rows cover an entry without its "file", a missing "scenes" key and text that stops
    // early. The last text is 12 characters long, so the error is placed at column 12, where the
    // input ends.
    const Case cases[] = {
        {R"({"scenes": [{"name": "A"}]})", "scenes/build.json: scenes[0]: needs \"name\" and \"file\" strings"},
        {R"({"levels": []})", "scenes/build.json: expected {\"scenes\""},
        {R"({"scenes": [)", "scenes/build.json: line 1, column 12: malformed JSON"},
    };
    for (const auto& c : cases) {
        content.Write("scenes/build.json", c.text);
        Engine e({.contentDir = content.Path()});
        std::string error;
        EXPECT_FALSE(e.LoadBuildList(&error));
        EXPECT_THAT(error, HasSubstr(c.expected));
    }
    // The names are given as an array here, without the layer numbers as keys, so the file as a
    // whole is unusable.
    content.Write("settings/layers.json", R"({"layers": ["Enemy"]})");
    Engine e({.contentDir = content.Path()});
    e.trace().KeepInMemory(true);
    // -1 is the answer for an unknown name; it cannot be mistaken for a layer, since layers run
    // from 0 to 31.
    EXPECT_EQ(e.NameToLayer("Enemy"), -1);
    EXPECT_EQ(e.NameToLayer("Default"), 0) << "built-in layers stay";

    // One good entry among four bad ones: "Enemy" is no number, "0x" merely starts like one, "40"
    // is above 31, and "9" has a number where a name belongs. The bad ones must be skipped one by
    // one without losing "8".
    content.Write("settings/layers.json", R"({"layers": {"Enemy": "Enemy", "0x": "Hex", "40": "Far", "9": 3, "8": "Cover"}})");
    Engine named({.contentDir = content.Path()});
    // Reading "Enemy" or "0x" leniently would give 0 and rename the built-in layer, so the key has
    // to be a number from end to end.
    EXPECT_EQ(named.LayerToName(0), "Default") << "a key that is not a number renames nothing";
    EXPECT_EQ(named.NameToLayer("Enemy"), -1);
    EXPECT_EQ(named.NameToLayer("Hex"), -1);
    EXPECT_EQ(named.NameToLayer("Far"), -1);
    // An unnamed layer answers with an empty string; the refused entry for 9 left it that way.
    EXPECT_EQ(named.LayerToName(9), "");
    EXPECT_EQ(named.NameToLayer("Cover"), 8) << "the good entries still count";
}

// A clone is built outside the scope that gave its original's ids their meaning: references
// inside the original's tree go to the clone's own parts, references outside it to the same
// live objects, and a target gone since leaves the field empty instead of failing the clone.
TEST_F(SceneFiles, ClonesResolveReferencesInsideToTheirOwnPartsAndOutsideToTheSameObjects) {
    // Replaces the fixture's build list, so "Squad" is now index 0.
    content.Write("scenes/build.json", R"({"scenes": [{"name": "Squad", "file": "scenes/squad.json"}]})");
    // Mixes the cases on purpose. Seen from Squad, "leader", "gunner" and "squad" itself lie
    // inside the tree, while "player", "crate" and the path "Player/Camera" lie outside it. Leader
    // and Gunner refer to one another and back up to the root, and Raider adds a prefab with ids
    // of its own.
    content.Write("scenes/squad.json", R"({"objects": [
        {"id": "player", "name": "Player", "components": [{"type": "Health"}],
         "children": [{"id": "cam", "name": "Camera"}]},
        {"id": "crate", "name": "Crate"},
        {"id": "squad", "name": "Squad", "components": [{"type": "Everything",
           "target": "leader", "targetHealth": "player", "waypoints": ["squad", "Player/Camera", "crate"]}],
         "children": [
           {"id": "leader", "name": "Leader", "components": [{"type": "Health"},
              {"type": "Everything", "target": "player", "waypoints": ["squad", "gunner"]}]},
           {"id": "gunner", "name": "Gunner", "components": [{"type": "Everything", "targetHealth": "leader"}]},
           {"name": "Raider", "prefab": "prefabs/enemy.json"}
         ]}
    ]})");
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error)) << error;
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    GameObject* player = e.Find("Player");
    GameObject* camera = &player->transform().Find("Camera")->gameObject();
    GameObject* squad = e.Find("Squad");
    ASSERT_TRUE(player && squad);

    // Used for a clone of the original and for a clone of that clone. A failed ASSERT leaves just
    // this lambda, so the test goes on after it.
    auto check = [&](GameObject* original, GameObject* clone) {
        SCOPED_TRACE(clone->name);
        ASSERT_NE(clone, original);
        // Parts are looked up from the clone's own transform, because every squad in the scene has
        // children with the same names.
        GameObject* leader = &clone->transform().Find("Leader")->gameObject();
        GameObject* gunner = &clone->transform().Find("Gunner")->gameObject();
        GameObject* raider = &clone->transform().Find("Raider")->gameObject();
        auto* root = clone->GetComponent<Everything>();
        EXPECT_EQ(root->target.get(), leader) << "inside: the clone's own leader";
        EXPECT_EQ(root->targetHealth.get(), player->GetComponent<Health>()) << "outside: the live player";
        ASSERT_EQ(root->waypoints.size(), 3u);
        EXPECT_EQ(root->waypoints[0].get(), clone) << "a reference to the original itself names the clone";
        EXPECT_EQ(root->waypoints[1].get(), camera);
        EXPECT_EQ(root->waypoints[2].get(), e.Find("Crate"));
        auto* lead = leader->GetComponent<Everything>();
        EXPECT_EQ(lead->target.get(), player);
        ASSERT_EQ(lead->waypoints.size(), 2u);
        EXPECT_EQ(lead->waypoints[0].get(), clone);
        EXPECT_EQ(lead->waypoints[1].get(), gunner);
        // A reference between siblings: both lie inside the cloned tree, so it moves to the
        // clone's Leader. Cloning Gunner alone, further down, gives the opposite result.
        EXPECT_EQ(gunner->GetComponent<Everything>()->targetHealth.get(), leader->GetComponent<Health>());
        // A prefab instance inside the clone keeps resolving its own parts.
        EXPECT_EQ(raider->transform().Find("Brain")->gameObject().GetComponent<Everything>()->target.get(),
                  &raider->transform().Find("Gun")->gameObject());
    };

    GameObject* clone = e.Instantiate(*squad);
    ASSERT_NE(clone, nullptr);
    check(squad, clone);
    // The first clone comes from a definition whose ids were meant for the original squad, so
    // resolving them once more must go by the clone's tree and not lead back to the original.
    GameObject* second = e.Instantiate(*clone);
    ASSERT_NE(second, nullptr);
    check(clone, second);
    // The first clone's parts, not the original's, for the clone of a clone.
    EXPECT_NE(second->GetComponent<Everything>()->target.get(), &squad->transform().Find("Leader")->gameObject());

    // A child clones on its own: its sibling is outside it now and stays the original's.
    GameObject* gunner = &squad->transform().Find("Gunner")->gameObject();
    // Here the cloned tree is Gunner alone. Its "leader" is therefore an outside target, and the
    // clone has to share the original squad's live Leader.
    GameObject* gunnerClone = e.Instantiate(*gunner);
    ASSERT_NE(gunnerClone, nullptr);
    EXPECT_EQ(gunnerClone->GetComponent<Everything>()->targetHealth.get(),
              squad->transform().Find("Leader")->gameObject().GetComponent<Health>());

    // A target destroyed since leaves the clone's field empty; the clone still builds.
    e.Destroy(e.Find("Crate"));
    // Destruction waits for the end of the frame, so one has to pass before Crate is really gone.
    e.Tick(1.0 / 60);
    GameObject* late = e.Instantiate(*squad);
    ASSERT_NE(late, nullptr);
    // The list keeps its length of three: the lost target becomes an empty entry in its own place,
    // and the camera before it still resolves.
    ASSERT_EQ(late->GetComponent<Everything>()->waypoints.size(), 3u);
    EXPECT_EQ(late->GetComponent<Everything>()->waypoints[2].get(), nullptr);
    EXPECT_EQ(late->GetComponent<Everything>()->waypoints[1].get(), camera);
}

TEST_F(SceneFiles, AReloadedSceneIsBuiltAgainFromTheDefinitionsReadTheFirstTime) {
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty());
    e.Find("Enemy A")->GetComponent<Health>()->hp = 1;  // a live change must not reach the definitions
    // With the file gone, a load that tried to read it again would fail, so success below proves
    // that the kept definition was used.
    std::filesystem::remove(content.Path() / "scenes/level.json");
    // Loads twice, so a reload that used up or altered the kept definitions would show on the
    // second pass.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty()) << "the file is read once";
        ASSERT_NE(e.Find("Enemy A"), nullptr);
        // The live value was set to 1 above; 75 is the override, so the object was built anew from
        // the definition.
        EXPECT_EQ(e.Find("Enemy A")->GetComponent<Health>()->hp, 75);
        EXPECT_EQ(e.Find("Enemy A/Gun")->GetComponent<Everything>()->label, "shotgun");
        EXPECT_EQ(e.Find("Player")->transform().localScale(), engine::Vec3(2, 2, 2));
        // Exactly two, so the enemies of the previous load are gone and do not pile up beside the
        // new ones.
        EXPECT_EQ(e.FindGameObjectsWithTag("Enemy").size(), 2u);
    }
}

// A reload reuses each prefab instance's merge with its prefab (which stays loaded for it, so the
// scene's next load reads no prefab file), but not a merge that failed: its error is reported at
// every load.
TEST_F(SceneFiles, KeptPrefabInstancesKeepTheirPrefabAndAFailedMergeIsTriedAgain) {
    QuietLog quiet;
    // Gun exists in the prefab but has no Health, so the prefab loads while merging this override
    // into it fails.
    content.Write("scenes/broken.json",
                  R"({"objects": [{"prefab": "prefabs/enemy.json", "overrides": {"Gun:Health": {"hp": 1}}}]})");
    Engine e({.contentDir = content.Path()});
    std::string error;
    ASSERT_TRUE(e.LoadBuildList(&error));
    // This load reads the enemy prefab and merges it into both instances; the file can be deleted
    // after it.
    ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty());
    std::filesystem::remove(content.Path() / "prefabs/enemy.json");
    // Moves to Menu, which uses no prefab, so no live object refers to the enemy prefab when
    // unused assets are released. What keeps it loaded is then the kept merges of the Level scene
    // alone.
    ASSERT_THAT(e.LoadSceneNow(0), testing::IsEmpty());
    e.ReleaseUnusedAssets();
    // Must succeed from memory: the prefab file is deleted, so reading it again would give a
    // "cannot be read" error.
    ASSERT_THAT(e.LoadSceneNow(1), testing::IsEmpty());
    EXPECT_EQ(e.Find("Enemy B")->GetComponent<Health>()->hp, 50);
    // Checks a child as well as the root, with and without overrides, so the kept merges of the
    // two instances must be complete and still separate.
    EXPECT_EQ(e.Find("Enemy B/Gun")->GetComponent<Everything>()->label, "rifle");
    EXPECT_EQ(e.Find("Enemy A")->GetComponent<Health>()->hp, 75);
    EXPECT_EQ(e.Find("Enemy A/Gun")->GetComponent<Everything>()->label, "shotgun");
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        // The complaint is about the missing component and not about an unreadable file, so the
        // prefab is still in memory. Getting the same single error on the second pass shows that
        // the failed merge was not kept as if it had worked.
        EXPECT_THAT(e.LoadSceneNow(2), ElementsAre(HasSubstr("objects[0].overrides.Gun:Health: the prefab has no component")));
    }
}
