// Ad-revenue reports: the single-precision micros figure, and which services each paid event
// reaches for each receiver set and Firebase state.
#include "tests/monetization/AdsFixture.h"

#include "monetization/AdsManagement/RevenueManager.h"

using namespace monetizationtest;
using namespace QuillmoorMonetization::AdsManagement;
using engine::Json;

namespace {

class Revenue : public AdsFixture {
protected:
    // Starts the library with the given receivers and Firebase state, and leaves an empty trace
    // for the test. The ASSERT inside returns only from this method, so a test goes on after a
    // failure here.
    void Start(const Json& paid, bool firebaseReady) {
        services::ServiceScenario sc;
        sc.dependenciesAvailable = firebaseReady;
        services::AdScenario quiet;  // no ads of their own in the way
        quiet.admob.init = quiet.applovin.init = false;
        StartLibrary({{"paidEventsSDKs", paid}}, quiet, Json::object(), sc);
        // Firebase's start needs frames to settle, so hasInitialized is checked only after this
        // run.
        Run(1.5);
        ASSERT_EQ(FirebaseManager::hasInitialized, firebaseReady);
        // Drops what start-up itself traced, so the counts that follow belong to the reported
        // event alone.
        e->trace().ClearRecords();
    }
    int RevenueTo(const std::string& service) const { return Count("revenue", "service", service); }
};

TEST(RevenueFigures, MicrosAreDividedInSinglePrecision) {
    // 1234 micros are 0.001234 in double precision; the expected figure is the nearest float
    // widened back to a double, so a division done in doubles would fail this exact comparison.
    EXPECT_EQ(RevenueManager::MicrosToRevenue(1234), 0.0012339999666437507);
    EXPECT_EQ(RevenueManager::GetAdType(AdType::AppOpen), services::MetricaAdType::Other);
    EXPECT_EQ(RevenueManager::GetAdType(AdType::Mrec), services::MetricaAdType::Mrec);
    EXPECT_TRUE(RevenueManager::isValidPlacementName(AdType::Rewarded));
    EXPECT_FALSE(RevenueManager::isValidPlacementName(AdType::Banner));
}

TEST_F(Revenue, AnAdmobPaidEventBecomesTheCompleteStatusAndTheReports) {
    Start({"Firebase", "Adjust"}, true);
    // Set before the report, since the event's location is taken from here and comes out as
    // "waveComplete".
    ads().lastInterCallLocation = AdCallLocation::WaveComplete;
    AdValue value{1234, "EUR"};
    RevenueManager::ReportRevenue_Admob(&value, {"unit-7", AdType::Interstitial});
    auto complete = Firebase("adImpressionComplete").at(0);
    EXPECT_EQ(complete["revenue"].get<double>(), 0.0012339999666437507);
    EXPECT_EQ(complete["location"], "waveComplete");
    EXPECT_EQ(complete["network"], "Simple_Admob");
    auto impression = Firebase("ad_impression").at(0);
    EXPECT_EQ(impression["ad_format"], "Admob_Interstitial");
    EXPECT_EQ(impression["ad_unit_name"], "unit-7");
    EXPECT_EQ(impression["currency"], "EUR");
    EXPECT_EQ(impression["value"].get<double>(), 0.0012339999666437507);
    EXPECT_EQ(RevenueTo("adjust"), 1);
    EXPECT_EQ(Records("revenue").back()["source"], "admob_sdk");
    RevenueManager::ReportRevenue_Admob(nullptr, {"unit-7", AdType::Interstitial});
    // The count is still the 1 from the first report, as the trace is not cleared in between.
    EXPECT_EQ(Firebase("adImpressionComplete").size(), 1u) << "an absent value reports nothing";
}

TEST_F(Revenue, ReceiversFollowTheSettingsBits) {
    // The last three numbers are the revenue records expected per service. In these rows an
    // AppLovin event reaches Firebase whatever is selected, while an AdMob event does so only when
    // Firebase is both selected and ready.
    struct Case {
        const char* name;
        Json paid;
        bool firebaseReady;
        bool applovin;  // else AdMob
        int firebase, adjust, metrica;
    } cases[] = {
        {"Firebase only, not ready", {"Firebase"}, false, false, 0, 0, 0},
        {"Firebase only, ready", {"Firebase"}, true, false, 1, 0, 0},
        {"Adjust only, AppLovin event", {"Adjust"}, true, true, 1, 1, 0},
        {"Adjust only, AdMob event", {"Adjust"}, true, false, 0, 1, 0},
        {"AppMetrica also reaches Adjust", {"AppMetrica"}, true, false, 0, 1, 1},
        {"nothing selected", Json::array(), true, true, 1, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.paid, c.firebaseReady);
        if (c.applovin) {
            // Both branches report the same amount: 0.02 here, and 20000 micros for AdMob.
            MaxAdInfo info{0.02, "AppLovin", "max-unit"};
            RevenueManager::ReportRevenue_Applovin(&info, AdType::Rewarded);
        } else {
            AdValue value{20000, "USD"};
            RevenueManager::ReportRevenue_Admob(&value, {"admob-unit", AdType::Rewarded});
        }
        EXPECT_EQ(RevenueTo("firebase"), c.firebase);
        EXPECT_EQ(RevenueTo("adjust"), c.adjust);
        EXPECT_EQ(RevenueTo("appmetrica"), c.metrica);
        // The tracker always hears the impression; its Firebase event needs a started Firebase.
        EXPECT_EQ(Count("design", "name", std::string(c.applovin ? "Applovin" : "Admob") + ":Rewarded:Complete"), 1);
        // This event follows Firebase's state and not the receivers: the "Adjust only, AdMob
        // event" row expects no Firebase revenue record but still one of these.
        EXPECT_EQ(Firebase("adImpressionComplete").size(), c.firebaseReady ? 1u : 0u);
        if (c.adjust && c.applovin) {
            // Only the "Adjust only, AppLovin event" row gets here. It writes two revenue records
            // and back() reads the later one, so the order of the reports matters. The unit is the
            // ad type joined to the ad unit's name.
            EXPECT_EQ(Records("revenue").back()["unit"], "Rewarded_max-unit");
            EXPECT_EQ(Records("revenue").back()["source"], "applovin_max_sdk");
        }
        // The engine goes first and the library's static state after it, so the next row starts
        // afresh and its counts do not include this row's records.
        e.reset();
        ResetLibrary();
    }
}

}  // namespace
