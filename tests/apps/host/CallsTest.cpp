// Calls by name: the runner's steps, interface buttons, animation events and delayed calls find
// their receiver through one resolver and word a wrong name alike; a step the content can't
// serve is refused before the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/host/Host.h"
#include "engine/animation/Animator.h"
#include "engine/core/Calls.h"
#include "engine/core/Log.h"
#include "engine/ui/Ui.h"

namespace {

using engine::Json;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Stands in as the receiver: each operation writes down its name and argument, so a test can tell
// what ran, in which order and on which object.
class Probe : public engine::Component {
public:
    std::vector<std::string> calls;
    void Ping(int n) { calls.push_back("Ping " + std::to_string(n)); }
    void Reset() { calls.push_back("Reset"); }
};
// Ties the names used in calls to the methods. "Fly" is left unregistered, and the
// unknown-operation cases rely on that.
void Describe(engine::TypeBuilder<Probe>& b) {
    b.Op("Ping", &Probe::Ping);
    b.Op("Reset", &Probe::Reset);
}

// Collects the text of error-level log records from the engine's trace, in the order of the
// records. Callers that log a problem, and don't return it, can be checked only this way.
std::vector<std::string> Errors(engine::Engine& e) {
    std::vector<std::string> out;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["level"] == "error") out.push_back(r["text"].get<std::string>());
    return out;
}

// One call made the way each caller makes it; the error (logged or returned), if any.
struct Caller {
    const char* name;
    bool takesArgs;  // delayed calls name an operation without arguments
    std::function<std::optional<std::string>(engine::Engine&, engine::GameObject&, const std::string& op, const Json& args)>
        call;
};

// Takes the number of errors counted before the call and answers only if the list has grown since:
// with 2 before and 2 now there is nothing, with 3 now the third text is returned.
std::optional<std::string> LastError(engine::Engine& e, std::size_t before) {
    auto errors = Errors(e);
    if (errors.size() <= before) return std::nullopt;
    return errors.back();
}

// Each entry adapts one way of calling to the same signature, so the test below can run the same
// cases through them all. The scenario step returns its problem directly; the others act first and
// then look for a new error in the log.
const Caller kCallers[] = {
    {"scenario step", true,
     [](engine::Engine& e, engine::GameObject&, const std::string& op, const Json& args) {
         // The type is required here, so a bare operation name would be refused by the parser, and
         // its message is handed back as this caller's error.
         std::string problem;
         auto name = engine::ParseCallName(op, true, &problem);
         if (!name) return std::optional<std::string>(problem);
         return host::CallStep(e, *name, args);
     }},
    {"button", true,
     [](engine::Engine& e, engine::GameObject& go, const std::string& op, const Json& args) {
         // The button sits on an object of its own and points at the target through the Ref, so
         // the call has to reach a different object from the one clicked.
         auto* button = e.CreateObject("Button")->AddComponent<engine::Button>();
         button->onClick.push_back({engine::Ref<engine::GameObject>(&go), op, args});
         // Counted just before the click, so errors logged earlier aren't taken for the result of
         // this call.
         const std::size_t before = Errors(e).size();
         button->Click();
         return LastError(e, before);
     }},
    {"animation event", true,
     [](engine::Engine& e, engine::GameObject& go, const std::string& op, const Json& args) {
         // One state of length 1 with a single event at 0.1 that carries the operation and its
         // arguments.
         Json controller = {{"states", {{{"name", "A"}, {"length", 1}, {"events", {{{"time", 0.1}, {"op", op}, {"args", args}}}}}}}};
         std::vector<std::string> problems;
         auto def = engine::AnimatorControllerDef::Parse(controller, "test.json", &problems);
         if (!def) return std::optional<std::string>(problems.front());
         auto* animator = go.AddComponent<engine::Animator>();
         animator->SetController(def);
         const std::size_t before = Errors(e).size();
         // Twelve ticks of 1/60 make 0.2 seconds: past the event at 0.1 but far from the state's
         // end at 1, so the event is due once. ElementsAre in the test would fail on a second
         // recorded call.
         for (int i = 0; i < 12; ++i) e.Tick(1.0 / 60);
         return LastError(e, before);
     }},
    {"delayed call", false,
     [](engine::Engine& e, engine::GameObject& go, const std::string& op, const Json&) {
         const std::size_t before = Errors(e).size();
         // Invoke is called on the component itself, so the type prefix is cut off: "Probe.Reset"
         // has its dot at index 5 and leaves "Reset".
         go.GetComponent<Probe>()->Invoke(op.substr(op.find('.') + 1), 0);
         // Even with a delay of 0 the call is given one tick to run before the log is read.
         e.Tick(1.0 / 60);
         return LastError(e, before);
     }},
};

