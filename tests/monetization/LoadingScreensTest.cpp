// The splash and loading screens (the bar's rhythm, FillImmediately, which screen the first and
// later loads show, the loading screen's MREC) and the rewarded-ad button's loading icon.
#include "tests/monetization/AdsFixture.h"

#include <map>

#include "engine/ui/Ui.h"
#include "monetization/AdsManagement/LoadingScreens.h"
#include "monetization/AdsManagement/RewardedAdButton.h"

using namespace monetizationtest;
using namespace QuillmoorMonetization::AdsManagement;
using engine::Json;

namespace {

/// Game seconds, at 60 frames a second, until the fill first reaches `target`.
double SecondsTo(float& fill, float target, bool fast) {
    int frames = 0;
    // The cap ends the loop if the fill ever stops growing. The time returned is then over 1600 s,
    // and the caller's check fails instead of hanging.
    while (fill < target && frames < 100000) {
        fill = AdvanceLoadingFill(fill, 1.0f / 60, 7, 0.7f, fast);
        ++frames;
    }
    return frames / 60.0;
}

TEST(LoadingFill, QuickToTheSlowDownThenSlowAndFifteenTimesFasterWhenHurried) {
    float fill = 0;
    // 0.7 in 2.45 s is 2/7 a second, twice the even pace of 1/7. The other 0.3 takes 4.2 s at
    // 1/14, half that pace. The fill is passed by reference, so the second call goes on where the
    // first stopped.
    EXPECT_NEAR(SecondsTo(fill, 0.7f, false), 2.45, 0.05);
    EXPECT_NEAR(SecondsTo(fill, 1.0f, false), 6.65 - 2.45, 0.05);

    // Hurried at 0.3: the normal 4.55 s to 0.925 take a fifteenth, the rest goes at the slow rate.
    fill = 0.3f;
    // Unhurried, 0.3 to 0.7 takes 1.4 s and 0.7 to 0.925 takes 3.15 s, together 4.55 s; a
    // fifteenth is about 0.3 s. The last 0.075 at 1/14 a second takes 1.05 s, hurried or not.
    EXPECT_NEAR(SecondsTo(fill, 0.925f, true), 4.55 / 15, 0.03);
    EXPECT_NEAR(SecondsTo(fill, 1.0f, true), 1.05, 0.05);
}

// Builds the screens by hand, without prefabs, and makes their end events visible through marker
// objects.
class Screens : public AdsFixture {
protected:
    engine::GameObject* Fill(float startX) {
        auto* fill = e->CreateObject("Fill");
        // The bar fills by sliding: its rect starts at startX and reaches 0 when full.
        fill->AddComponent<engine::UIRect>()->anchoredPosition = {startX, 0};
        return fill;
    }
    /// An inactive object whose activation tells that a screen-ended event ran.
    engine::UiCall Marker(const std::string& name) {
        auto* marker = e->CreateObject(name);
        marker->SetActive(false);
        markers[name] = marker;
        return {engine::Ref<engine::GameObject>(marker), "GameObject.SetActive", Json::array({true})};
    }
    template <class T>
    T* Screen(engine::GameObject* fill, const engine::UiCall& ended) {
        auto* go = e->CreateObject(typeid(T).name());
        // Kept inactive until the bar and the end event are wired, so that the screen cannot start
        // without them.
        go->SetActive(false);
        T* screen = go->AddComponent<T>();
        screen->loadingFillRT = engine::Ref<engine::GameObject>(fill);
        // The two screens name their event list differently. The choice has to be made at compile
        // time, because the branch not taken would not compile for the other type.
        if constexpr (std::is_same_v<T, SplashScreenManager>) screen->onSplashScreenEnded = {ended};
        else screen->onLoadingScreenEnded = {ended};
        go->SetActive(true);
        return screen;
    }
    // at() throws on a name that was never marked, so a typo cannot pass as an inactive marker.
    bool Active(const std::string& name) const { return markers.at(name)->activeSelf(); }
    std::map<std::string, engine::GameObject*> markers;
};

TEST_F(Screens, TheFirstLoadShowsOnlyTheSplashALaterOneTheMrecUntilTheBarIsFull) {
    StartLibrary({{"mrecAdSdkType", "Applovin"}});
    auto* fill = Fill(-400);
    Screen<SplashScreenManager>(fill, Marker("SplashEnded"));
    Screen<MrecLoadingScreen>(Fill(-400), Marker("FirstLoadingEnded"));
    Run(0.1);
    EXPECT_TRUE(SplashScreenManager::isLoading);
    EXPECT_FALSE(MrecLoadingScreen::isLoading) << "the splash covers the first load";
    EXPECT_FALSE(Active("FirstLoadingEnded"));
    EXPECT_EQ(Calls("ShowMrec"), 0);
    Run(2.35);
    // At 0.7 full, 0.3 of the way is left, which is -120 from a start of -400. The tolerance of 4
    // is one hundredth of the way.
    EXPECT_NEAR(fill->GetComponent<engine::UIRect>()->anchoredPosition.x, -400 * 0.3f, 4) << "0.7 full at 2.45 s";
    // 6.75 s in all, just past the 6.65 s the bar needs.
    Run(4.3);
    EXPECT_FALSE(SplashScreenManager::isLoading);
    EXPECT_TRUE(Active("SplashEnded"));

    // The next scene load: the loading screen with its MREC, hidden when the bar is full.
    Screen<MrecLoadingScreen>(Fill(-300), Marker("LoadingEnded"));
    Run(0.1);
    EXPECT_TRUE(MrecLoadingScreen::isLoading);
    EXPECT_EQ(ads().lastMrecCallLocation, AdCallLocation::LoadingScreen);
    EXPECT_TRUE(AdsManager::MrecIsVisible);
    // Stops at 6.5 s, shortly before the bar is full; the next 0.3 s carry it past 6.65 s.
    // Together the two checks pin the moment the MREC is hidden.
    Run(6.4);
    EXPECT_TRUE(MrecLoadingScreen::isLoading);
    Run(0.3);
    EXPECT_FALSE(MrecLoadingScreen::isLoading);
    EXPECT_FALSE(AdsManager::MrecIsVisible);
    EXPECT_TRUE(Active("LoadingEnded"));
}

TEST_F(Screens, FillImmediatelyHurriesOnlyTheSplashThatIsUp) {
    StartLibrary();
    SplashScreenManager::FillImmediately();  // nothing up: nothing to hurry
    Screen<SplashScreenManager>(Fill(-400), Marker("SplashEnded"));
    Run(1.05);  // about 0.3
    SplashScreenManager::FillImmediately();
    // The hurried part takes 0.3 s and the slow end 1.05 s, so 1.35 s is enough. Unhurried, the
    // bar would need another 5.6 s and the marker would still be inactive.
    Run(1.45);
    EXPECT_TRUE(Active("SplashEnded")) << "0.3 s to 0.925, then about a second";
}

// Sets up one rewarded-ad button with an icon as its child, in an object activated only when
// everything is in place.
class Buttons : public AdsFixture {
protected:
    RewardedAdButton* button = nullptr;
    engine::Image* icon = nullptr;

