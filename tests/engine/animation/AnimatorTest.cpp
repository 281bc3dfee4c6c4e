// Animator: events per pass in game time, transitions on parameters, clear messages for bad
// names and bad controller data, humanoid bone lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// Runs a real Engine in fixed steps of 1/60 s and watches what an Animator does. Most tests use a
// fixture that builds one object with a probe and an Animator; they parse a JSON controller, hand
// it to SetController, run some frames and then look at the probe, the state name, the log trace
// or the bound objects' transforms. The parser and scene tests work without the fixture. The pose
// tests compute the expected skeleton directly with SamplePose and PoseSkeleton and compare it
// with what the Animator wrote.
constexpr double kDt = 1.0 / 60.0;

// Records when its operations are called by animation events.
class EventProbe : public Component {
public:
    // Unscaled time, so a slowed game shows up in the figures: at time scale 0.5 an event at 0.5
    // is recorded 1.0 s after the start.
    std::vector<double> hits;  // real time of each Hit
    std::vector<int> values;
    void Hit() { hits.push_back(engine().time().realtimeSinceStartup); }
    void Value(int v) { values.push_back(v); }
};
// These are the names an event's "op" is matched against. The tests use both the bare form,
// "Value", and the form with the component's type in front, "EventProbe.Value".
void Describe(TypeBuilder<EventProbe>& b) {
    b.Op("Hit", &EventProbe::Hit);
    b.Op("Value", &EventProbe::Value);
}

// Plays a state from its Awake, which runs before the Animator's own Awake on the same object.
class EarlyCaller : public Component {
public:
    // The scene test expects the state chosen here to survive the Animator's own Awake, which must
    // not put the default state back.
    void Awake() override { GetComponent<Animator>()->Play("LevelAnim"); }
};

// Uses EXPECT because ASSERT only compiles in functions returning void. After a failed parse the
// test is marked as failed, but the null definition still goes back to the caller.
std::shared_ptr<const AnimatorControllerDef> ParseOrFail(const Json& json) {
    std::vector<std::string> errors;
    auto def = AnimatorControllerDef::Parse(json, "test.json", &errors);
    EXPECT_TRUE(def) << (errors.empty() ? "" : errors.front());
    return def;
}

// Needs the trace to be kept in memory, which SetUp turns on. The texts keep the order of the
// records, and the test of unknown names relies on that when it indexes them.
std::vector<std::string> LogTexts(Engine& e) {
    std::vector<std::string> out;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log") out.push_back(r["text"].get<std::string>());
    return out;
}

// Each test gets a new engine and a new object called Enemy, a name the log checks search for. The
// raw pointers are only for access; the fixture deletes nothing through them.
class AnimatorTest : public ::testing::Test {
protected:
    // The order matters: component types are registered before any object uses them, the trace
    // starts before anything worth recording happens, and the animation subsystem is there before
    // the Animator is added.
    void SetUp() override {
        Log::SetConsole(false);
        RegisterAnimationTypes();
        RegisterComponent<EventProbe>("EventProbe");
        e.trace().KeepInMemory(true);
        e.AddSubsystem<AnimationSystem>(e);
        go = e.CreateObject("Enemy");
        probe = go->AddComponent<EventProbe>();
        animator = go->AddComponent<Animator>();
    }
    // Rounds to the nearest whole frame. A plain cast would lose a frame whenever the division
    // lands just below an integer. For example, 3.2 s is 192 ticks and 0.5 s less one step is 29.
    void Run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i) e.Tick(kDt);
    }
    Engine e{{.contentDir = QM_CONTENT_DIR}};
    GameObject* go = nullptr;
    EventProbe* probe = nullptr;
    Animator* animator = nullptr;
};

// Callers here pass only the loop flag, so they get a state of one second with Hit at its middle.
// The doubled braces make "states" and "events" arrays with one object in each.
Json OneStateWithEvent(bool loop, double length = 1, double at = 0.5) {
    return {{"states", {{{"name", "Swing"}, {"length", length}, {"loop", loop},
                         {"events", {{{"time", at}, {"op", "Hit"}}}}}}}};
}

