// The small interface components: fade message and fill bar timing (game time), the target
// frame rate and the weak-device ad switch, and the share button.
#include <gtest/gtest.h>

#include "engine/device/Device.h"
#include "game/ui/InterfaceUtilities.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::AdsManagement::AdSdkType;

// A bare engine with one canvas, for components that need no running level. Tests that need input
// or layout add those subsystems themselves; those that need ads or device services use LevelRun
// instead.
struct Ui {
    engine::Engine e;
    GameObject* canvas = nullptr;
    Ui() {
        engine::Log::SetConsole(false);
        engine::RegisterUiTypes();
        game::RegisterInterfaceTypes();
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
    }
    // Game seconds at 60 frames per second (time scale 1).
    void For(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product that lands a hair below a whole
        // number does not lose one. For example, 0.05 s gives 3 ticks.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) e.Tick(1.0 / 60);
    }
};

// The checks fall at 0.5 s, 3.5 s, 4.1 s and 7.1 s after showing. Half alpha at the first two fits
// a one-second fade at either end of the four seconds; at 4.1 s the message must have switched
// itself off, unless autoFadeOut is false.
TEST(FadeInOutUI, StartsHiddenShowsForFourSecondsWithTheDefaultsAndStaysWithoutAutoFadeOut) {
    for (bool autoFadeOut : {true, false}) {
        SCOPED_TRACE(autoFadeOut);
        Ui ui;
        GameObject* message = ui.e.CreateObject("Message", &ui.canvas->transform());
        auto* group = message->AddComponent<engine::CanvasGroup>();
        auto* fade = message->AddComponent<game::FadeInOutUI>();
        // Adding the component has already hidden the message, so the flag is in place before
        // SetActive starts the fade.
        fade->autoFadeOut = autoFadeOut;
        EXPECT_FALSE(message->activeSelf()) << "hidden until shown";
        message->SetActive(true);
        ui.For(0.5);
        EXPECT_NEAR(group->alpha, 0.5f, 0.03f);
        ui.For(3.0);
        EXPECT_NEAR(group->alpha, autoFadeOut ? 0.5f : 1.0f, 0.03f) << "half-way through the fade out at 3.5 s";
        EXPECT_TRUE(message->activeSelf());
        ui.For(0.6);
        EXPECT_EQ(message->activeSelf(), !autoFadeOut);
        // A later look at the end state: the faded message does not come back, and the one without
        // the automatic fade is still up.
        ui.For(3);
        EXPECT_EQ(message->activeSelf(), !autoFadeOut);
    }
}

// With no CanvasGroup there is no alpha to drive. The component disables itself and leaves its
// object active, whereas with a group it hides the object until it is shown.
TEST(FadeInOutUI, WithoutAGroupItSwitchesItselfOff) {
    Ui ui;
    GameObject* message = ui.e.CreateObject("Message", &ui.canvas->transform());
    auto* fade = message->AddComponent<game::FadeInOutUI>();
    EXPECT_FALSE(fade->enabled());
    EXPECT_TRUE(message->activeSelf());
}

// Half full at 1.5 s means full at 3 s. The panel must still be open at 2.9 s and closed at 3.1 s.
TEST(ProgressBar, FillsInItsTimeThenClosesItsPanel) {
    Ui ui;
    GameObject* panel = ui.e.CreateObject("Panel", &ui.canvas->transform());
    GameObject* frame = ui.e.CreateObject("Frame", &panel->transform());
    GameObject* fill = ui.e.CreateObject("Fill", &frame->transform());
    auto* image = fill->AddComponent<engine::Image>();
    fill->AddComponent<game::ProgressBar>();
    ui.For(1.5);
    EXPECT_NEAR(image->fillAmount, 0.5f, 0.02f);
    ui.For(1.4);
    EXPECT_TRUE(panel->activeSelf());
    ui.For(0.2);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(frame->activeSelf()) << "the panel two levels up closes, nothing between";
}

TEST(FollowTouch, AnInterfaceObjectCentresUnderAMovingFingerInCanvasUnits) {
    Ui ui;
    auto& input = ui.e.AddSubsystem<engine::Input>(ui.e);
    auto& system = ui.e.AddSubsystem<engine::UiSystem>(ui.e);
    system.SetScreenSize({1920, 1080});
    // Canvas units at half the pixels: a 960 x 540 layout on a 1920 x 1080 screen.
    ui.canvas->GetComponent<engine::Canvas>()->referenceResolution = {960, 540};
    GameObject* marker = ui.e.CreateObject("Marker", &ui.canvas->transform());
    marker->AddComponent<engine::UIRect>()->sizeDelta = {40, 40};
    marker->AddComponent<game::FollowTouch>();
    input.InjectTouch(0, engine::TouchPhase::Began, 100, 100);
    ui.For(0.05);
    const engine::Vec2 still = engine::ScreenRectOf(*marker, system.screenSize()).center();
    // 960 is the middle of the 1920-pixel screen, where the marker began. The finger went down at
    // 100, so a jump on first contact would show here.
    EXPECT_FLOAT_EQ(still.x, 960) << "a touch that does not move leaves it";
    input.InjectTouch(0, engine::TouchPhase::Moved, 1500, 300);
    ui.For(0.05);
    // The rectangle is measured in screen pixels, like the touch. On this canvas pixel 1500 is 750
    // units, so a component that used pixels as canvas units would miss by a wide margin.
    const engine::Vec2 centre = engine::ScreenRectOf(*marker, system.screenSize()).center();
    EXPECT_NEAR(centre.x, 1500, 0.5f);
    EXPECT_NEAR(centre.y, 300, 0.5f);
}

