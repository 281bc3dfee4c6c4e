// Scenes built in part: a definition marked "part" is built only when the scene's build filter
// wants it; references to what was left out stay empty without an error; a part built later
// takes its written place (siblings, creation order) and fills the references made to it. The
// build-list check still builds every part. And teardown of many siblings and components at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "TestTypes.h"

using namespace coretest;
using engine::Engine;
using engine::GameObject;
using engine::Json;
using testing::HasSubstr;

namespace {

class OnlyParts : public engine::SceneBuildFilter {
public:
    std::set<std::string> wanted;
    std::vector<std::string> asked;
    bool BuildPart(const std::string& sceneFile, const std::string& part) override {
        asked.push_back(sceneFile + ":" + part);
        return wanted.count(part) > 0;
    }
};

const char* kScene = R"([
  {"id": "first", "name": "First", "components": [{"type": "Health", "hp": 10}]},
  {"name": "Holder", "children": [
    {"id": "a", "name": "A", "part": "one", "components": [{"type": "Health", "hp": 1}],
     "children": [{"id": "a_kid", "name": "AKid", "tag": "Enemy"}]},
    {"id": "b", "name": "B", "part": "two", "components": [{"type": "Health", "hp": 2}],
     "children": [{"id": "b_kid", "name": "BKid", "tag": "Enemy",
                   "components": [{"type": "Follower", "leader": "first", "leaderHealth": "first"}]}]},
    {"name": "C", "children": [{"name": "CKid", "tag": "Enemy"}]}
  ]},
  {"name": "Last", "components": [{"type": "Everything", "target": "b", "targetHealth": "b",
                                   "waypoints": ["a", "b_kid", "first"]},
                                  {"type": "Health", "hp": 99}]}
])";

std::vector<std::string> Build(Engine& e, const Json& objects, const std::string& file = "scene.json") {
    engine::SceneDef scene;
    scene.file = file;
    for (std::size_t i = 0; i < objects.size(); ++i)
        scene.roots.push_back(std::make_shared<engine::ObjectDef>(
            engine::ObjectDef{file, "objects[" + std::to_string(i) + "]", objects[i]}));
    return e.AddSceneObjects(scene);
}

std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> out;
    for (auto* go : objects) out.push_back(go->name);
    return out;
}

std::vector<int> HealthOrder(Engine& e) {
    std::vector<int> out;
    for (auto* h : e.FindObjectsOfType<Health>(true)) out.push_back(h->hp);
    return out;
}

}  // namespace

TEST(SceneParts, AnUnwantedPartWaitsUnbuiltAndTakesItsWrittenPlaceWhenBuilt) {
    RegisterTestTypes();
    Engine e;
    OnlyParts filter;
    filter.wanted = {"one"};
    e.Provide<engine::SceneBuildFilter>(&filter);
    auto errors = Build(e, Json::parse(kScene));
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(filter.asked, (std::vector<std::string>{"scene.json:one", "scene.json:two"}));

    // Part "two" is not there at all; references to it are empty, others resolved.
    EXPECT_NE(e.Find("A"), nullptr);
    EXPECT_EQ(e.Find("B"), nullptr);
    EXPECT_EQ(e.Find("BKid"), nullptr);
    EXPECT_TRUE(e.PartUnbuilt("two"));
    EXPECT_FALSE(e.PartUnbuilt("one"));
    auto* every = e.Find("Last")->GetComponent<Everything>();
    EXPECT_FALSE(every->target);
    EXPECT_FALSE(every->targetHealth);
    ASSERT_EQ(every->waypoints.size(), 3u);
    EXPECT_EQ(every->waypoints[0].get(), e.Find("A"));
    EXPECT_FALSE(every->waypoints[1]);
    EXPECT_EQ(every->waypoints[2].get(), e.Find("First"));
    EXPECT_EQ(HealthOrder(e), (std::vector<int>{10, 1, 99}));

    auto problems = e.BuildPart("two");
    ASSERT_TRUE(problems.empty()) << problems.front();
    EXPECT_FALSE(e.PartUnbuilt("two"));
    GameObject* b = e.Find("B");
    ASSERT_NE(b, nullptr);
    // The references made to it at the scene's load are filled, and its own reach out of it.
    EXPECT_EQ(every->target.get(), b);
    EXPECT_EQ(every->targetHealth.get(), b->GetComponent<Health>());
    EXPECT_EQ(every->waypoints[1].get(), e.Find("BKid"));
    auto* follower = e.Find("BKid")->GetComponent<Follower>();
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->leader.get(), e.Find("First"));
    EXPECT_EQ(follower->leaderHealth.get(), e.Find("First")->GetComponent<Health>());
    // In the written order: among its siblings, in type queries and in tag and name look-ups.
    GameObject* holder = e.Find("Holder");
    ASSERT_EQ(holder->transform().childCount(), 3);
    EXPECT_EQ(holder->transform().GetChild(0)->gameObject().name, "A");
    EXPECT_EQ(holder->transform().GetChild(1)->gameObject().name, "B");
    EXPECT_EQ(holder->transform().GetChild(2)->gameObject().name, "C");
    EXPECT_EQ(HealthOrder(e), (std::vector<int>{10, 1, 2, 99}));
    EXPECT_EQ(Names(e.FindGameObjectsWithTag("Enemy")), (std::vector<std::string>{"AKid", "BKid", "CKid"}));
    EXPECT_EQ(e.Find("Holder/B/BKid"), e.Find("BKid"));
    EXPECT_TRUE(e.BuildPart("two").empty()) << "built once";
    EXPECT_EQ(e.FindObjectsOfType<Follower>().size(), 1u);

    // It lives and dies like the rest of the scene.
    e.Tick(kFrame);
    e.Destroy(holder);
    e.Tick(kFrame);
    EXPECT_FALSE(every->target);
    EXPECT_EQ(HealthOrder(e), (std::vector<int>{10, 99}));
}