TEST_F(AnimatorTest, EventsFireOncePerPassAtTheirTime) {
    struct Case {
        bool loop;
        std::vector<double> expected;  // real seconds
    };
    for (const Case& c : {Case{true, {0.5, 1.5, 2.5}}, Case{false, {0.5}}}) {
        SCOPED_TRACE(c.loop ? "looping" : "not looping");
        // Both cases share one engine whose clock keeps running. Setting the controller again
        // restarts the state, and the hits are counted from a newly read start time.
        animator->SetController(ParseOrFail(OneStateWithEvent(c.loop)));
        probe->hits.clear();
        const double start = e.time().realtimeSinceStartup;
        // Long enough for three looping hits, at 0.5, 1.5 and 2.5, and short of the fourth at 3.5.
        // Without looping, the same span shows that the event does not come again after the
        // state's end.
        Run(3.2);
        ASSERT_EQ(probe->hits.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(probe->hits[i] - start, c.expected[i], 1e-9) << "hit " << i;
    }
}

TEST_F(AnimatorTest, EventsStretchWithTheTimeScaleAndSpeed) {
    struct Case {
        float timeScale, speed;
        double expectedReal;
    };
    // The expected real time is 0.5 / (timeScale * speed). Half time with normal speed gives 1.0,
    // double speed gives 0.25, and half of both gives 0.5 / 0.25 = 2.0.
    for (const Case& c : {Case{0.5f, 1, 1.0}, Case{1, 2, 0.25}, Case{0.5f, 0.5f, 2.0}}) {
        SCOPED_TRACE(testing::Message() << "timeScale " << c.timeScale << " speed " << c.speed);
        e.SetTimeScale(c.timeScale);
        animator->speed = c.speed;
        animator->SetController(ParseOrFail(OneStateWithEvent(false)));
        probe->hits.clear();
        const double start = e.time().realtimeSinceStartup;
        // Stops one frame short and then takes the last frame alone, which pins the event to an
        // exact tick. For the first case that is 59 ticks with no hit and one more with the hit.
        Run(c.expectedReal - kDt);
        EXPECT_TRUE(probe->hits.empty()) << "fired a frame early";
        Run(kDt);
        ASSERT_EQ(probe->hits.size(), 1u);
        EXPECT_NEAR(probe->hits[0] - start, c.expectedReal, 1e-9);
    }
}

TEST_F(AnimatorTest, EventArgumentsAndMissingReceiverAreReported) {
    // One event is good, one passes a string where Value takes an int, and one names an operation
    // that does not exist. Only the 7 may reach the probe; the other two must appear in the log.
    Json json = {{"states",
                  {{{"name", "A"},
                    {"length", 1},
                    {"events",
                     {{{"time", 0.1}, {"op", "Value"}, {"args", {7}}},
                      {{"time", 0.2}, {"op", "EventProbe.Value"}, {"args", {"seven"}}},
                      {{"time", 0.3}, {"op", "NoSuchOp"}}}}}}}};
    animator->SetController(ParseOrFail(json));
    Run(1);
    EXPECT_EQ(probe->values, std::vector<int>{7});
    auto logs = LogTexts(e);
    // Both pieces must stand in the same log line, together with the object's name, so that a
    // reader of the log can tell which object's event went wrong.
    auto has = [&](const std::string& a, const std::string& b) {
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& t) {
            return t.find(a) != std::string::npos && t.find(b) != std::string::npos && t.find("Enemy") != std::string::npos;
        });
    };
    EXPECT_TRUE(has("EventProbe.Value", "args[0]")) << "bad argument named";
    EXPECT_TRUE(has("NoSuchOp", "has an operation \"NoSuchOp\"")) << "the resolver's wording";
}

