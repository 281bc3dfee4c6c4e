// The ads manager over the AdMob and AppLovin networks: interstitial pacing, the rewarded-ad result
// (once, the 25 s rule, a second request ignored), the low-memory network decision, app-open
// gating on resume and first launch, and the banner giving way to a visible MREC.
#include "tests/monetization/AdsFixture.h"

using namespace monetizationtest;
using QuillmoorMonetization::AdsManagement::AdSdkType;
using engine::Json;

namespace {

// Groups the manager tests and adds shortcuts over the fixture. The helpers read the engine of the
// current launch, so they can be called only after StartLibrary and before e.reset().
class Ads : public AdsFixture {
protected:
    engine::Prefs& prefs() { return e->Get<engine::Storage>()->prefs(); }
    // Sums both networks, so a test can count interstitials without depending on which network has
    // priority. The figure comes from trace records with the op "show", not from the manager's own
    // state.
    int InterstitialShows() const { return Shows("admob", "Interstitial") + Shows("applovin", "Interstitial"); }
    int RewardedShows() const { return Shows("admob", "Rewarded") + Shows("applovin", "Rewarded"); }
};

// The gap here is 5 s: at 3 s the request is refused, at 6 s it is served. With the stored flag
// set, 2 s is enough, because an installation that has waited once does not wait again.
TEST_F(Ads, InterstitialsWaitForTheGapUntilItHasElapsedOnTheInstallation) {
    struct Case {
        bool storedGapOver;
        double at;
        bool shown;
    } cases[] = {{false, 3, false}, {false, 6, true}, {true, 2, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.storedGapOver << " at " << c.at);
        ResetLibrary();
        std::filesystem::remove_all(dir);  // a fresh installation per case
        std::filesystem::create_directories(dir);
        StartLibrary();
        // The flag goes in after StartLibrary, which opens the storage, and before the first Run,
        // so no game time has passed without it.
        if (c.storedGapOver) prefs().SetInt("InterGapOver", 1);
        Run(c.at);
        // Rules out a missing ad as the reason for a refusal, so that the show count below depends
        // on the gap alone.
        ASSERT_TRUE(ads().InterstitialAdAvailable()) << "an ad is loaded either way";
        ads().PlayInterstitialAd(AdCallLocation::WaveComplete);
        Run(0.1);
        EXPECT_EQ(InterstitialShows(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(ads().lastInterCallLocation, AdCallLocation::WaveComplete);
        }
        // Ends the engine before the next pass deletes the directory its storage was opened on.
        e.reset();
    }
}

TEST_F(Ads, TheGapElapsingIsStoredAndAClosedInterstitialRestartsIt) {
    StartLibrary();
    // Half a second past the 5 s gap, so the manager has both set its own flag and written
    // InterGapOver.
    Run(5.5);
    EXPECT_TRUE(ads().interstitialGapOver);
    EXPECT_EQ(prefs().GetInt("InterGapOver"), 1);
    ads().PlayInterstitialAd(AdCallLocation::LevelComplete);
    Run(6);  // the viewer closes it after its countdown
    EXPECT_EQ(Count("overlay", "action", "close"), 1);
    // The game must run at normal speed again once the ad has closed.
    EXPECT_EQ(e->timeScale(), 1.0f);
    EXPECT_NEAR(ads().interstitialGapTimer, 5, 0.1) << "restarted at the close";
    EXPECT_TRUE(ads().interstitialGapOver) << "once elapsed on the installation, a reset keeps it over";
    EXPECT_EQ(Firebase("adImpressionClose").size(), 1u);
}

// The two cases closed by hand lie on either side of the 25 s rule: 10 s gives no reward, while 30
// s grants it although the network reported none.
TEST_F(Ads, ARewardedAdAnswersItsCallerOnce) {
    struct Case {
        const char* name;
        bool earn;
        double closeAfter;  // < 0: the simulated viewer closes it
        bool granted;
    } cases[] = {{"watched to the reward", true, -1, true},
                 {"skipped early", false, -1, false},
                 {"closed at 10 s without a reward", false, 10, false},
                 {"closed at 30 s without a reward", false, 30, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        services::AdScenario sc = Filling();
        sc.rewardEarned = c.earn;
        // A negative closeAfter leaves closing to the simulated viewer. Otherwise the viewer is
        // switched off, so the overlay stays up until the test hides it at an exact time.
        sc.viewerClosesAds = c.closeAfter < 0;
        StartLibrary({}, sc);
        Run(2);
        std::vector<bool> results, second;
        ads().PlayRewardedAd(AdCallLocation::LevelComplete, [&](bool r) { results.push_back(r); });
        // Issued with no Run in between, so the first ad is still open. Its callback has a vector
        // of its own, which shows that the ignored caller gets no answer at all, not even false.
        ads().PlayRewardedAd(AdCallLocation::Home, [&](bool r) { second.push_back(r); });
        EXPECT_EQ(RewardedShows(), 1);
        if (c.closeAfter >= 0) {
            Run(c.closeAfter);
            // Hiding the overlay stands for the viewer's close; the short Run after it lets the
            // result reach the caller.
            e->Get<engine::DeviceServices>()->HideFullScreenOverlay();
            Run(0.1);
        } else {
            Run(20);
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.granted);
        EXPECT_TRUE(second.empty()) << "a request during a rewarded ad is ignored";
        // The reward flag must not stay set, or it could carry over to a later ad.
        EXPECT_FALSE(ads().RewardCompleted);
        // Destroys the engine while the vectors that the callbacks captured by reference still
        // exist.
        e.reset();
    }
}

TEST_F(Ads, NoRewardedAdOrNoInternetAnswersFalseAtOnce) {
    services::AdScenario none;
    none.admob.fill.fill(false);
    none.applovin.fill.fill(false);
    StartLibrary({}, none);
    Run(2);
    std::vector<bool> results;
    ads().PlayRewardedAd(AdCallLocation::Home, [&](bool r) { results.push_back(r); });
    // Checked without a Run after the request, so the answer must come from inside the
    // PlayRewardedAd call.
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_EQ(Count("toast", "text", "Sorry, No Ad is available right now"), 1);

    // The connection is cut while there is still no ad to show, so the second toast proves that
    // the connection message is given even when both reasons apply.
    e->Get<engine::DeviceServices>()->info().internetReachable = false;
    ads().PlayRewardedAd(AdCallLocation::Home, [&](bool r) { results.push_back(r); });
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(Count("toast", "text", "No Internet Connection!"), 1);
}

// The switch decides at 1536 MB. At 900 MB AppLovin stays off even with the switch on, and at 3000
// MB it starts even with the switch off.
TEST_F(Ads, LowMemoryDevicesLeaveAppLovinOff) {
    struct Case {
        int ramMb;
        bool showMediationOn2Gb;
        bool appLovin;
    } cases[] = {{1536, false, false}, {1536, true, true}, {900, true, false}, {3000, false, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ramMb << " MB, switch " << c.showMediationOn2Gb);
        StartLibrary({{"showMediationOn2Gb", c.showMediationOn2Gb}}, Filling(), {{"ram_mb", c.ramMb}});
        Run(3);
        EXPECT_EQ(applovin().isInitialized, c.appLovin);
        EXPECT_TRUE(admob().isInitialized);
        // Leaving AppLovin off also rewrites the loaded settings: all five format choices must
        // point to AdMob, or a format would be sent to a network that never started.
        const auto& s = ads().adsSettings;
        const bool allAdmob = s.bannerAdSdkType == AdSdkType::Admob && s.mrecAdSdkType == AdSdkType::Admob &&
                              s.interstitialAdPriority == AdSdkType::Admob && s.rewardedAdPriority == AdSdkType::Admob &&
                              s.appOpenSdkType == AdSdkType::Admob;
        EXPECT_EQ(allAdmob, !c.appLovin);
        EXPECT_EQ(Count("ad", "network", "applovin") > 0, c.appLovin);
        e.reset();
    }
}

TEST_F(Ads, ResumingShowsAnAppOpenAdOnlyAfterStartAndGapAndNotAfterAFirstLaunch) {
    StartLibrary();
    Run(2);
    e->SetApplicationPaused(true);
    e->SetApplicationPaused(false);
    EXPECT_EQ(Calls("ShowAppOpen"), 0) << "too soon after start";

    Run(5);  // the app-open gap (5 s) is over
    e->SetApplicationPaused(true);
    e->SetApplicationPaused(false);
    // An "ad_call" record marks the request and an "overlay" record marks an ad on screen. A
    // skipped first request therefore counts here but not in the overlay check that follows.
    EXPECT_EQ(Calls("ShowAppOpen"), 1);
    Run(0.1);
    EXPECT_EQ(Count("overlay", "format", "AppOpen"), 0) << "the first request of an installation is skipped";

    // No new gap has to pass before this resume, so the skipped request did not restart the wait.
    e->SetApplicationPaused(true);
    e->SetApplicationPaused(false);
    Run(0.1);
    EXPECT_EQ(Count("overlay", "format", "AppOpen"), 1);
    EXPECT_TRUE(ads().ShowingAppOpen);
    Run(4);  // closed after its countdown; the gate opens again 5 s of game time later
    EXPECT_TRUE(ads().ShowingAppOpen);
    Run(5.5);
    EXPECT_FALSE(ads().ShowingAppOpen);
}

TEST_F(Ads, FirstLaunchWithShowAppOpenOnLoadSkipsTheFirstAndShowsTheNext) {
    StartLibrary({{"showAppOpenOnLoad", true}, {"appOpenSdkType", "Admob"}});
    Run(2);
    // The test has not called ShowAppOpen itself, so this one call comes from the load.
    ASSERT_EQ(Calls("ShowAppOpen"), 1) << "the first loaded app-open ad asks for itself";
    EXPECT_EQ(Records("ad_call").back()["location"], "LoadingScreen");
    EXPECT_EQ(Count("overlay", "format", "AppOpen"), 0);
    EXPECT_FALSE(ads()._showAppOpenOnLoad) << "consumed once";
    ads().ShowAppOpen(AdCallLocation::None);
    Run(0.1);
    EXPECT_EQ(Count("overlay", "format", "AppOpen"), 1);
}

TEST_F(Ads, TheBannerGivesWayToAVisibleMrec) {
    StartLibrary({{"bannerAdSdkType", "Admob"}, {"showBannerOnLoad", true}});
    // Six seconds cover the 5 s banner gap with some margin.
    Run(6);
    ASSERT_TRUE(AdsManager::BannerIsVisible) << "the banner comes up when its gap is over";
    ads().ShowMrec(AdCallLocation::Settings);
    Run(1);  // the first request creates and loads the AdMob view; the next one shows it
    ads().ShowMrec(AdCallLocation::Settings);
    ASSERT_TRUE(AdsManager::MrecIsVisible);
    // A banner request made while the MREC is up must not bring the banner back. The manager's
    // static flags and AdMob's own status are both checked, since they have to agree.
    ads().ShowBanner(AdCallLocation::Banner);
    EXPECT_FALSE(AdsManager::BannerIsVisible);
    EXPECT_TRUE(admob()._mrecStatus);
    EXPECT_FALSE(admob()._bannerStatus);

    // HideMrec alone restores the banner; no further ShowBanner call is needed.
    ads().HideMrec();
    EXPECT_FALSE(AdsManager::MrecIsVisible);
    EXPECT_TRUE(AdsManager::BannerIsVisible) << "the banner returns when the MREC goes";
}

TEST_F(Ads, RemoteGapsReplaceTheSettingsAndUnusableOnesAreRefused) {
    StartLibrary();
    Run(1);
    RemoteData::Instance->AddOrUpdateValue("ShowInterstitialAdAfter", std::make_shared<DoubleValue>(7.9));
    RemoteData::Instance->AddOrUpdateValue("ShowBannerAdAfter", std::make_shared<DoubleValue>(-3));
    // The remote values take effect through this call, so they have to be stored first.
    ads().ChangeAdTime();
    // The fraction is cut, not rounded: 7.9 becomes 7. The value -3 is refused with a warning, and
    // the banner keeps its 5 s.
    EXPECT_EQ(ads().InterstitialGapTime(), 7);
    EXPECT_EQ(ads().BannerGapTime(), 5);
    EXPECT_TRUE(Logged("warning", "Ads Manager: remote value \"ShowBannerAdAfter\" = -3 unusable; the gap stays 5 s"));
}

}  // namespace

namespace {

// These rules are static functions, so a plain TEST without engine or fixture is enough.
TEST(NetworkRules, MrecSizeCustomPositionAndPersonalizationConsent) {
    EXPECT_EQ(AdNetworkAdmob::MrecSize(480), std::make_pair(300, 250));
    // The expected size matches 300 by 250 scaled by 480/320 = 1.5, which gives 450 by 375.
    EXPECT_EQ(AdNetworkAdmob::MrecSize(320), std::make_pair(450, 375));
    auto [x, y] = AdNetworkAppLovin::CustomMrecPosition(0.5f, 0, 3, 1080, 1920, 1920);
    EXPECT_FLOAT_EQ(x, 105);
    EXPECT_FLOAT_EQ(y, 0);
    struct Case {
        const char* purposes;
        char expected;
    } cases[] = {{"1111011011", '1'},  // purposes 5 and 8 refused: not needed
                 {"1101111111", '0'},  // purpose 3 refused
                 {"111111111", '0'},   // too short for purpose 10
                 {"", '0'}};
    for (auto& c : cases) EXPECT_EQ(AdNetworkAdmob::PersonalizationConsent(c.purposes), c.expected) << c.purposes;
}

class Consent : public Ads {};

TEST_F(Consent, ARequiredFormStartsAdmobAndForwardsTheConsentLater) {
    services::AdScenario sc = Filling();
    sc.consent = services::ConsentAnswer::Required;
    StartLibrary({{"showConsentMsg", true}}, sc);
    Run(2);
    EXPECT_TRUE(admob().isInitialized);
    EXPECT_EQ(prefs().GetInt("ConsentAcquired"), 1);
    EXPECT_EQ(Count("consent", "service", "firebase"), 0) << "forwarding waits 5 s after Firebase";
    // Firebase is ready at 0.2 s, so forwarding falls due at about 5.2 s: after the check at 2 s
    // and before the one at 7 s.
    Run(5);
    auto firebase = Records("consent");
    // Despite its name, the variable holds the consent records of both services, Adjust first. The
    // size is asserted because the lines below index into it.
    ASSERT_EQ(firebase.size(), 2u);
    EXPECT_EQ(firebase[0]["service"], "adjust");
    EXPECT_EQ(firebase[0]["options"][0], Json({"google_dma", "eea", "1"}));
    EXPECT_EQ(firebase[1]["entries"][3], Json({"ad_personalization", "granted"}));

    // The next launch skips the consent flow altogether.
    StartLibrary({{"showConsentMsg", true}}, sc);
    // Runs well past the 5.2 s mark, so an empty list means that nothing was sent, not that it is
    // still due. The stored ConsentAcquired survives because the data directory is kept.
    Run(8);
    EXPECT_TRUE(admob().isInitialized);
    EXPECT_TRUE(Records("consent").empty());
}

TEST_F(Consent, AConsentErrorStartsAdmobWithoutForwarding) {
    services::AdScenario sc = Filling();
    sc.consent = services::ConsentAnswer::Error;
    StartLibrary({{"showConsentMsg", true}}, sc);
    Run(8);
    EXPECT_TRUE(admob().isInitialized);
    // Tests that the key was never written, which is stricter than reading a value of 0.
    EXPECT_FALSE(prefs().HasKey("ConsentAcquired"));
    EXPECT_TRUE(Records("consent").empty());
}

}  // namespace

namespace {

class Networks : public Ads {
protected:
    int Requests(const std::string& network, const std::string& format) const {
        int n = 0;
        for (auto& r : Records("ad"))
            if (r["network"] == network && r["format"] == format && r["op"] == "request") ++n;
        return n;
    }
};

TEST_F(Networks, FailedAppOpenLoadsAreRetriedTenTimes) {
    services::AdScenario sc = Filling();
    // Empties a single format; the others still fill.
    sc.admob.fill[static_cast<int>(services::AdFormat::AppOpen)] = false;
    StartLibrary({}, sc);
    Run(8);
    EXPECT_EQ(Requests("admob", "AppOpen"), 11) << "the first load and ten retries";
}

TEST_F(Networks, AnAppOpenRequestPassesToTheOtherNetworkOnceAndNotBack) {
    services::AdScenario sc = Filling();
    sc.admob.fill[static_cast<int>(services::AdFormat::AppOpen)] = false;
    StartLibrary({{"appOpenSdkType", "Admob"}}, sc);
    Run(8);
    // Drops the records of the launch, including AdMob's failed loads and retries, so the counts
    // below belong to the two requests that follow.
    e->trace().ClearRecords();
    ads().ShowAppOpen(AdCallLocation::None);  // the first of the installation is skipped
    ads().ShowAppOpen(AdCallLocation::None);
    Run(0.1);
    EXPECT_EQ(Firebase("adImpressionNoInventory").size(), 1u) << "AdMob had none";
    EXPECT_EQ(Requests("admob", "AppOpen"), 1) << "and starts a load";
    EXPECT_EQ(Shows("applovin", "AppOpen"), 1) << "AppLovin serves it";

    // With nothing anywhere, AppLovin does not hand the request back. (A second launch: its
    // first request is not skipped.)
    ResetLibrary();
    // The scenario still has AdMob's app-open fill off from the first half, so now neither network
    // has an ad.
    sc.applovin.fill[static_cast<int>(services::AdFormat::AppOpen)] = false;
    StartLibrary({{"appOpenSdkType", "Admob"}}, sc);
    Run(8);
    e->trace().ClearRecords();
    ads().ShowAppOpen(AdCallLocation::None);
    Run(0.1);
    // Still one record, as in the first half, although both networks are empty this time.
    EXPECT_EQ(Firebase("adImpressionNoInventory").size(), 1u);
    EXPECT_EQ(Count("overlay", "format", "AppOpen"), 0);
}

TEST_F(Networks, AppLovinBeforeItIsReadyAnswersNoAndLoadsNothing) {
    StartLibrary();
    Run(0.8);  // AdMob is up; AppLovin starts a second later
    // Without this precondition, a false from HasRewarded could simply mean that no ad had loaded
    // yet.
    ASSERT_FALSE(applovin().isInitialized);
    EXPECT_FALSE(applovin().HasRewarded(true));
    EXPECT_EQ(Requests("applovin", "Rewarded"), 0);
}

TEST_F(Networks, TheCollapsibleBannerLeavesAppLovinWithoutABanner) {
    StartLibrary({{"useAdmobCollapsableBanner", true}, {"showBannerOnLoad", true}});
    Run(7);
    // AppLovin must be running, or its zero banner requests would prove nothing.
    EXPECT_TRUE(applovin().isInitialized);
    EXPECT_EQ(Requests("applovin", "Banner"), 0);
    EXPECT_GE(Requests("admob", "Banner"), 1);
    EXPECT_TRUE(admob()._bannerStatus);
    ads().HideBanner();
    EXPECT_FALSE(admob()._bannerStatus) << "hidden where it is shown: the collapsible banner is destroyed";
    EXPECT_EQ(Count("ad", "op", "destroy"), 1);
}

}  // namespace

namespace {

// testAds is switched off so that the listed units are used. Unit-a fails, unit-b is tried and
// fails, then the index returns to 0 and no view is left.
TEST_F(Networks, FailedBannerLoadsWalkTheUnitListThenGiveUp) {
    services::AdScenario sc = Filling();
    sc.admob.fill[static_cast<int>(services::AdFormat::Banner)] = false;
    StartLibrary({{"testAds", false}, {"bannerIds", {"unit-a", "unit-b"}}, {"bannerAdSdkType", "Admob"}}, sc);
    Run(3);
    EXPECT_EQ(Requests("admob", "Banner"), 2) << "each unit once";
    int noInventory = 0;
    for (auto& p : Firebase("adImpressionNoInventory"))
        if (p["type"] == "banner" && p["network"] == "Simple_Admob") ++noInventory;
    EXPECT_EQ(noInventory, 2);
    EXPECT_EQ(admob()._bannerIndex, 0);
    EXPECT_FALSE(admob()._bannerView.exists);
}

}  // namespace