// Runs each case through each caller and expects the same recorded call or the same wording.
// Errors are matched as substrings, so a caller may add its own context around the shared message.
TEST(CallsByName, EveryCallerFindsTheSameReceiverAndWordsProblemsAlike) {
    engine::Log::SetConsole(false);
    engine::RegisterAnimationTypes();
    engine::RegisterUiTypes();
    engine::RegisterComponent<Probe>("Probe");
    struct Case {
        const char* op;
        Json args;
        const char* error;  // null: the call runs
        const char* recorded;
    };
    // Two calls that run, then three refusals: an unknown operation, an argument of the wrong kind
    // and a wrong argument count.
    const Case cases[] = {
        {"Probe.Reset", Json::array(), nullptr, "Reset"},
        {"Probe.Ping", Json::array({3}), nullptr, "Ping 3"},
        {"Probe.Fly", Json::array(), "Probe has no operation \"Fly\"", nullptr},
        {"Probe.Ping", Json::array({"three"}), "Probe.Ping: args[0]: expected an integer, found a string", nullptr},
        {"Probe.Ping", Json::array({1, 2}), "Probe.Ping: expects 1 argument(s), got 2", nullptr},
    };
    for (const Caller& caller : kCallers) {
        for (const Case& c : cases) {
            // The delayed call therefore sees only Probe.Reset and Probe.Fly, which makes 3 * 5 +
            // 2 = 17 combinations in all.
            if (!caller.takesArgs && !c.args.empty()) continue;
            SCOPED_TRACE(std::string(caller.name) + " " + c.op + " " + c.args.dump());
            // A new engine for each combination keeps recorded calls and logged errors from
            // leaking into the next one.
            engine::Engine e;
            // Errors reads the records back from the trace, so they have to be kept from before
            // the call is made.
            e.trace().KeepInMemory(true);
            e.AddSubsystem<engine::AnimationSystem>(e);
            engine::GameObject* go = e.CreateObject("Target");
            go->AddComponent<Probe>();
            auto* probe = go->GetComponent<Probe>();
            auto error = caller.call(e, *go, c.op, c.args);
            if (c.error) {
                ASSERT_TRUE(error.has_value());
                EXPECT_THAT(*error, HasSubstr(c.error));
                EXPECT_TRUE(probe->calls.empty()) << "a refused call does not run";
            } else {
                EXPECT_EQ(error, std::nullopt);
                EXPECT_THAT(probe->calls, testing::ElementsAre(c.recorded));
            }
        }
    }
}