TEST(SceneParts, WithoutAFilterAndForTheBuildListCheckEveryPartIsBuilt) {
    RegisterTestTypes();
    QuietLog quiet;
    {
        Engine e;
        ASSERT_TRUE(Build(e, Json::parse(kScene)).empty());
        EXPECT_NE(e.Find("B"), nullptr);
        EXPECT_FALSE(e.PartUnbuilt("two"));
    }
    // A fault inside a part the filter would leave out is still found by the check.
    TempContent content;
    Json broken = Json::parse(kScene);
    broken[1]["children"][1]["children"][0]["components"][0]["leader"] = "nobody";
    content.Write("scenes/s.json", Json{{"objects", broken}}.dump());
    Engine e({.contentDir = content.Path()});
    e.SetBuildList({{"S", "scenes/s.json"}});
    OnlyParts filter;
    e.Provide<engine::SceneBuildFilter>(&filter);
    auto problems = e.ValidateBuildList();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], HasSubstr("\"nobody\" does not name any object"));
    EXPECT_TRUE(filter.asked.empty()) << "the check does not ask";
    // Loaded, the part waits unbuilt, so its fault shows only if it is built.
    EXPECT_TRUE(e.LoadSceneNow(0).empty());
    EXPECT_TRUE(e.PartUnbuilt("two"));
    problems = e.BuildPart("two");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_THAT(problems[0], HasSubstr("\"nobody\" does not name any object"));
    // The filter is asked again at the next load: with both parts wanted the fault is met at once.
    filter.wanted = {"one", "two"};
    EXPECT_FALSE(e.LoadSceneNow(0).empty());
    EXPECT_FALSE(e.PartUnbuilt("two"));
}

TEST(SceneParts, BadMarksAndBrokenReferencesAreStillErrors) {
    RegisterTestTypes();
    QuietLog quiet;
    struct Case {
        const char* what;
        const char* objects;
        const char* error;
    } cases[] = {
        {"a mark that is not a text", R"([{"name": "X", "part": 3}])", "objects[0].part: expected a text"},
        {"a reference to no object at all, beside an unbuilt part",
         R"([{"id": "x", "name": "X", "part": "two"},
             {"name": "Y", "components": [{"type": "Follower", "leader": "nobody"}]}])",
         "\"nobody\" does not name any object"},
        {"a required reference to an unbuilt object",
         R"([{"id": "x", "name": "X", "part": "two"},
             {"name": "Y", "components": [{"type": "Follower", "leader": null}]}])",
         "a required reference is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        OnlyParts filter;
        e.Provide<engine::SceneBuildFilter>(&filter);
        auto errors = Build(e, Json::parse(c.objects));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(c.error));
        EXPECT_FALSE(e.PartUnbuilt("two")) << "a scene that failed keeps nothing";
    }
}

TEST(SceneParts, ManySiblingsAndComponentsGoInOneFrame) {
    CallLog log;  // outlives the engine: its components still log while it tears down
    Engine e;
    GameObject* parent = e.CreateObject("Parent");
    std::vector<GameObject*> kids;
    for (int i = 0; i < 6; ++i) kids.push_back(e.CreateObject("Kid" + std::to_string(i), &parent->transform()));
    std::vector<Recorder*> recorders;
    for (int i = 0; i < 4; ++i) recorders.push_back(parent->AddComponent<Recorder>(&log));
    e.Tick(kFrame);
    int running = 0;
    recorders[1]->StartCoroutine([](int& n) -> engine::Task {
        for (;;) {
            ++n;
            co_await engine::NextFrame();
        }
    }(running));
    recorders[2]->Invoke("Missing", 0.01f);  // would call into freed memory if left running
    for (int i : {0, 2, 3, 5}) e.Destroy(kids[static_cast<std::size_t>(i)]);
    e.Destroy(recorders[1]);
    e.Destroy(recorders[2]);
    e.Tick(kFrame);
    const int after = running;
    RunFrames(e, 3);
    EXPECT_EQ(running, after) << "the destroyed component's sequence stopped";
    ASSERT_EQ(parent->transform().childCount(), 2);
    EXPECT_EQ(parent->transform().GetChild(0)->gameObject().name, "Kid1");
    EXPECT_EQ(parent->transform().GetChild(1)->gameObject().name, "Kid4");
    EXPECT_EQ(parent->GetComponents<Recorder>().size(), 2u);
    EXPECT_EQ(e.objectCount(), 3u);
}