// Idle goes to Attack on a trigger, to Cover on a bool, to Run on Speed > 0.5, to Combo on
// Combo == 3; Attack returns at its end (exit time); Dead from any state on a trigger.
Json Machine() {
    // No default state is named, and the tests expect to begin in Idle, which is listed first.
    // Combo and Dead are each the name of both a parameter and a state. Run, Combo and Dead have
    // no way back to Idle, so a test has to use Play to return there.
    return {{"parameters",
             {{{"name", "Shoot"}, {"type", "Trigger"}},
              {{"name", "Dead"}, {"type", "Trigger"}},
              {{"name", "InCover"}, {"type", "Bool"}},
              {{"name", "Speed"}, {"type", "Float"}, {"default", 0}},
              {{"name", "Combo"}, {"type", "Int"}, {"default", 1}}}},
            {"states",
             {{{"name", "Idle"}, {"length", 1}, {"loop", true}},
              {{"name", "Attack"}, {"length", 0.5}},
              {{"name", "Cover"}, {"length", 1}, {"loop", true}},
              {{"name", "Run"}, {"length", 1}, {"loop", true}},
              {{"name", "Combo"}, {"length", 1}},
              {{"name", "Dead"}, {"length", 1}}}},
            {"transitions",
             {{{"from", "Idle"}, {"to", "Attack"}, {"conditions", {{{"param", "Shoot"}, {"mode", "If"}}}}},
              {{"from", "Attack"}, {"to", "Idle"}, {"exitTime", 1}},
              {{"from", "Idle"}, {"to", "Cover"}, {"conditions", {{{"param", "InCover"}, {"mode", "If"}}}}},
              {{"from", "Cover"}, {"to", "Idle"}, {"conditions", {{{"param", "InCover"}, {"mode", "IfNot"}}}}},
              {{"from", "Idle"}, {"to", "Run"}, {"conditions", {{{"param", "Speed"}, {"mode", "Greater"}, {"value", 0.5}}}}},
              {{"from", "Idle"}, {"to", "Combo"}, {"conditions", {{{"param", "Combo"}, {"mode", "Equals"}, {"value", 3}}}}},
              {{"from", "AnyState"}, {"to", "Dead"}, {"conditions", {{{"param", "Dead"}, {"mode", "If"}}}}}}}};
}

TEST_F(AnimatorTest, TransitionsFollowParameters) {
    animator->SetController(ParseOrFail(Machine()));
    // Checked before the first tick: SetController alone must enter the first state and fill in
    // the parameters' defaults.
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_EQ(animator->GetInteger("Combo"), 1);

    // A trigger is consumed by the transition it fires; the exit time brings Attack back.
    animator->SetTrigger("Shoot");
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Attack");
    // Attack lasts 0.5 s, which is 30 ticks. The tick that entered it does not count towards them,
    // so after 29 more it is still Attack, and the next one reaches the exit time.
    Run(0.5 - kDt);
    EXPECT_EQ(animator->currentStateName(), "Attack");
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    // If the trigger were still set, the first of these 30 ticks would enter Attack again and the
    // last would still find it there, so this length makes a leftover trigger visible.
    Run(0.5);
    EXPECT_EQ(animator->currentStateName(), "Idle") << "trigger was not consumed";

    // A reset trigger fires nothing.
    animator->SetTrigger("Shoot");
    animator->ResetTrigger("Shoot");
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Idle");

    animator->SetBool("InCover", true);
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Cover");
    EXPECT_TRUE(animator->GetBool("InCover"));
    animator->SetBool("InCover", false);
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Idle");

    animator->SetFloat("Speed", 0.5f);
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Idle") << "Greater is strict";
    animator->SetFloat("Speed", 0.6f);
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Run");
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.6f);

    // Run has no transition out except the one to Dead. Speed goes back to 0 before the tick,
    // because 0.6 would still satisfy the transition from Idle to Run and compete with the one to
    // Combo.
    animator->Play("Idle");
    animator->SetFloat("Speed", 0);
    animator->SetInteger("Combo", 3);
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Combo");

    // From any state, but not again from Dead itself.
    animator->SetTrigger("Dead");
    e.Tick(kDt);
    EXPECT_EQ(animator->currentStateName(), "Dead");
    animator->SetTrigger("Dead");
    Run(0.2);
    EXPECT_LT(animator->normalizedTime(), 0.3) << "re-entered Dead";

    // A disabled animator holds still.
    animator->SetEnabled(false);
    // Dead is one second long, so another second of playing would carry the normalized time far
    // beyond 0.3.
    Run(1);
    EXPECT_EQ(animator->currentStateName(), "Dead");
    EXPECT_LT(animator->normalizedTime(), 0.3);
}

TEST_F(AnimatorTest, UnknownStatesAndParametersAreNamedInTheLog) {
    animator->SetController(ParseOrFail(Machine()));
    animator->Play("Reload");
    animator->SetBool("Speed", true);  // a Float
    animator->SetTrigger("Jump");
    // A Play with an unknown name leaves the current state as it was.
    EXPECT_EQ(animator->currentStateName(), "Idle");
    auto logs = LogTexts(e);
    // Exactly one line for each wrong call, in call order, and none from loading the controller.
    // ASSERT guards the indexing below.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_NE(logs[0].find("\"Enemy\""), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("no state named \"Reload\""), std::string::npos) << logs[0];
    EXPECT_NE(logs[1].find("is a Float, not a Bool"), std::string::npos) << logs[1];
    EXPECT_NE(logs[2].find("no parameter named \"Jump\""), std::string::npos) << logs[2];
}

