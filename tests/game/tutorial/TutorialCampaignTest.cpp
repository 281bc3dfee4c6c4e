// The tutorial inside the shipped campaign, through the host: a fresh installation learns the
// first step in the first level while the bot plays it; the sniper step waits at level index 7
// until the sniper has been fired once; arriving at index 8 in place closes the tutorial.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Engine.h"
#include "game/level/EnemyManager.h"
#include "tests/support/ScenarioHost.h"

namespace {

using engine::Json;

// Runs the real host frame by frame from a scenario of stored preferences and reads what happened
// from the engine's trace. Start builds the host, RunUntil advances it, and the search helpers
// turn records into indices. Records are appended as the game runs, so comparing two indices
// compares two moments, and -1 stands for "did not happen". Active looks at the live scene instead
// and so tells only about the current frame.
struct CampaignRun {
    std::unique_ptr<host::Host> host;
    engine::Engine& e() { return host->engine(); }
    const std::vector<Json>& records() { return e().trace().Records(); }
    /// Frames until `done` holds or `seconds` of real time pass; true when it held.
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        // The fraction is cut off, so at 60 frames per second 0.5 s gives 30 frames.
        const int frames = static_cast<int>(seconds * host->fps());
        for (int i = 0; i < frames; ++i) {
            // Tested before each frame, so a condition that already holds costs no frame.
            if (done()) return true;
            host->Frame();
        }
        // One more test, because the last frame may be the one that made the condition true.
        return done();
    }
    /// Index of the first record of `kind` whose `key` is `value`, or -1.
    int First(const char* kind, const char* key, const Json& value) {
        const auto& rs = records();
        for (std::size_t i = 0; i < rs.size(); ++i)
            if (rs[i].value("kind", "") == kind && rs[i].contains(key) && rs[i][key] == value) return static_cast<int>(i);
        // Callers that compare order must rule out -1 first, since it is less than every real
        // index.
        return -1;
    }
    int Count(const char* kind, const char* key, const Json& value) {
        int n = 0;
        for (const auto& r : records())
            if (r.value("kind", "") == kind && r.contains(key) && r[key] == value) ++n;
        return n;
    }
    /// Index of the first "ui" record that shows `object` with `text` or changes its text to it.
    int FirstText(const std::string& object, const std::string& text) {
        const auto& rs = records();
        for (std::size_t i = 0; i < rs.size(); ++i) {
            const Json& r = rs[i];
            // The whole text has to match; a record without one of these fields reads as empty and
            // is passed over.
            if (r.value("kind", "") == "ui" && r.value("object", "") == object && r.value("value", "") == text)
                return static_cast<int>(i);
        }
        return -1;
    }
    /// Index of the first write of `value` to the stored `key`, or -1; `count` gets how many.
    int StoredAt(const std::string& key, int value, int* count = nullptr) {
        int first = -1, n = 0;
        const auto& rs = records();
        for (std::size_t i = 0; i < rs.size(); ++i)
            if (rs[i].value("kind", "") == "pref" && rs[i].value("key", "") == key && rs[i].value("value", -1) == value) {
                // The search goes on after the first match, because the later ones are still
                // needed for the count. A record without a value reads as -1, so -1 is no useful
                // value to look for.
                if (first < 0) first = static_cast<int>(i);
                ++n;
            }
        if (count) *count = n;
        return first;
    }
    bool Active(const std::string& path) {
        engine::GameObject* go = e().Find(path);
        // A path that is not found counts as inactive, just like an object hidden by one of its
        // parents.
        return go && go->activeInHierarchy();
    }
};

// A failed start is reported here with its error, but the run is still returned with a null host.
// Each test therefore asserts on the host before it touches the engine.
CampaignRun Start(Json scenario, bool autoplay) {
    std::string error;
    CampaignRun run{testsupport::StartScenario(scenario, "tutorial-campaign.json", &error, {.autoplay = autoplay})};
    EXPECT_TRUE(run.host) << error;
    return run;
}

TEST(TutorialInTheCampaign, AFreshInstallationLearnsTheFirstStepWhileTheBotFinishesTheFirstLevel) {
    // From scene 0, as a player who has just installed the game (the cut scene seen).
    CampaignRun run = Start({{"prefs", {{"StartCutScene", 6676}}}}, true);
    ASSERT_TRUE(run.host);
    const bool completed = run.RunUntil(240, [&] {
        return run.First("design", "name", "MainMenu:Play:Level1:Complete") >= 0;
    });
    ASSERT_TRUE(completed) << "the bot finishes the first level with the tutorial on";

    // The four moments must come in this order: the prompt to aim, the prompt to shoot, the stored
    // step, the end of the wave. A missing prompt to shoot or a missing wave end gives -1, which
    // fails its comparison as well.
    const int shown = run.FirstText("InstructionsText", "PRESS THE BUTTON TO AIM");
    const int onEnemy = run.FirstText("InstructionsText", "RELEASE TO SHOOT");
    int writes = 0;
    const int stored = run.StoredAt("tutorialFirstStep", 1, &writes);
    ASSERT_GE(shown, 0) << "the first step was on screen";
    EXPECT_GT(onEnemy, shown) << "the bot aimed at an enemy as the hand told it";
    ASSERT_GE(stored, 0) << "the step was done";
    EXPECT_GT(stored, onEnemy) << "done by a shot at that enemy";
    EXPECT_EQ(writes, 1) << "stored once";
    EXPECT_LT(stored, run.First("design", "name", "MainMenu:Play:Level1:Wave1:End"))
        << "the first shot at an enemy ends the step, before the wave is cleared";
    // In the first level the sniper step has no place, even once the first step is done.
    EXPECT_EQ(run.Count("log", "text", "Entering the second step."), 0);
}