    void Build() {
        auto* go = e->CreateObject("WatchAd");
        go->SetActive(false);
        auto* b = go->AddComponent<engine::Button>();
        // The colours differ from one another and the multiplier is not 1, so that the restyling
        // at start shows up in the checks.
        b->colors.normalColor = {0.2f, 0.6f, 1, 1};
        b->colors.disabledColor = {0.5f, 0.5f, 0.5f, 0.4f};
        b->colors.colorMultiplier = 2;
        auto* iconObject = e->CreateObject("AdIcon");
        iconObject->transform().SetParent(&go->transform());
        icon = iconObject->AddComponent<engine::Image>();
        icon->sprite = "ad_icon";
        icon->color = {1, 0.8f, 0, 1};
        button = go->AddComponent<RewardedAdButton>();
        button->adIconImage = engine::Ref<engine::GameObject>(iconObject);
        // Short, so that a few seconds of a test hold several rechecks.
        button->recheckingTime = 0.5f;
        go->SetActive(true);
    }
    float Angle() const { return icon->transform().localEulerAngles().z; }
    engine::DeviceInfo& device() { return e->Get<engine::DeviceServices>()->info(); }
};

TEST_F(Buttons, NeverClickedKeepsItsIconClickedWithoutNetworkSpinsUntilAnAdIsBack) {
    services::AdScenario noRewarded = Filling();
    // Only the rewarded format is left unfilled, on both networks; the other formats stay as
    // Filling() has them.
    noRewarded.admob.fill[static_cast<int>(services::AdFormat::Rewarded)] = false;
    noRewarded.applovin.fill[static_cast<int>(services::AdFormat::Rewarded)] = false;
    StartLibrary({{"adLoadingIcon", "loading_icon"}}, noRewarded);
    Build();
    Run(3);
    // Makes sure there really is no ad, or the unchanged icon below would prove nothing.
    ASSERT_FALSE(ads().RewardedAdAvailable());
    EXPECT_EQ(icon->sprite, "ad_icon") << "no ad, but never clicked";
    EXPECT_FLOAT_EQ(Angle(), 0);

    // Restyled at start: every state in the normal colour but a slightly see-through press.
    const engine::ColorBlock& c = button->gameObject().GetComponent<engine::Button>()->colors;
    const engine::Color normal{0.2f, 0.6f, 1, 1};
    EXPECT_EQ(c.normalColor, normal);
    for (const engine::Color& same : {c.highlightedColor, c.selectedColor, c.disabledColor}) EXPECT_EQ(same, normal);
    EXPECT_EQ(c.pressedColor, (engine::Color{0.2f, 0.6f, 1, 0.8f}));
    EXPECT_FLOAT_EQ(c.colorMultiplier, 1);
    EXPECT_FLOAT_EQ(c.fadeDuration, 0.1f);
    EXPECT_TRUE(icon->preserveAspect) << "the loading sprite is not stretched to the ad icon's rect";

    // The second half starts over with no network. The first button went with its engine, so Build
    // has to set the button and icon pointers anew before they are used.
    ResetLibrary();
    StartLibrary({{"adLoadingIcon", "loading_icon"}}, Filling(), {{"internet", false}});
    Build();
    Run(3);
    ASSERT_TRUE(button->gameObject().GetComponent<engine::Button>()->Click());
    Run(0.1);
    EXPECT_EQ(icon->sprite, "loading_icon");
    // Two readings a few frames apart show motion, which a single angle could not.
    const float a = Angle();
    Run(0.05);
    EXPECT_NE(Angle(), a) << "it turns frame by frame";
    device().internetReachable = true;
    Run(4);  // the ads start once the network is there, then a rewarded ad loads
    ASSERT_TRUE(ads().RewardedAdAvailable());
    EXPECT_EQ(icon->sprite, "ad_icon");
    // The icon gets back its own colour from Build along with its sprite.
    EXPECT_EQ(icon->color, (engine::Color{1, 0.8f, 0, 1}));
    EXPECT_NEAR(Angle(), 0, 1e-3) << "upright again";
}

}  // namespace