// The forms are "op", "Type.op" and "object/Type.op". requireType refuses the first, for callers
// that have no receiver of their own to supply the type.
TEST(CallsByName, NamesAreReadInTheirThreeForms) {
    struct Case {
        const char* text;
        bool requireType;
        const char* object;
        const char* type;
        const char* op;  // null: refused
    };
    // The last slash ends the object path, so "Canvas/Settings/Probe.Ping" names the object
    // "Canvas/Settings". "Door/Ping" is refused even where the type is optional, since an object
    // needs a type after it. Empty parts and a second dot are refused as well.
    const Case cases[] = {
        {"Ping", false, "", "", "Ping"},
        {"Ping", true, "", "", nullptr},
        {"Probe.Ping", true, "", "Probe", "Ping"},
        {"Door 2/Probe.Ping", true, "Door 2", "Probe", "Ping"},
        {"Canvas/Settings/Probe.Ping", true, "Canvas/Settings", "Probe", "Ping"},
        {"Door/Ping", false, "", "", nullptr},
        {"/Probe.Ping", true, "", "", nullptr},
        {"Probe.", true, "", "", nullptr},
        {".Ping", true, "", "", nullptr},
        {"A.B.C", true, "", "", nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        auto name = engine::ParseCallName(c.text, c.requireType, &error);
        if (!c.op) {
            EXPECT_FALSE(name) << c.text;
            // The message has to quote the refused text, so that whoever wrote the name can find
            // it.
            EXPECT_THAT(error, HasSubstr(c.text));
            continue;
        }
        ASSERT_TRUE(name) << c.text << ": " << error;
        EXPECT_EQ(name->object, c.object);
        EXPECT_EQ(name->type, c.type);
        EXPECT_EQ(name->op, c.op);
        // An accepted name must turn back into exactly the text it was read from.
        EXPECT_EQ(name->Text(), c.text);
    }
}

// A step aimed at one object reaches that object's component, not the first of the type.
TEST(CallsByName, AnObjectNameChoosesAmongSeveralOfOneType) {
    engine::RegisterComponent<Probe>("Probe");
    engine::Engine e;
    auto* first = e.CreateObject("Door 1")->AddComponent<Probe>();
    auto* second = e.CreateObject("Door 2")->AddComponent<Probe>();
    // An object without a Probe, so that "the object lacks the component" and "there is no such
    // object" can be told apart below.
    e.CreateObject("Plain");
    std::string error;
    EXPECT_EQ(host::CallStep(e, *engine::ParseCallName("Door 2/Probe.Reset", true, &error), Json::array()), std::nullopt);
    // Without an object name the call goes to the first Probe created, the one on "Door 1".
    EXPECT_EQ(host::CallStep(e, *engine::ParseCallName("Probe.Ping", true, &error), Json::array({1})), std::nullopt);
    EXPECT_THAT(first->calls, testing::ElementsAre("Ping 1"));
    EXPECT_THAT(second->calls, testing::ElementsAre("Reset"));
    // value_or("") turns an unexpected success into an empty string, which fails the match and
    // doesn't dereference an empty optional.
    EXPECT_THAT(host::CallStep(e, *engine::ParseCallName("Plain/Probe.Reset", true, &error), Json::array()).value_or(""),
                HasSubstr("object \"Plain\" has no Probe component"));
    EXPECT_THAT(host::CallStep(e, *engine::ParseCallName("Gone/Probe.Reset", true, &error), Json::array()).value_or(""),
                HasSubstr("no active object named \"Gone\""));
}

// Names the registry or the content can answer are refused before the run, naming the step.
TEST(CallsByName, StepsTheContentCannotServeAreRefusedAtLoad) {
    engine::RegisterComponent<Probe>("Probe");
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path content = fs::temp_directory_path() / ("qm-calls-" + std::to_string(::getpid()));
    fs::create_directories(content / "scenes");
    fs::create_directories(content / "prefabs");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it. The prefab has a Probe on its root and on its child.
    std::ofstream(content / "prefabs" / "door.json") << R"({"name": "Door", "components": [{"type": "Probe"}],
        "children": [{"name": "Hinge", "components": [{"type": "Probe"}]}]})";
    // Lamp has no Probe, and the prefab is placed under a new name. The cases accept the new name
    // "Front Door", the prefab's own name "Door" and its child "Hinge".
    std::ofstream(content / "scenes" / "s.json") << R"({"objects": [
        {"name": "Lamp", "components": [{"type": "Light"}]},
        {"prefab": "prefabs/door.json", "name": "Front Door"}]})";
    struct Case {
        const char* call;
        Json args;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {"Probe.Reset", Json::array(), nullptr},
        {"Front Door/Probe.Reset", Json::array(), nullptr},
        {"Hinge/Probe.Ping", Json::array({1}), nullptr},
        {"Door/Probe.Ping", Json::array({2}), nullptr},
        {"Level/Front Door/Probe.Reset", Json::array(), nullptr},
        {"Jetpack.Fly", Json::array(), "steps[0].call: no component type \"Jetpack\""},
        {"Probe.Fly", Json::array(), "steps[0].call: Probe has no operation \"Fly\""},
        {"Ghost/Probe.Reset", Json::array(), "steps[0].call: no object named \"Ghost\""},
        {"Lamp/Probe.Reset", Json::array(), "steps[0].call: object \"Lamp\" has no Probe component"},
        // A wrong argument count is known before the run: refused at start, not logged later.
        {"Probe.Ping", Json::array(), "steps[0].args: Probe.Ping expects 1 argument(s), got 0"},
        {"Front Door/Probe.Reset", Json::array({1, 2}), "steps[0].args: Front Door/Probe.Reset expects 0 argument(s), got 2"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The scenario has a single step, which is why the expected problems all speak of
        // steps[0].
        Json sc = {{"steps", {{{"at", 1}, {"call", c.call}, {"args", c.args}}}}};
        auto scenario = host::ParseScenario(sc.dump(), "run.json", &error);
        // Parsing must succeed even for the wrong names: they are for CheckCallSteps to find, as
        // it is the one given the content directory.
        ASSERT_TRUE(scenario) << error;
        auto problem = host::CheckCallSteps(*scenario, content);
        if (!c.error) {
            EXPECT_EQ(problem, std::nullopt) << c.call;
        } else {
            ASSERT_TRUE(problem) << c.call;
            EXPECT_THAT(*problem, HasSubstr(std::string("run.json: ") + c.error));
        }
    }
    fs::remove_all(content);
}

}  // namespace