TEST(DynamicFrameRateHandler, TargetIsTheRefreshRateTimesTheMultiplierRoundedHalfToEven) {
    struct Case {
        engine::RefreshRate rate;
        float multiplier;
        int fps;
    };
    // The cases at one half fix the rounding: 121/2 is 60.5 and goes down to 60, while 123/2 is
    // 61.5 and goes up to 62. 60000/1001 is about 59.94 and gives 60.
    for (Case c : {Case{{60, 1}, 1, 60}, Case{{60000, 1001}, 1, 60}, Case{{120, 1}, 0.5f, 60}, Case{{121, 2}, 1, 60},
                   Case{{123, 2}, 1, 62}, Case{{90, 1}, 0.5f, 45}})
        EXPECT_EQ(game::DynamicFrameRateHandler::TargetFrameRate(c.rate, c.multiplier), c.fps)
            << c.rate.numerator << "/" << c.rate.denominator << " x " << c.multiplier;
}

TEST(DynamicFrameRateHandler, WeakDevicesMoveEveryAdFormatToAdMob) {
    struct Case {
        int cores, ramMb, gpuMb;
        bool weak;
    };
    // The first device passes on all three figures. Each of the others lowers just one of them, so
    // a single low figure is enough to count as weak.
    for (Case c : {Case{8, 3072, 1024, false}, Case{6, 3072, 1024, true}, Case{8, 2048, 1024, true},
                   Case{8, 3072, 512, true}}) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.ramMb) + " MB, " + std::to_string(c.gpuMb));
        LevelRun run = StartLevel({}, {{"cores", c.cores}, {"ram_mb", c.ramMb}, {"gpu_mb", c.gpuMb}, {"refresh_hz", 59.94}});
        ASSERT_NE(AdsManager::Instance, nullptr);
        const auto& settings = AdsManager::Instance->adsSettings;
        // Guards the test itself: if the shipped priority were already AdMob, the switch could not
        // be seen for this format.
        ASSERT_EQ(settings.interstitialAdPriority, AdSdkType::Applovin) << "the shipped settings prefer the other network";
        // A copy, while settings is a reference to the manager's live values, so the two can
        // differ once the component has run.
        const auto before = settings;
        run.e().CreateObject("FrameRate")->AddComponent<game::DynamicFrameRateHandler>();
        run.For(0.1);
        EXPECT_EQ(run.e().Get<engine::DeviceServices>()->targetFrameRate, 60);
        // On a weak device the format must now be AdMob; on a strong one it must be exactly what
        // it was before, whichever network that is.
        auto expect = [&](AdSdkType now, AdSdkType was, const char* what) {
            EXPECT_EQ(now, c.weak ? AdSdkType::Admob : was) << what;
        };
        expect(settings.bannerAdSdkType, before.bannerAdSdkType, "banner");
        expect(settings.mrecAdSdkType, before.mrecAdSdkType, "mrec");
        expect(settings.interstitialAdPriority, before.interstitialAdPriority, "interstitial");
        expect(settings.rewardedAdPriority, before.rewardedAdPriority, "rewarded");
        expect(settings.appOpenSdkType, before.appOpenSdkType, "app open");
    }
}

TEST(NativeShare, TwoQuickPressesShareOnceTheTitleThenTheLink) {
    LevelRun run = StartLevel({}, {{"platform", "android"}});
    auto* share = run.e().CreateObject("Share")->AddComponent<game::NativeShare>();
    share->AppLinkURL = "https://quillmoor.example/get";
    // Both presses come before any frame has run, so the second meets a share that is still in
    // progress and must be dropped.
    share->shareImage();
    share->shareImage();
    run.For(0.1);
    EXPECT_EQ(run.Count("share", "kind", "share"), 1);
    // The title and the fixed text are joined without a space between them, and the expected
    // string keeps that exact form.
    EXPECT_EQ(run.e().Get<engine::DeviceServices>()->lastSharedText(),
              "Quillmoor OpsDownload at \n https://quillmoor.example/get");
    share->shareImage();
    run.For(0.1);
    EXPECT_EQ(run.Count("share", "kind", "share"), 2) << "once the first is done, another may go";
}

TEST(NativeShare, WithoutAShareSheetNothingIsSent) {
    LevelRun run = StartLevel({}, {{"platform", "desktop"}});
    auto* share = run.e().CreateObject("Share")->AddComponent<game::NativeShare>();
    share->shareImage();
    run.For(0.1);
    EXPECT_EQ(run.Count("share", "kind", "share"), 0);
    EXPECT_TRUE(run.HasLog("NativeShare: no share sheet on this platform, nothing sent"));
    // The flag must be cleared on this path too; left set, it would block later presses.
    EXPECT_FALSE(share->isProcessing);
}

}  // namespace
}  // namespace rewards_test