TEST(AnimatorControllerTest, BadDataIsReportedWithFileAndPlace) {
    // The expected text starts with the file name given to Parse, followed by the path of the
    // offending value inside the JSON, such as transitions[0].to.
    struct Case {
        Json json;
        std::string expected;
    };
    const Case cases[] = {
        {{{"states", {{{"name", "A"}, {"length", 1}}}},
          {"transitions", {{{"from", "A"}, {"to", "B"}, {"exitTime", 1}}}}},
         "test.json: transitions[0].to: no state named \"B\""},
        {{{"states", {{{"name", "A"}, {"length", 0}}}}}, "test.json: states[0].length: expected a length above 0"},
        {{{"states", {{{"name", "A"}, {"lenght", 1}}}}}, "test.json: states[0].lenght: unknown key"},
        {{{"parameters", {{{"name", "F"}, {"type", "Float"}}}},
          {"states", {{{"name", "A"}, {"length", 1}}}},
          {"transitions", {{{"from", "A"}, {"to", "A"}, {"conditions", {{{"param", "F"}, {"mode", "If"}}}}}}}},
         "test.json: transitions[0].conditions[0].mode: mode If does not apply to the Float parameter \"F\""},
        {{{"states", {{{"name", "A"}, {"length", 1}}}}, {"transitions", {{{"from", "A"}, {"to", "A"}}}}},
         "test.json: transitions[0]: a transition without conditions needs an \"exitTime\""},
        {{{"states", Json::array()}}, "test.json: states: a controller needs at least one state"},
        {{{"rig", "Humanoid"}, {"states", {{{"name", "Wave"}, {"length", 1}}}}},
         "test.json: states[0]: state \"Wave\" of a humanoid rig needs a \"pose\""},
        {{{"rig", "Humanoid"}, {"states", {{{"name", "A"}, {"length", 1}, {"pose", "Dance"}}}}},
         "test.json: states[0].pose: unknown value \"Dance\""},
        {{{"rig", "Quadruped"}, {"states", {{{"name", "A"}, {"length", 1}}}}}, "test.json: rig: expected \"Humanoid\""},
        {{{"states", {{{"name", "A"}, {"length", 1}}}},
          {"transitions", {{{"from", "A"}, {"to", "A"}, {"exitTime", 1}, {"duration", -0.1}}}}},
         "test.json: transitions[0].duration: expected seconds of 0 or more"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(AnimatorControllerDef::Parse(c.json, "test.json", &errors));
        ASSERT_FALSE(errors.empty()) << c.expected;
        // Compares only the first error, and only its beginning, so a message may go on with
        // further help. In the entry with the misspelt "lenght" the state also lacks "length", so
        // the unknown key has to come first in the list.
        EXPECT_EQ(errors.front().substr(0, c.expected.size()), c.expected) << errors.front();
    }
}

TEST(AnimatorControllerTest, ShippedControllersLoad) {
    Engine e({.contentDir = QM_CONTENT_DIR});
    auto& system = e.AddSubsystem<AnimationSystem>(e);
    int count = 0;
    const auto root = std::filesystem::path(QM_CONTENT_DIR);
    for (auto& entry : std::filesystem::recursive_directory_iterator(root / "animators")) {
        if (!entry.is_regular_file()) continue;
        // Makes the path relative to the content folder with forward slashes on every platform,
        // the same form a scene uses, as in "animators/door.json".
        std::string path = std::filesystem::relative(entry.path(), root).generic_string();
        std::string error;
        EXPECT_TRUE(system.LoadController(path, &error)) << error;
        ++count;
    }
    // With an empty folder the loop would check nothing and the test would pass, so at least one
    // file is required.
    EXPECT_GT(count, 0);
}

TEST(AnimatorSceneTest, ABrokenControllerFailsTheSceneLoad) {
    Log::SetConsole(false);
    RegisterAnimationTypes();
    RegisterComponent<EarlyCaller>("EarlyCaller");
    Engine e({.contentDir = QM_CONTENT_DIR});
    e.AddSubsystem<AnimationSystem>(e);
    SceneDef scene;
    scene.file = "scenes/test.json";
    auto def = std::make_shared<ObjectDef>();
    def->file = scene.file;
    def->path = "objects[0]";
    def->json = {{"name", "Door"}, {"components", {{{"type", "Animator"}, {"controller", "animators/nope.json"}}}}};
    // The scene shares this definition with the test. Later edits to def->json therefore change
    // what the next AddSceneObjects call builds, without adding another root.
    scene.roots.push_back(def);
    auto errors = e.AddSceneObjects(scene);
    // The load must report both the missing controller and the scene that asked for it. ASSERT
    // protects the calls to front() below.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("animators/nope.json"), std::string::npos) << errors.front();
    EXPECT_NE(errors.front().find("scenes/test.json"), std::string::npos) << errors.front();

    // The good one loads and plays its default state.
    def->json["components"][0]["controller"] = "animators/door.json";
    errors = e.AddSceneObjects(scene);
    // The streamed front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
    auto* door = e.Find("Door")->GetComponent<Animator>();
    ASSERT_TRUE(door);
    EXPECT_EQ(door->currentStateName(), "Closed");
    door->SetTrigger("Door");
    e.Tick(kDt);
    EXPECT_EQ(door->currentStateName(), "Open");

    // A component awake before the Animator can already drive it.
    def->json["name"] = "WaveDoor";
    // EarlyCaller is listed first so that its Awake comes first. The object has a new name because
    // the earlier Door is still in the engine and Find looks objects up by name.
    def->json["components"] = {{{"type", "EarlyCaller"}}, {{"type", "Animator"}, {"controller", "animators/door.json"}}};
    errors = e.AddSceneObjects(scene);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // There is no tick between the load and this check, so the state is the one left by the Awake
    // calls themselves.
    EXPECT_EQ(e.Find("WaveDoor")->GetComponent<Animator>()->currentStateName(), "LevelAnim");
}

TEST_F(AnimatorTest, BonesAreFoundByConfiguredOrOwnNames) {
    Json json = OneStateWithEvent(true);
    // A binding can be a plain name, which is found at any depth here, or a path from the
    // animator's object down. Hips and Chest are left out on purpose and must be found by the
    // bones' own names.
    json["bones"] = {{"Spine", "mixamorig:Spine"}, {"Head", "Hips/Neck/HeadTop"}};
    animator->SetController(ParseOrFail(json));
    auto* hips = e.CreateObject("Hips", &go->transform());
    auto* spine = e.CreateObject("mixamorig:Spine", &hips->transform());
    auto* neck = e.CreateObject("Neck", &hips->transform());
    auto* head = e.CreateObject("HeadTop", &neck->transform());
    auto* chest = e.CreateObject("Chest", &spine->transform());

    EXPECT_EQ(animator->GetBoneTransform(HumanBone::Hips), &hips->transform());
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::Spine), &spine->transform());
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::Head), &head->transform());
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::Chest), &chest->transform());
    // A bone with neither a binding nor an object of its name gives null.
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::LeftHand), nullptr);
    // The component's own binding wins over the controller's.
    animator->bones = {{HumanBone::Head, "Neck"}};
    animator->SetController(ParseOrFail(json));  // drops the looked-up bones
    EXPECT_EQ(animator->GetBoneTransform(HumanBone::Head), &neck->transform());
}


