// The AdMob and AppLovin networks over their SDK simulations: unit lists and test units, the
// impression statuses of clicks and closes, view sizes and positions handed to the SDKs, the
// consent flow's outcomes, callbacks that outlive their network, and AdMob callbacks from threads
// of the SDK's own reaching the main thread (also run under the thread sanitizer).
#include "tests/monetization/AdsFixture.h"

#include <atomic>
#include <regex>
#include <thread>

#include "monetization/QM_Extensions.h"

using namespace monetizationtest;
using QuillmoorMonetization::QM_Extensions;
using engine::Json;
using services::AdFormat;

namespace {

class NetworkTest : public AdsFixture {
protected:
    engine::Prefs& prefs() { return e->Get<engine::Storage>()->prefs(); }
    /// Impression statuses sent for a format (lower-case type) by a network label, in order.
    std::vector<std::string> Statuses(const std::string& type, const std::string& network = "") const {
        std::vector<std::string> out;
        for (auto& r : Records("firebase")) {
            const std::string name = r["name"];
            if (name.rfind("adImpression", 0) != 0 || r["params"]["type"] != type) continue;
            if (!network.empty() && r["params"]["network"] != network) continue;
            out.push_back(name.substr(12));
        }
        return out;
    }
    int Ops(const std::string& network, const std::string& op, const std::string& format = "") const {
        int n = 0;
        for (auto& r : Records("ad"))
            if (r["network"] == network && r["op"] == op && (format.empty() || r["format"] == format)) ++n;
        return n;
    }
    static services::AdScenario Without(services::AdScenario sc, AdFormat f, bool admob = true) {
        (admob ? sc.admob : sc.applovin).fill[static_cast<int>(f)] = false;
        return sc;
    }
};

TEST_F(NetworkTest, TestAdsUseEachFormatsTestUnitWhateverTheLists) {
    StartLibrary({{"testAds", true},
                  {"bannerIds", {"b"}},
                  {"interstitialIds", {"i"}},
                  {"rewardedIds", {"r"}},
                  {"appOpenIds", {"a"}},
                  {"mrecIds", {"m"}},
                  {"bannerAdSdkType", "Admob"},
                  {"mrecAdSdkType", "Admob"}});
    Run(6);  // past the MREC gap
    ads().ShowMrec(AdCallLocation::Settings);
    Run(1);
    EXPECT_EQ(admob()._bannerImp.adUnit, QM_Extensions::GetAdmobTestID(AdType::Banner));
    EXPECT_EQ(admob()._mrecImp.adUnit, QM_Extensions::GetAdmobTestID(AdType::Banner)) << "the MREC uses the banner's";
    EXPECT_EQ(admob()._interImp.adUnit, QM_Extensions::GetAdmobTestID(AdType::Interstitial));
    EXPECT_EQ(admob()._rewardedImp.adUnit, QM_Extensions::GetAdmobTestID(AdType::Rewarded));
    EXPECT_EQ(admob()._appOpenImp.adUnit, QM_Extensions::GetAdmobTestID(AdType::AppOpen));

    // Without test ads the lists rule, and an empty list makes the load a no-op.
    ResetLibrary();
    StartLibrary({{"testAds", false}, {"interstitialIds", {"i0", "i1"}}, {"rewardedIds", Json::array()}});
    Run(2);
    EXPECT_EQ(admob()._interImp.adUnit, "i0");
    EXPECT_EQ(Ops("admob", "request", "Rewarded"), 0);
    EXPECT_FALSE(admob().HasRewarded(true));
    EXPECT_EQ(Ops("admob", "request", "Rewarded"), 0);
}

TEST_F(NetworkTest, FailedFullScreenLoadsWalkTheListThenRestAtTheFirstUnit) {
    StartLibrary({{"testAds", false}, {"interstitialIds", {"i0", "i1", "i2"}}},
                 Without(Filling(), AdFormat::Interstitial));
    Run(3);
    EXPECT_EQ(Ops("admob", "request", "Interstitial"), 3) << "each unit once, then no more by itself";
    EXPECT_EQ(admob()._interIndex, 0);
    EXPECT_EQ(Statuses("interstitial", "Simple_Admob"), std::vector<std::string>(3, "NoInventory"));
    EXPECT_FALSE(admob().HasInterstitial(false));
    EXPECT_EQ(Ops("admob", "request", "Interstitial"), 3);
    EXPECT_FALSE(admob().HasInterstitial(true));
    EXPECT_EQ(Ops("admob", "request", "Interstitial"), 4) << "an availability question with doRequest loads again";
}

TEST_F(NetworkTest, ClicksAndClosesReportTheStatusesOfTheirFormat) {
    // AdMob interstitial: Loaded and Show at the show, Click when it opens, Close at the close,
    // and a paid impression (Complete).
    StartLibrary({{"interstitialAdPriority", "Admob"}});
    Run(6);
    ads().PlayInterstitialAd(AdCallLocation::WaveComplete);
    Run(7);
    EXPECT_EQ(Statuses("interstitial", "Simple_Admob"),
              (std::vector<std::string>{"Loaded", "Show", "Click", "Complete", "Close"}));

    // AppLovin app-open: displayed, clicked and hidden are each a Show.
    ResetLibrary();
    StartLibrary({{"appOpenSdkType", "Applovin"}});
    Run(6);
    ads().ShowAppOpen(AdCallLocation::None);  // the installation's first is skipped
    e->trace().ClearRecords();
    ads().ShowAppOpen(AdCallLocation::AppUnpause);
    Run(0.1);
    adServices->applovin().Click(AdFormat::AppOpen);
    Run(5);
    int shows = 0;
    for (auto& s : Statuses("appOpen")) shows += s == "Show";
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(Ops("applovin", "request", "AppOpen"), 1) << "the next one loads after the close";

    // Banners: a click opens and closes the ad's page (AdMob) or expands and collapses it.
    ResetLibrary();
    StartLibrary({{"bannerAdSdkType", "Admob"}, {"showBannerOnLoad", true}});
    Run(6);
    ASSERT_TRUE(admob()._bannerStatus);
    e->trace().ClearRecords();
    adServices->admob().Click(AdFormat::Banner);
    Run(0.1);
    EXPECT_EQ(Statuses("banner", "Simple_Admob"), (std::vector<std::string>{"Click", "Close"}));
}

TEST_F(NetworkTest, ViewsGetTheirSizeFromTheDensityAndAppLovinsCustomCorner) {
    struct Case {
        float dpi;
        int width, height;
    } cases[] = {{480, 300, 250}, {320, 450, 375}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        ResetLibrary();
        StartLibrary({{"mrecAdSdkType", "Admob"}}, Filling(), {{"dpi", c.dpi}});
        Run(6);
        ads().ShowMrec(AdCallLocation::Settings);
        Run(0.5);
        const auto& layout = adServices->admob().viewLayout(AdFormat::Mrec);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_TRUE(adServices->admob().viewVisible(AdFormat::Mrec)) << "the SDK shows a filled view";
        e.reset();
    }
    // Half-way across, at the top of a 1080 x 1920 screen of density 3 with no unsafe area.
    ResetLibrary();
    StartLibrary({{"useCustomApplovinMrecPos", true}, {"screenRectPointX", 0.5}, {"screenRectPointY", 0}},
                 Filling(), {{"dpi", 480}, {"screen", {1080, 1920}}});
    Run(3);
    ASSERT_TRUE(applovin().mrecCreated());
    const auto& layout = adServices->applovin().viewLayout(AdFormat::Mrec);
    EXPECT_TRUE(layout.custom);
    EXPECT_FLOAT_EQ(layout.x, 105);
    EXPECT_FLOAT_EQ(layout.y, 0);
}

TEST_F(NetworkTest, TheCollapsibleBannerAsksForItsFormWithAFreshIdAndRetriesAtOnce) {
    StartLibrary({{"useAdmobCollapsableBanner", true}}, Without(Filling(), AdFormat::Banner));
    Run(2);
    auto extras = Records("ad_request_extras");
    ASSERT_GE(extras.size(), 3u) << "a failed load is asked again at once";
    const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (auto& x : extras) {
        EXPECT_EQ(x["collapsible"], "bottom");
        EXPECT_TRUE(std::regex_match(x["collapsible_request_id"].get<std::string>(), guid));
    }
    EXPECT_NE(extras[0]["collapsible_request_id"], extras[1]["collapsible_request_id"]);
    EXPECT_TRUE(Statuses("banner").empty()) << "its failures send nothing";
}

TEST_F(NetworkTest, AppLovinAsksNothingOfViewsItDoesNotShow) {
    StartLibrary({{"bannerAdSdkType", "Applovin"}});
    Run(3);
    ASSERT_TRUE(applovin().isInitialized);
    applovin().HideBanner();
    applovin().DestroyBanner();
    applovin().HideMrec();
    EXPECT_EQ(Ops("applovin", "hide"), 0);
    EXPECT_EQ(Ops("applovin", "destroy"), 0);
    EXPECT_TRUE(applovin().bannerCreated());
    EXPECT_FALSE(AdsManager::BannerIsVisible);
}

TEST_F(NetworkTest, ConsentOutcomesDecideTheStartAndTheForwarding) {
    struct Case {
        const char* name;
        services::ConsentAnswer update;
        bool formError, adsAllowed;
        bool initialized, acquired, forwarded;
    } cases[] = {
        {"not required", services::ConsentAnswer::NotRequired, false, true, true, true, false},
        {"update error", services::ConsentAnswer::Error, false, true, true, false, false},
        {"form error", services::ConsentAnswer::Required, true, true, true, false, false},
        {"form, ads allowed", services::ConsentAnswer::Required, false, true, true, true, true},
        {"form, ads not allowed", services::ConsentAnswer::Required, false, false, false, false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLibrary();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        services::AdScenario sc = Filling();
        sc.consent = c.update;
        sc.consentForm.error = c.formError;
        sc.consentForm.adsAllowed = c.adsAllowed;
        StartLibrary({{"showConsentMsg", true}, {"testAds", true}}, sc);
        Run(8);
        EXPECT_EQ(admob().isInitialized, c.initialized);
        EXPECT_EQ(prefs().HasKey("ConsentAcquired"), c.acquired);
        EXPECT_EQ(Records("consent").size(), c.forwarded ? 2u : 0u);
        const auto& request = adServices->consent().lastRequest();
        ASSERT_EQ(request.testDeviceHashedIds.size(), 1u);
        EXPECT_TRUE(std::regex_match(request.testDeviceHashedIds[0], std::regex("[0-9A-F]{32}")));
        e.reset();
    }
    // A stored "ConsentAcquired" skips the platform altogether.
    ResetLibrary();
    StartLibrary({{"showConsentMsg", true}});
    prefs().SetInt("ConsentAcquired", 1);
    ResetLibrary();
    StartLibrary({{"showConsentMsg", true}});
    Run(3);
    EXPECT_TRUE(admob().isInitialized);
    EXPECT_EQ(Ops("consent", "update"), 0);
}

TEST_F(NetworkTest, RefusedPurposesForwardNoPersonalization) {
    services::AdScenario sc = Filling();
    sc.consent = services::ConsentAnswer::Required;
    sc.consentForm.purposes = "1101111111";  // purpose 3 refused
    sc.consentForm.gdprApplies = 0;
    StartLibrary({{"showConsentMsg", true}}, sc);
    Run(8);
    auto consent = Records("consent");
    ASSERT_EQ(consent.size(), 2u);
    EXPECT_EQ(consent[0]["options"][0], Json({"google_dma", "eea", "0"}));
    EXPECT_EQ(consent[1]["entries"][3], Json({"ad_personalization", "denied"}));
}

TEST_F(NetworkTest, AnswersForADestroyedNetworkOrAReplacedAdAreDropped) {
    StartLibrary({{"bannerAdSdkType", "Admob"}});
    Run(0.55);  // AdMob has just started its first loads
    const auto before = Records("firebase").size();
    e->Destroy(&ads().gameObject());
    Run(2);  // the loads answer for networks that are gone
    EXPECT_EQ(Records("firebase").size(), before);

    // A banner asked for again replaces the first one; only the second one's answer counts.
    ResetLibrary();
    StartLibrary({{"bannerAdSdkType", "Admob"}});
    Run(2);
    e->trace().ClearRecords();
    admob().DestroyBanner();
    admob().ShowBanner();  // no view: requests one
    admob().DestroyBanner();
    admob().ShowBanner();
    Run(1);
    EXPECT_EQ(Ops("admob", "request", "Banner"), 2);
    EXPECT_EQ(Statuses("banner", "Simple_Admob"), std::vector<std::string>{"Loaded"});
}

// A storm of SDK callbacks from eight threads while the frames run: the network runs each once,
// on the main thread, in the order each thread made them. Then the network goes while the
// threads still call: nothing runs afterwards and nothing breaks.
TEST_F(NetworkTest, AdmobSdkThreadsCallbackStormRunsOnceEachOnTheMainThreadAndStopsWithTheNetwork) {
    StartLibrary();
    Run(0.1);
    constexpr int kThreads = 8, kPerThread = 1250;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);  // touched by the handlers only
    int offMain = 0;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        auto handler = admob().OnMain([&, t](int i) {
            if (std::this_thread::get_id() != mainThread) ++offMain;
            seen[static_cast<std::size_t>(t)].push_back(i);
        });
        threads.emplace_back([handler, &finished] {
            for (int i = 0; i < kPerThread; ++i) handler(i);
            ++finished;
        });
    }
    while (finished.load() < kThreads) e->Tick(1.0 / 60);
    for (auto& th : threads) th.join();
    e->Tick(1.0 / 60);
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < kThreads; ++t) {
        const auto& s = seen[static_cast<std::size_t>(t)];
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[static_cast<std::size_t>(i)], i) << "thread " << t;
    }

    std::atomic<bool> stop{false}, gone{false};
    std::atomic<int> ran{0}, ranAfter{0};
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        auto handler = admob().OnMain([&] {
            ++ran;
            if (gone) ++ranAfter;
        });
        threads.emplace_back([handler, &stop] {
            while (!stop) handler();
        });
    }
    // The senders may not have been scheduled yet on a loaded machine: run frames until the
    // first of their calls has come through.
    for (int frame = 0; frame < 1000000 && ran.load() == 0; ++frame) {
        e->Tick(1.0 / 60);
        std::this_thread::yield();
    }
    EXPECT_GT(ran.load(), 0);
    e->Destroy(&ads().gameObject());
    e->Tick(1.0 / 60);  // the network goes at the end of this frame
    gone = true;
    Run(0.2);
    stop = true;
    for (auto& th : threads) th.join();
    Run(0.1);
    EXPECT_EQ(ranAfter.load(), 0);
}

}  // namespace
