// The library inside the running game (host and scenario): two launches of one installation,
// an autoplay run with ads filling, whose impressions, revenue reports and event logs must
// agree with each other and with the trace, the splash and loading screen of the menu scene,
// and the menu's rewarded-ad buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "engine/ui/Ui.h"
#include "engine/core/Log.h"
#include "monetization/FirebaseManager.h"
#include "monetization/RemoteConfigManager.h"

using namespace QuillmoorMonetization::AdsManagement;
using engine::Json;

namespace {

class AdsInGame : public testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-adsgame-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        Reset();
    }
    void TearDown() override {
        host.reset();
        Reset();
        std::filesystem::remove_all(dir);
        engine::Log::SetConsole(true);
    }
    static void Reset() {
        RemoteConfigManager::ResetState();
        FirebaseManager::ResetState();
    }
    void Launch(const Json& scenario, bool autoplay = false) {
        host.reset();
        Reset();
        std::string error;
        auto sc = host::ParseScenario(scenario.dump(), "ads.json", &error);
        ASSERT_TRUE(sc) << error;
        host::HostOptions options;
        options.keepTraceInMemory = true;
        options.dataDir = dir;
        options.autoplay = autoplay;
        options.scenario = *sc;
        host = host::Host::Create(options, &error);
        ASSERT_TRUE(host) << error;
    }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * host->fps()); ++i) host->Frame();
    }
    std::vector<Json> Records(const std::string& kind) {
        std::vector<Json> out;
        for (auto& r : host->engine().trace().Records())
            if (r["kind"] == kind) out.push_back(r);
        return out;
    }
    std::map<std::string, std::string> FirebaseProperties() {
        std::map<std::string, std::string> out;
        for (auto& r : Records("user_property"))
            if (r["service"] == "firebase") out[r["key"]] = r["value"];
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<host::Host> host;
};

TEST_F(AdsInGame, TheSecondLaunchCountsTheSecondSession) {
    ASSERT_NO_FATAL_FAILURE(Launch(Json::object()));
    Run(4);
    auto first = FirebaseProperties();
    EXPECT_EQ(first["Sessions"], "1");
    EXPECT_TRUE(first.count("InstallDate"));
    host.reset();  // the run ends cleanly: the counters are written

    ASSERT_NO_FATAL_FAILURE(Launch(Json::object()));
    Run(4);
    auto second = FirebaseProperties();
    EXPECT_EQ(second["Sessions"], "2");
    EXPECT_FALSE(second.count("InstallDate"));
}

TEST_F(AdsInGame, AnAutoplayRunsImpressionsRevenueAndLogsAgree) {
    ASSERT_NO_FATAL_FAILURE(Launch({{"ads", {{"admob", {{"fill", true}}}, {"applovin", {{"fill", true}}}}}}, true));
    Run(120);
    int shows = 0, closes = 0;
    for (auto& r : Records("overlay")) {
        if (r["action"] == "show") ++shows;
        if (r["action"] == "close") ++closes;
    }
    ASSERT_GT(shows, 0) << "full-screen ads were shown";
    EXPECT_GE(closes, shows - 1) << "each one was closed (the last may still be up)";

    int impressions = 0, completes = 0, firebaseRevenue = 0, adjustRevenue = 0;
    for (auto& r : Records("ad"))
        if (r["op"] == "show") ++impressions;
    for (auto& r : Records("firebase"))
        if (r["name"] == "adImpressionComplete") ++completes;
    for (auto& r : Records("revenue")) {
        if (r["service"] == "firebase") ++firebaseRevenue;
        if (r["service"] == "adjust") ++adjustRevenue;
    }
    EXPECT_GE(completes, impressions - 1) << "every impression is paid (the last payment may be in flight)";
    EXPECT_EQ(firebaseRevenue, completes);
    EXPECT_EQ(adjustRevenue, completes);

    // The durable logs hold what the trace shows, service by service.
    std::map<std::string, std::vector<Json>> traced;
    for (auto r : host->engine().trace().Records()) {
        std::string kind = r["kind"];
        std::string service;
        if (kind == "design" || kind == "resource") service = "gameanalytics";
        else if (kind == "firebase" || kind == "consent") service = r.value("service", "firebase");
        else if (kind == "metrica") service = "appmetrica";
        else if (kind == "user_property" || kind == "revenue") service = r["service"];
        else continue;
        r.erase("frame");
        traced[service].push_back(r);
    }
    host.reset();
    for (auto& [service, records] : traced) {
        std::vector<Json> logged;
        std::ifstream in(dir / "analytics" / (service + ".jsonl"));
        for (std::string line; std::getline(in, line);) logged.push_back(Json::parse(line));
        EXPECT_EQ(logged.size(), records.size()) << service;
        EXPECT_EQ(logged, records) << service;
    }
}