// A crouch that a bool enters and leaves, with a fade of 0.5 s in and the default out.
Json CrouchRig() {
    // Idle and Dead have no "pose" and are still accepted, because their names are pose names
    // themselves; Duck is not one and has to name Crouch. No transition leads to Dead, so tests
    // get there with Play. Only Head and RightHand are bound to objects.
    return {{"rig", "Humanoid"},
            {"parameters", {{{"name", "down"}, {"type", "Bool"}}}},
            {"states", {{{"name", "Idle"}, {"length", 2}, {"loop", true}},
                        {{"name", "Duck"}, {"pose", "Crouch"}, {"length", 2}, {"loop", true}},
                        {{"name", "Dead"}, {"length", 1.5}}}},
            {"transitions", {{{"from", "Idle"}, {"to", "Duck"}, {"duration", 0.5},
                              {"conditions", {{{"param", "down"}, {"mode", "If"}}}}},
                             {{"from", "Duck"}, {"to", "Idle"}, {"conditions", {{{"param", "down"}, {"mode", "IfNot"}}}}}}},
            {"bones", {{"Head", "Head"}, {"RightHand", "Hand"}}}};
}

TEST_F(AnimatorTest, HumanoidStatesCrossFadeAndBoundBonesFollowThePose) {
    GameObject* head = e.CreateObject("Head", &go->transform());
    GameObject* hand = e.CreateObject("Hand", &go->transform());
    GameObject* loose = e.CreateObject("Spine", &go->transform());  // not bound: left alone
    loose->transform().SetLocalPosition(Vec3(0, 5, 0));
    // Moves the root away from the origin, so that the head's x near 10 proves the pose is applied
    // relative to the object and not in world space.
    go->transform().SetPosition(Vec3(10, 0, 0));
    animator->SetController(ParseOrFail(CrouchRig()));
    Run(0.1);
    ASSERT_TRUE(animator->skeleton());
    const float standing = head->transform().position().y;
    EXPECT_NEAR(standing, 1.6f, 0.05f);
    EXPECT_NEAR(head->transform().position().x, 10, 0.05f);
    EXPECT_FLOAT_EQ(animator->fadeWeight(), 1);

    // The state switches at once; the pose gets there over the transition's half second.
    animator->SetBool("down", true);
    e.Tick(kDt);
    EXPECT_TRUE(animator->IsInState("Duck"));
    // Half of the 0.5 s fade, so the weight should be near 0.5. The next half second carries it
    // past the end, where it stays at 1.
    Run(0.25);
    EXPECT_GT(animator->fadeWeight(), 0.4f);
    EXPECT_LT(animator->fadeWeight(), 0.7f);
    const float midway = head->transform().position().y;
    Run(0.5);
    EXPECT_FLOAT_EQ(animator->fadeWeight(), 1);
    const float crouched = head->transform().position().y;
    // The head must be clearly lower at the middle of the fade and clearly lower again at its end.
    // A pose that jumped at once would fail the second comparison.
    EXPECT_LT(midway, standing - 0.1f);
    EXPECT_LT(crouched, midway - 0.1f);
    EXPECT_LT(crouched, 1.25f);
    EXPECT_EQ(loose->transform().localPosition(), Vec3(0, 5, 0));

    // A gun in the hand points along the forearm: hanging down at rest, forward when aiming.
    Vec3 gunAxis = hand->transform().forward();
    EXPECT_LT(gunAxis.y, 0);
    HumanoidPose aim = SamplePose(PoseKind::Aim, 0, 1, true);
    HumanoidSkeleton s = PoseSkeleton(aim);
    // Combines the hand bone's rotation with the grip in the same order as the bound hand gets it,
    // then turns the forward axis by the result. This part needs no engine, only the sampled pose.
    Vec3 aimAxis = glm::quat_cast(Mat4(s[HumanBone::RightHand])) * HandGrip() * kForward;
    EXPECT_GT(aimAxis.z, 0.9f);
    // Column 3 of a bone's matrix holds its position, in the space of the figure's root.
    EXPECT_GT(Vec3(s[HumanBone::RightHand][3]).y, 1.2f) << "aiming raises the gun to shoulder height";

    // Leaving takes the controller's default fade (0.15 s for a humanoid rig).
    animator->SetBool("down", false);
    e.Tick(kDt);
    Run(0.2);
    EXPECT_NEAR(head->transform().position().y, standing, 0.05f);
}

