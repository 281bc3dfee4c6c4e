// The full-screen overlay the ads manager shows in place of an ad: countdown in real time, who
// may close it, the callback's outcome, replacement, and its trace.
#include "engine/device/Device.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Ticks whole frames of 1/60 s, rounded to the nearest count: 1.1 s gives 66 ticks.
void RunFor(Engine& e, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) e.Tick(1.0 / 60);
}

TEST(FullScreenOverlay, CountsDownInRealTimeAndClosesOnlyWhenAllowed) {
    Engine e;
    auto& d = e.AddSubsystem<DeviceServices>(e);
    e.SetTimeScale(0);  // the game is paused under an ad; the countdown still runs
    // A list and not a flag, so that a second run of the callback would show.
    std::vector<OverlayOutcome> outcomes;
    d.ShowFullScreenOverlay({"admob rewarded", OverlayKind::Rewarded, 2.0, true},
                            [&](OverlayOutcome o) { outcomes.push_back(o); });
    ASSERT_NE(d.fullScreenOverlay(), nullptr);
    EXPECT_EQ(d.fullScreenOverlay()->overlay.kind, OverlayKind::Rewarded);
    EXPECT_NEAR(d.fullScreenOverlaySecondsLeft(), 2.0, 1e-9);
    EXPECT_FALSE(d.CloseFullScreenOverlay()) << "no close before the countdown ends";
    RunFor(e, 1.0);
    // The allowance of 0.05 s is three frames.
    EXPECT_NEAR(d.fullScreenOverlaySecondsLeft(), 1.0, 0.05);
    EXPECT_FALSE(d.CanCloseFullScreenOverlay());
    RunFor(e, 1.1);
    // 2.1 s have passed by now; the time left stops at exactly 0 and does not go negative.
    EXPECT_EQ(d.fullScreenOverlaySecondsLeft(), 0);
    EXPECT_TRUE(d.CloseFullScreenOverlay());
    EXPECT_EQ(d.fullScreenOverlay(), nullptr);
    EXPECT_EQ(outcomes, std::vector<OverlayOutcome>{OverlayOutcome::Completed});
    EXPECT_FALSE(d.CloseFullScreenOverlay()) << "nothing left to close";
    EXPECT_EQ(outcomes.size(), 1u) << "the callback runs once";
}

// Covers the ways an overlay ends without the player: being replaced, and being hidden from code.
// Both report Hidden to its callback.
TEST(FullScreenOverlay, UnclosableOnesGoOnlyFromCodeAndReplacingHidesTheFirst) {
    Engine e;
    e.trace().KeepInMemory(true);
    auto& d = e.AddSubsystem<DeviceServices>(e);
    std::vector<std::string> events;
    // The countdown is 0 here, so the refusal below comes from the last field alone.
    d.ShowFullScreenOverlay({"loading", OverlayKind::Notice, 0, false},
                            [&](OverlayOutcome o) { events.push_back("first " + std::string(EnumName(o))); });
    EXPECT_FALSE(d.CloseFullScreenOverlay()) << "not closable by the player";
    d.ShowFullScreenOverlay({"applovin interstitial", OverlayKind::Interstitial, -3, true}, [&](OverlayOutcome o) {
        events.push_back("second " + std::string(EnumName(o)));
        // A callback may bring up the next overlay at once.
        d.ShowFullScreenOverlay({"next", OverlayKind::AppOpen, 1, true});
    });
    EXPECT_EQ(events, std::vector<std::string>{"first Hidden"});
    EXPECT_TRUE(d.CanCloseFullScreenOverlay()) << "a negative countdown counts as none";
    // Hiding runs the second callback, which shows "next" before this call returns. The old
    // overlay must be out of the way by then, or the new one would be lost with it; that is why an
    // overlay is showing again afterwards.
    d.HideFullScreenOverlay();
    EXPECT_EQ(events, (std::vector<std::string>{"first Hidden", "second Hidden"}));
    ASSERT_NE(d.fullScreenOverlay(), nullptr);
    EXPECT_EQ(d.fullScreenOverlay()->overlay.title, "next");
    d.HideFullScreenOverlay();
    d.HideFullScreenOverlay();  // none showing: nothing happens

    std::vector<std::string> trace;
    for (const Json& r : e.trace().Records())
        if (r["kind"] == "overlay") trace.push_back(r["action"].get<std::string>() + " " + r["format"].get<std::string>());
    // The hide of the interstitial stands before the show of "next", although that show is made
    // inside its callback, so the hide is traced before the callback runs. The last hide call
    // finds nothing showing and adds no record.
    EXPECT_EQ(trace, (std::vector<std::string>{"show Notice", "hide Notice", "show Interstitial", "hide Interstitial",
                                               "show AppOpen", "hide AppOpen"}));
}

}  // namespace
}  // namespace engine