TEST(TutorialInTheCampaign, TheSniperStepAtIndexSevenWaitsUntilTheSniperHasBeenFired) {
    struct Case {
        const char* what;
        int sniperFired;  // stored "tutorialSecondStep"
        bool shown;
    };
    // The two cases differ only in the stored sniper flag, so any difference in what shows comes
    // from that flag.
    for (const Case& c : {Case{"sniper never fired", 0, true}, Case{"replaying after the sniper shot", 1, false}}) {
        CampaignRun run = Start({{"prefs",
                                  {{"StartCutScene", 6676},
                                   {"tutorialFirstStep", 1},
                                   {"UnlockedLevels", 7},
                                   {"tutorialSecondStep", c.sniperFired}}},
                                 {"start_scene", "Level"}},
                                false);
        ASSERT_TRUE(run.host) << c.what;
        // A condition that never holds turns RunUntil into a plain wait of 3 s.
        run.RunUntil(3, [] { return false; });
        // The event names count levels from one, so the stored index 7 appears as Level8.
        EXPECT_GE(run.First("design", "name", "MainMenu:Play:Level8:Begin"), 0) << c.what << ": level index 7";
        EXPECT_EQ(run.Count("log", "text", "Entering the second step."), c.shown ? 1 : 0) << c.what;
        EXPECT_EQ(run.FirstText("InstructionsSniper", "TAP THE SNIPER RIFLE, AIM AND SHOOT") >= 0, c.shown)
            << c.what;
        EXPECT_EQ(run.Active("Canvas/TutorialObj/SniperTutorial"), c.shown) << c.what;
        EXPECT_FALSE(run.Active("Canvas/TutorialObj/Instructions")) << c.what << ": never the first step";
        EXPECT_TRUE(run.Active("Canvas/CF2")) << c.what << ": the normal controls are there to play with";
    }
}

TEST(TutorialInTheCampaign, TappingTheSniperAndFiringItFinishesTheSecondStep) {
    CampaignRun run = Start({{"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}, {"UnlockedLevels", 7}}},
                             {"start_scene", "Level"},
                             {"steps", Json::array({{{"at", 1.0}, {"tap", "SniperGun"}}})}},
                            true);
    ASSERT_TRUE(run.host);
    const bool done = run.RunUntil(20, [&] { return run.StoredAt("tutorialSecondStep", 1) >= 0; });
    ASSERT_TRUE(done) << "the bot fired the sniper the hand pointed at";
    const int switched = run.First("ui", "object", "PistolGun");
    // Needed besides the order check below, which an index of -1 would pass.
    EXPECT_GE(switched, 0) << "holding the sniper, the switch button offers the pistol";
    EXPECT_LT(switched, run.StoredAt("tutorialSecondStep", 1));
    run.RunUntil(0.5, [] { return false; });  // the bullet on its way
    int sniperHits = 0;
    // The attacker is read as plain Json with a null default, so a hit without an attacker simply
    // compares unequal to "Player".
    for (const auto& r : run.records())
        if (r.value("kind", "") == "hit" && r.value("type", "") == "Sniper" && r.value("attacker", Json()) == "Player")
            ++sniperHits;
    EXPECT_GT(sniperHits, 0) << "the shots are the sniper's";
    EXPECT_FALSE(run.Active("Canvas/TutorialObj/SniperTutorial")) << "the step is over";
    EXPECT_TRUE(run.Active("Canvas/CF2"));
    EXPECT_EQ(run.Count("log", "text", "Entering the second step."), 1);
}

TEST(TutorialInTheCampaign, ArrivingAtIndexEightInPlaceClosesTheTutorial) {
    // The sniper step is up through index 7 (the sniper never fired); the level after it is
    // played in the same scene, and StartTwo finds 8 stored.
    CampaignRun run = Start({{"prefs", {{"StartCutScene", 6676}, {"tutorialFirstStep", 1}, {"UnlockedLevels", 7}}},
                             {"start_scene", "Level"}},
                            true);
    ASSERT_TRUE(run.host);
    // Long enough for the scene to start and show the step, and short enough that the bot is still
    // in the level at index 7.
    run.RunUntil(0.2, [] { return false; });
    ASSERT_TRUE(run.Active("Canvas/TutorialObj/SniperTutorial")) << "the sniper step at index 7";
    const bool arrived =
        run.RunUntil(90, [&] { return run.First("design", "name", "MainMenu:Play:Level9:Wave1:Begin") >= 0; });
    ASSERT_TRUE(arrived) << "the bot finishes index 7 and the next level starts in place";
    // A second load would mean that the scene was started afresh, and then the scene start would
    // have closed the tutorial rather than the arrival in place.
    EXPECT_EQ(run.Count("scene", "op", "load"), 1) << "the start's load only: the level changed in place";
    EXPECT_GE(run.StoredAt("UnlockedLevels", 8), 0);
    // The wave's begin event ended the wait above; these frames let the change of level settle
    // before the scene is looked at.
    run.RunUntil(0.5, [] { return false; });
    EXPECT_FALSE(run.Active("Canvas/TutorialObj")) << "the tutorial is closed";
    EXPECT_FALSE(run.Active("Canvas/TutorialObj/SniperTutorial"));
    EXPECT_TRUE(run.RunUntil(40, [&] { return run.First("design", "name", "MainMenu:Play:Level9:Wave1:End") >= 0; }))
        << "the normal controls are back: the bot clears the next wave with them";
    EXPECT_EQ(run.Count("log", "text", "EnemyManager: no tutorial to start its second part"), 0);
    // The scenario leaves this key out, so -1 means that no write of 1 took place during the whole
    // run.
    EXPECT_EQ(run.StoredAt("tutorialSecondStep", 1), -1) << "closed without the sniper shot";
}

}  // namespace