// Steps pose only the bones bound objects need; what a renderer reads and where the bound
// objects go must still be exactly the whole skeleton's figures, nested bones included.
TEST_F(AnimatorTest, PartlyPosedStepsGiveTheWholeSkeletonsFigures) {
    // A parent with an offset, a turn and a scale, so that confusing local with world values, or
    // leaving out the scale, changes the result.
    GameObject* carrier = e.CreateObject("Carrier");
    carrier->transform().SetLocalPosition(Vec3(3, 1, -2));
    carrier->transform().SetLocalRotation(EulerDegrees(Vec3(0, 37, 5)));
    carrier->transform().SetLocalScale(Vec3(1.5f));
    go->transform().SetParent(&carrier->transform(), false);
    go->transform().SetLocalRotation(EulerDegrees(Vec3(0, -20, 0)));
    GameObject* head = e.CreateObject("Head", &go->transform());
    GameObject* rig = e.CreateObject("Rig", &go->transform());
    rig->transform().SetLocalPosition(Vec3(0.2f, 0, 0));
    GameObject* hand = e.CreateObject("Hand", &rig->transform());  // not straight under the root
    // Hides the fixture's EventProbe of the same name. This is an empty object that is placed
    // where a bound object should be.
    GameObject* probe = e.CreateObject("Probe");
    animator->SetController(ParseOrFail(CrouchRig()));
    animator->SetBool("down", true);
    // 45 ticks are 0.75 s, so the comparison covers the whole 0.5 s fade into the crouch and some
    // frames after it.
    for (int frame = 0; frame < 45; ++frame) {
        e.Tick(kDt);
        const HumanoidSkeleton full = PoseSkeleton(animator->pose());
        // Every other frame nobody reads the skeleton, so a stale part would show on the next.
        if (frame % 2 == 0) continue;
        ASSERT_EQ(animator->skeleton()->bones, full.bones) << "frame " << frame;
        for (auto [bone, object] : {std::pair{HumanBone::Head, head}, std::pair{HumanBone::RightHand, hand}}) {
            const Mat4& m = full[bone];
            Quat q = glm::quat_cast(Mat4(m));
            if (bone == HumanBone::RightHand) q = q * HandGrip();
            const Transform& root = go->transform();
            // The probe gets the bound object's parent and then the world position and rotation
            // worked out from the full skeleton. Comparing local values without any tolerance
            // demands that the Animator arrives at the very same floats. Only the hand has the
            // grip added to its rotation.
            probe->transform().SetParent(object->transform().parent(), false);
            probe->transform().SetPosition(root.TransformPoint(Vec3(m[3])));
            probe->transform().SetRotation(root.rotation() * q);
            EXPECT_EQ(object->transform().localPosition(), probe->transform().localPosition()) << EnumName(bone);
            EXPECT_EQ(object->transform().localRotation(), probe->transform().localRotation()) << EnumName(bone);
        }
    }
}

