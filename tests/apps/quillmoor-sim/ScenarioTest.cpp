// Scenario files are parsed strictly: every mistake names the file and the place.
#include <gtest/gtest.h>

#include "apps/host/Scenario.h"

namespace {

// Exercises host::ParseScenario from both sides: a table of broken scenario texts that must be
// refused, and one long text that must be accepted. A BadCase pairs an input with a fragment of
// the message it should cause; gtest runs the ScenarioErrors body once per table row, and
// GetParam() hands it that row. Both tests call the parser alike: inline text and a file name go
// in, an optional scenario comes back, and the message arrives through the error pointer.
struct BadCase {
    const char* text;
    const char* expected;  // a part of the one-line message
};

class ScenarioErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(ScenarioErrors, NameThePlaceAndTheProblem) {
    std::string error;
    auto sc = host::ParseScenario(GetParam().text, "s.json", &error);
    EXPECT_FALSE(sc.has_value());
    // Matching a fragment leaves the rest of the wording free to change. An error left empty fails
    // here too, so refusing without a reason does not pass.
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    // With position 0, rfind can match only at the very start, so the message has to begin with
    // the file name, not just contain it.
    EXPECT_EQ(error.rfind("s.json", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The large numbers probe narrowing to 32 bits: 4294967356 is 2^32 + 60 and would wrap to a legal
// fps of 60, 4294967296 would wrap to scene 0, and 3000000000 is above the signed limit of
// 2147483647. In the time-order row the steps are at 2 and then 1, and the blame falls on the
// later entry, steps[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioErrors,
    ::testing::Values(BadCase{"{\"sead\": 1}", "unknown key \"sead\""},
                      BadCase{"{\"seed\": -1}", "seed"},
                      BadCase{"{\"fps\": \"60\"}", "fps: expected an integer 1..1000, found a string"},
                      BadCase{"{\"fps\": 4294967356}", "fps: expected an integer 1..1000"},
                      BadCase{"{\"start_scene\": 4294967296}", "start_scene: expected a scene index or name"},
                      BadCase{"{\"prefs\": {\"Coins\": 3000000000}}", "prefs.Coins: integer 3000000000 does not fit"},
                      BadCase{"[1, 2]", "expected a JSON object"},
                      BadCase{"{\"steps\": [{\"at\": 1, \"cal\": \"A.B\"}]}", "steps[0]: unknown step key \"cal\""},
                      BadCase{"{\"steps\": [{\"call\": \"A.B\"}]}", "steps[0].at"},
                      BadCase{"{\"steps\": [{\"at\": 1, \"call\": \"NoDot\"}]}", "expected \"Type.Operation\""},
                      BadCase{"{\"steps\": [{\"at\": 2, \"app\": \"pause\"}, {\"at\": 1, \"app\": \"resume\"}]}",
                              "steps[1].at: steps must be in time order"},
                      BadCase{"{\"steps\": [{\"at\": 1, \"key\": \"Escape\"}]}", "steps[0].state"},
                      BadCase{"{\"steps\": [{\"at\": 1, \"touch\": {\"phase\": \"began\", \"x\": 1}}]}",
                              "steps[0].touch.y"},
                      BadCase{"{\"steps\": [{\"at\": 1, \"touch\": {\"phase\": \"held\", \"x\": 1, \"y\": 2}}]}",
                              "unknown phase \"held\""},
                      BadCase{"{\"steps\": [{\"at\": 1, \"tap\": \"A\", \"press\": \"B\"}]}", "does one thing"},
                      BadCase{"{\"remote\": {\"fetch\": \"maybe\"}}", "remote.fetch"},
                      BadCase{"{\"ads\": {\"admob\": {\"fill\": {\"Video\": true}}}}", "unknown key \"Video\""},
                      BadCase{"{\"ads\": {\"consent\": \"yes\"}}", "ads.consent"},
                      BadCase{"{\"files\": {\"../escape.json\": \"{}\"}}", "inside the data directory"},
                      BadCase{"{\"prefs\": {\"A\": [1]}}", "prefs.A: expected a number or a string"},
                      BadCase{"{\"until\": {\"frames\": 3}}", "unknown key \"frames\""},
                      BadCase{"{\"until\": {\"trace\": {\"name\": \"x\"}}}", "until.trace.kind"},
                      BadCase{"{\"seed\": 1,", "malformed JSON"}));

TEST(Scenario, FullExampleParses) {
    const char* text = R"({
      "seed": 7, "fps": 30, "start_scene": "Level",
      "device": {"ram_mb": 4096}, "prefs": {"UnlockedLevels": 5, "sfxVolume": 0.5, "InstallSource": "organic"},
      "files": {"Glock_ProgressionData.json": "{}"},
      "remote": {"fetch": "success", "ready_after": 0.5, "values": {"MedKit": true}},
      "ads": {"admob": {"init": true, "fill": {"Banner": false}}, "consent": "required", "rewarded": "skip"},
      "autoplay": true,
      "steps": [
        {"at": 1, "call": "GameManager.ToggleHaptics", "args": [0]},
        {"at": 2, "press": "Zoom"}, {"at": 2.4, "release": "Zoom"}, {"at": 3, "tap": "CloseButton"},
        {"at": 4, "touch": {"id": 0, "phase": "began", "x": 10, "y": 20}},
        {"at": 5, "key": "Escape", "state": "down"}, {"at": 6, "app": "pause"}
      ],
      "until": {"trace": {"kind": "scene", "name": "Level"}}
    })";
    std::string error;
    auto sc = host::ParseScenario(text, "full.json", &error);
    // Stops the test on failure, because the lines below dereference sc.
    ASSERT_TRUE(sc.has_value()) << error;
    EXPECT_EQ(*sc->seed, 7u);
    EXPECT_EQ(*sc->fps, 30);
    EXPECT_EQ(sc->startScene, "Level");
    // Also fatal, since the checks below index up to steps[5]. Indexes follow the order in the
    // text: 0 is the call, 4 the touch, 5 the key.
    ASSERT_EQ(sc->steps.size(), 7u);
    EXPECT_EQ(sc->steps[0].kind, "call");
    EXPECT_EQ(sc->steps[0].args, nlohmann::json::array({0}));
    EXPECT_EQ(sc->steps[4].touch["phase"], "began");
    EXPECT_EQ(sc->steps[5].state, "down");
    EXPECT_EQ(sc->until.traceKind, "scene");
    EXPECT_TRUE(sc->autoplay);
}

}  // namespace