namespace {

TEST_F(Screens, ThePrefabsWireTheirBarAndEndAsTheirScreenShould) {
    // The prefabs name their components as text, so the types have to be registered before the
    // files are loaded.
    engine::RegisterUiTypes();
    RegisterAdsManagerTypes();
    StartLibrary();
    // The game's own prefabs, beside the test's settings.
    std::filesystem::create_directories(content / "prefabs");
    for (const char* name : {"splash_screen.json", "mrec_loading_screen.json"})
        std::filesystem::copy_file(std::filesystem::path(QM_CONTENT_DIR) / "prefabs" / name, content / "prefabs" / name);
    auto* canvas = e->CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    for (const char* path : {"prefabs/splash_screen.json", "prefabs/mrec_loading_screen.json"}) {
        SCOPED_TRACE(path);
        std::string error;
        auto def = e->LoadPrefab(path, &error);
        ASSERT_TRUE(def) << error;
        std::vector<std::string> errors;
        auto* go = e->Instantiate(def, &canvas->transform(), &errors);
        ASSERT_TRUE(go) << (errors.empty() ? "" : errors[0]);
        // A prefab holds one of the two screens, so the lookup that finds nothing tells which one
        // this is.
        engine::Ref<engine::GameObject> fill = go->GetComponent<SplashScreenManager>()
                                                   ? go->GetComponent<SplashScreenManager>()->loadingFillRT
                                                   : go->GetComponent<MrecLoadingScreen>()->loadingFillRT;
        ASSERT_TRUE(fill) << "the bar's fill is found";
        EXPECT_EQ(fill->name, "Fill");
    }
    Run(0.1);
    EXPECT_TRUE(SplashScreenManager::isLoading);
    EXPECT_FALSE(MrecLoadingScreen::isLoading) << "the first load is the splash's";
    // 7.1 s in all, enough for the splash to fill its bar and go.
    Run(7);
    EXPECT_FALSE(SplashScreenManager::isLoading);
    // This covers the loading screen too, which never came up during the first load but must not
    // stay behind in the canvas.
    EXPECT_EQ(canvas->transform().childCount(), 0) << "both screens destroyed themselves";
}

}  // namespace