// Once the pose holds still (a body lying dead) steps may leave the bound objects alone, but
// only while nothing else moved: the root, a parent above it, or the bound object itself.
TEST_F(AnimatorTest, AHeldPoseStillFollowsEveryMove) {
    GameObject* carrier = e.CreateObject("Carrier");
    go->transform().SetParent(&carrier->transform(), false);
    GameObject* head = e.CreateObject("Head", &go->transform());
    GameObject* hand = e.CreateObject("Hand", &go->transform());
    GameObject* probe = e.CreateObject("Probe", &go->transform());
    animator->SetController(ParseOrFail(CrouchRig()));
    animator->Play("Dead");
    // Dead is 1.5 s long, so at 2.0 s the pose is past its end and the steps have reason to skip
    // work.
    Run(2.0);  // fallen and still
    // Works out afresh, from the current pose and the root's current transform, where head and
    // hand belong, so it can be called after every move. The text passed in is put before the
    // bone's name in a failure.
    auto expectBound = [&](const char* after) {
        const HumanoidSkeleton full = PoseSkeleton(animator->pose());
        for (auto [bone, object] : {std::pair{HumanBone::Head, head}, std::pair{HumanBone::RightHand, hand}}) {
            const Mat4& m = full[bone];
            Quat q = glm::quat_cast(Mat4(m));
            if (bone == HumanBone::RightHand) q = q * HandGrip();
            const Transform& root = go->transform();
            probe->transform().SetPosition(root.TransformPoint(Vec3(m[3])));
            probe->transform().SetRotation(root.rotation() * q);
            EXPECT_EQ(object->transform().localPosition(), probe->transform().localPosition()) << after << EnumName(bone);
            EXPECT_EQ(object->transform().localRotation(), probe->transform().localRotation()) << after << EnumName(bone);
        }
    };
    expectBound("held: ");
    // The moves add up: each one starts from what the ones before it left, so their order is part
    // of the test.
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"root moved: ", [&] { go->transform().SetLocalPosition(Vec3(2, 0, 1)); }},
        {"root turned: ", [&] { go->transform().SetLocalRotation(EulerDegrees(Vec3(0, 90, 0))); }},
        {"carrier scaled: ", [&] { carrier->transform().SetLocalScale(Vec3(2)); }},
        {"carrier parented: ",
         [&] {
             // Here the change is two levels above the root, whose own local values stay the same.
             // Watching only the root and its direct parent would not be enough in general.
             GameObject* ship = e.CreateObject("Ship");
             ship->transform().SetLocalPosition(Vec3(0, 3, 0));
             carrier->transform().SetParent(&ship->transform(), false);
         }},
        {"head moved by other code: ", [&] { head->transform().SetLocalPosition(head->transform().localPosition() + Vec3(0, 1, 0)); }},
        {"hand turned by other code: ", [&] { hand->transform().SetLocalRotation(Quat(1, 0, 0, 0)); }},
    };
    for (auto& [what, move] : moves) {
        // One tick must be enough to catch up. After the last two moves that means the Animator
        // puts back an object that other code changed, although the pose and the root stayed the
        // same.
        move();
        e.Tick(kDt);
        expectBound(what);
    }
}