/// Real time of the first record of `kind` whose fields all have the given values; -1 if none.
double FirstAt(const std::vector<Json>& records, const std::string& kind, const Json& fields, double from = 0) {
    for (auto& r : records) {
        if (r["kind"] != kind || r["t"].get<double>() < from) continue;
        bool match = true;
        for (auto& [k, v] : fields.items()) match = match && r.contains(k) && r[k] == v;
        if (match) return r["t"].get<double>();
    }
    return -1;
}

// A fresh start: the splash covers the menu and only it (the loading screen ends at once), the
// bot's Play waits until it is gone. Going home later: the loading screen asks for the MREC at
// its placement and hides it when its bar is full; the splash does not come back.
TEST_F(AdsInGame, TheSplashCoversTheFirstStartAndTheLoadingScreenWithItsMrecTheWayHome) {
    ASSERT_NO_FATAL_FAILURE(Launch({{"prefs", {{"UnlockedLevels", 2}, {"StartCutScene", 6676}}},
                                    {"ads", {{"admob", {{"fill", true}}}, {"applovin", {{"fill", true}}}}},
                                    {"steps", {{{"at", 14.0}, {"call", "GameManager.GoHome"}, {"args", {"Pause"}}}}}},
                                   true));
    Run(24);
    const auto all = host->engine().trace().Records();
    std::vector<Json> records(all.begin(), all.end());
    const double splashUp = FirstAt(records, "ui", {{"object", "SplashScreen"}, {"op", "show"}});
    const double splashGone = FirstAt(records, "ui", {{"object", "SplashScreen"}, {"op", "hide"}});
    ASSERT_GE(splashUp, 0);
    EXPECT_LT(splashUp, 0.1);
    EXPECT_NEAR(splashGone, 6.65, 0.1) << "the bar's rhythm at the defaults";
    const double play = FirstAt(records, "design", {{"name", "MainMenu:Play"}});
    EXPECT_GE(play, splashGone) << "nobody can press Play through the splash";
    const double home = FirstAt(records, "scene", {{"op", "loaded"}, {"name", "MainMenu"}}, 1);
    ASSERT_GT(home, 14) << "the way home";
    EXPECT_GE(FirstAt(records, "ui", {{"object", "MrecLoadingScreen"}, {"op", "show"}}), home)
        << "the first start shows no loading screen";
    EXPECT_GE(FirstAt(records, "ad_call", {{"name", "ShowMrec"}, {"location", "LoadingScreen"}}), home)
        << "nor its MREC";
    const double mrecAsked = FirstAt(records, "ad_call", {{"name", "ShowMrec"}, {"location", "LoadingScreen"}}, home);
    const double loadingGone = FirstAt(records, "ui", {{"object", "MrecLoadingScreen"}, {"op", "hide"}}, home);
    ASSERT_GE(mrecAsked, home);
    EXPECT_NEAR(loadingGone - mrecAsked, 6.65, 0.1);
    EXPECT_EQ(FirstAt(records, "ad_call", {{"name", "HideMrec"}}, loadingGone), loadingGone)
        << "the MREC goes with the loading screen";
    EXPECT_LT(FirstAt(records, "ui", {{"object", "SplashScreen"}, {"op", "show"}}, home), 0) << "no second splash";
}

// The menu's rewarded-ad buttons: untouched they keep their ad icon while no rewarded ad is
// ready; once pressed, the icon becomes the spinning loading sprite.
TEST_F(AdsInGame, TheMenusRewardedAdButtonsSpinTheirIconOnlyOncePressedWithoutAnAd) {
    ASSERT_NO_FATAL_FAILURE(Launch({{"prefs", {{"UnlockedLevels", 2}}},
                                    {"ads", {{"admob", {{"fill", {{"Rewarded", false}}}}},
                                             {"applovin", {{"fill", {{"Rewarded", false}}}}}}}}));
    Run(8);
    engine::Engine& e = host->engine();
    for (const char* button : {"FreeCoinsButton", "UnlockCharacterButton", "UpgradeWithAdButton", "BuyWithAdButton"}) {
        SCOPED_TRACE(button);
        // Found inactive too: the shop and character screens are closed.
        engine::GameObject* icon = nullptr;
        for (auto* img : e.FindObjectsOfType<engine::Image>(true))
            if (img->name() == "AdIcon" && img->transform().parent() &&
                img->transform().parent()->gameObject().name == button)
                icon = &img->gameObject();
        ASSERT_TRUE(icon) << "an ad icon on the button";
        if (std::string(button) != "FreeCoinsButton") continue;
        auto* image = icon->GetComponent<engine::Image>();
        EXPECT_EQ(image->sprite, "icon_play") << "never pressed";
        ASSERT_FALSE(e.Get<engine::UiSystem>()->Click(button).has_value());
        Run(0.2);
        EXPECT_EQ(image->sprite, "icon_reload") << "pressed, no ad";
        EXPECT_TRUE(image->preserveAspect);
        const float before = icon->transform().localEulerAngles().z;
        Run(0.1);
        EXPECT_NE(icon->transform().localEulerAngles().z, before) << "spinning";
    }
}

}  // namespace