// Steps skip sampling a pose from the time it holds still: it must then be bit for bit the
// same at every later time, or a body would freeze in a pose it had not reached.
TEST(HumanoidPoseTest, APoseThatHoldsStillIsTheSameAtEveryLaterTime) {
    // Compares bytes and not values, so even 0 and -0 count as different.
    auto same = [](const HumanoidPose& a, const HumanoidPose& b) {
        return std::memcmp(&a, &b, sizeof(HumanoidPose)) == 0;
    };
    int holding = 0;
    // Goes up to Pray by number, so a kind added to the enum after Pray would not be covered until
    // this bound is changed.
    for (int k = 0; k <= static_cast<int>(PoseKind::Pray); ++k) {
        const auto kind = static_cast<PoseKind>(k);
        for (bool loop : {false, true}) {
            for (double length : {0.4, 1.5}) {
                const double from = PoseHoldsFrom(kind, length, loop);
                // A value that is not finite means the pose never comes to rest, so there is
                // nothing to compare.
                if (!std::isfinite(from)) continue;
                ++holding;
                const HumanoidPose held = SamplePose(kind, from, length, loop);
                // The offsets run from just after the holding time to many lengths later; 600 s is
                // 400 passes of a 1.5 s state, so a pose that quietly started over would be
                // noticed.
                for (double later : {1e-7, 0.013, 0.5, 1.0 / 3, 7.25, 600.0})
                    EXPECT_TRUE(same(held, SamplePose(kind, from + later, length, loop)))
                        << EnumName(kind) << (loop ? " looping" : "") << " length " << length << " at +" << later;
            }
        }
    }
    // Counts combinations of kind, loop flag and length, not kinds. One kind that holds still in
    // every combination adds 4.
    EXPECT_GE(holding, 8) << "aim, a fall and every one-shot move hold still";
    // Ones that keep moving say so.
    EXPECT_FALSE(std::isfinite(PoseHoldsFrom(PoseKind::Idle, 2, true)));
    EXPECT_FALSE(std::isfinite(PoseHoldsFrom(PoseKind::Walk, 1, true)));
    // Not looping does not by itself mean holding still: Shoot is asked for a single pass here and
    // must still report no such time.
    EXPECT_FALSE(std::isfinite(PoseHoldsFrom(PoseKind::Shoot, 0.4, false)));
}

TEST(HumanoidPoseTest, DeadPoseLiesOnTheGroundAndHolds) {
    // One time before the state's end at 1.5 s, one exactly at it and one long after, so the body
    // must be down by 1.2 s and stay there.
    for (double t : {1.2, 1.5, 10.0}) {
        HumanoidSkeleton s = PoseSkeleton(SamplePose(PoseKind::Dead, t, 1.5, false));
        for (HumanBone b : {HumanBone::Hips, HumanBone::Head, HumanBone::Chest, HumanBone::LeftFoot}) {
            float y = Vec3(s[b][3]).y;
            EXPECT_GT(y, -0.05f) << EnumName(b) << " at " << t << " s sinks into the ground";
            EXPECT_LT(y, 0.35f) << EnumName(b) << " at " << t << " s still up";
        }
    }
    // Standing, every bone of the rest skeleton is where the figure's parts expect it.
    EXPECT_NEAR(Vec3(RestSkeleton()[HumanBone::Head][3]).y, 1.6f, 1e-4);
    // The right hand is on the positive x side, the same side on which the rest of the engine's
    // figures put right.
    EXPECT_NEAR(Vec3(RestSkeleton()[HumanBone::RightHand][3]).x, 0.29f, 1e-4);
}

}  // namespace
}  // namespace engine
