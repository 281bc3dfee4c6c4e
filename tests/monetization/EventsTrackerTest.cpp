// The events tracker: what each tracking call sends, the counters it carries, its sending rules
// (Firebase only once started, nothing without the flag), the first-launch and game-start user
// properties over two launches, and AppMetrica path events.
#include "tests/monetization/AdsFixture.h"

#include "monetization/EventsTracking/AppMetricaAnalytics.h"

using namespace monetizationtest;
using namespace QuillmoorMonetization::EventsTracking;
using QuillmoorMonetization::AdsManagement::AdSdkType;
using QuillmoorMonetization::AdsManagement::FirebaseManager;
using engine::Json;

namespace {

// Starts the library with both ad networks failing to initialize, so that the events found in the
// trace come from the calls a test makes on the tracker itself.
class Tracker : public AdsFixture {
protected:
    /// The library started, Firebase ready, the ad networks' own statuses cleared away.
    void Ready(const Json& settings = Json::object()) {
        StartLibrary(settings, NoFill());
        Run(1.5);
        // A failed ASSERT leaves only this helper, not the test that called it. The trace then
        // stays uncleared and the test's own checks run on.
        ASSERT_TRUE(FirebaseManager::hasInitialized);
        // Tests read records by position, such as at(0), which works only if nothing from the
        // start-up is left in front.
        e->trace().ClearRecords();
    }
    static services::AdScenario NoFill() {
        services::AdScenario s;
        s.admob.init = s.applovin.init = false;
        return s;
    }
    // The reference points into the storage of the current engine. Fetch it again after another
    // StartLibrary, because that replaces the engine.
    engine::Prefs& prefs() { return e->Get<engine::Storage>()->prefs(); }
};

TEST_F(Tracker, AdCountsAreRaisedBeforeTheCompleteEventThatReportsThem) {
    Ready();
    auto complete = [&](AdType type, const std::string& unit) {
        tracker->TrackAdImpressionStatus(AdsImpressionStatusType::Complete, type, AdCallLocation::LevelComplete, 0.01,
                                         AdSdkType::Admob, "Simple_Admob", unit);
    };
    // Four completions, two of each type: the last one must report 4 in all and 2 of its type.
    // Counters raised after sending would give 3 and 1.
    complete(AdType::Interstitial, "u1");
    complete(AdType::Interstitial, "u1");
    complete(AdType::Rewarded, "u2");
    complete(AdType::Rewarded, "u2");
    auto last = Firebase("adImpressionComplete").back();
    EXPECT_EQ(last["adCount"], 4);
    EXPECT_EQ(last["adTypeCount"], 2);
    // The type is spelled differently by event: this one starts in lower case, while adShown below
    // keeps the capital.
    EXPECT_EQ(last["type"], "rewarded");
    EXPECT_EQ(last["location"], "levelComplete");
    EXPECT_EQ(last["status"], "complete");
    EXPECT_DOUBLE_EQ(last["revenue"].get<double>(), 0.01);
    auto shown = Firebase("adShown").back();
    EXPECT_EQ(shown["type"], "Rewarded") << "the enum name, not lowered";
    EXPECT_EQ(shown["adUnitId"], "u2");
    EXPECT_TRUE(Count("design", "name", "Admob:Rewarded:Complete") == 2);

    // Without an ad unit the ad is not counted, but its status still goes out.
    complete(AdType::Rewarded, "");
    // The blank at the end belongs to the logged text, and the comparison covers the whole line.
    EXPECT_TRUE(Logged("error", "Event Tracker: Error: Can't Log Ad Shown event as Ad unit is null "));
    // Five completions were tracked but only four had a unit, so the two events part here: adShown
    // stays at 4 while the status event reaches 5 and repeats the old count.
    EXPECT_EQ(Firebase("adShown").size(), 4u);
    EXPECT_EQ(Firebase("adImpressionComplete").size(), 5u);
    EXPECT_EQ(Firebase("adImpressionComplete").back()["adCount"], 4);
    EXPECT_EQ(tracker->adCount(), 4);
}

TEST_F(Tracker, FirebaseEventsNeedTheFlagAndAStartedFirebase) {
    // Without the Google Analytics flag nothing is sent and nothing is written.
    StartLibrary({{"eventsSdkType", {"GameAnalytics"}}}, NoFill());
    Run(1.5);
    // Drops the lines logged during start-up, since the checks below want no info or error line
    // whatsoever.
    e->trace().ClearRecords();
    tracker->TrackEvent("anything", QuillmoorMonetization::QM_Extensions::Dictionary{{"a", 1}});
    EXPECT_TRUE(Records("firebase").empty());
    EXPECT_TRUE(Logs("info").empty());
    // The missing flag is silent. The second half of the test shows the contrast, where the flag
    // is there but Firebase is not and an error line appears.
    EXPECT_TRUE(Logs("error").empty());

    // Before Firebase has started the event is dropped after the error line, never queued.
    ResetLibrary();
    // The lambda is called on the spot, only to build a scenario whose missing dependencies keep
    // Firebase from starting.
    StartLibrary({}, NoFill(), Json::object(), [] {
        services::ServiceScenario sc;
        sc.dependenciesAvailable = false;
        return sc;
    }());
    Run(1.5);
    tracker->TrackEvent("early", std::nullopt);
    EXPECT_TRUE(Logged("error", "Event Tracker: Error: LogEvent: Firebase Not Initialized"));
    EXPECT_EQ(Firebase("early").size(), 0u);
}

TEST_F(Tracker, LevelProgressionAndQuit) {
    Ready();
    // The level number is read from this pref and not from the call, whose 2 is the stage. That is
    // why the events below carry 7 next to Stage 2.
    prefs().SetInt("Level", 7);
    tracker->TrackLevelProgressionStatus(LevelProgressStatusType::Completed, 2, "pistol", "0", "city");
    ASSERT_EQ(Firebase("levelProgression").size(), 1u);
    // Compares the whole object, so an extra field fails as well as a wrong one. Numbers travel as
    // text in this event, while levelCompleted has its level as a number.
    EXPECT_EQ(Firebase("levelProgression")[0], Json({{"ProgType", "Completed"}, {"Environment", "city"},
                                                     {"Stage", "2"}, {"LevelNumber", "7"}}));
    auto completed = Firebase("levelCompleted").at(0);
    EXPECT_EQ(completed["level"], 7);
    EXPECT_EQ(completed["totalLevelsTypePlayed"], 7);
    EXPECT_EQ(completed["endReason"], "Completed");
    EXPECT_EQ(completed["itemUsedCOST"], "0");
    // The GameAnalytics mirror carries the same four fields.
    auto design = Records("design");
    ASSERT_FALSE(design.empty());
    EXPECT_EQ(design[0]["name"], "levelProgression");
    EXPECT_EQ(design[0]["fields"]["LevelNumber"], "7");

    e->trace().ClearRecords();
    // Quitting takes a path of its own: one levelQuit event, with no progression event and no
    // GameAnalytics mirror.
    tracker->TrackLevelProgressionStatus(LevelProgressStatusType::Quit, 2, "", "", "city");
    EXPECT_EQ(Firebase("levelQuit").size(), 1u);
    EXPECT_TRUE(Firebase("levelProgression").empty());
    EXPECT_TRUE(Records("design").empty());
}

TEST_F(Tracker, SettingChangesIgnoredInTheFirstTwoSecondsOfAScene) {
    StartLibrary({}, NoFill());
    Run(1.0);
    // Firebase is already up after one second, so the event missing below is due to the two-second
    // rule and not to a service that is not ready.
    ASSERT_TRUE(FirebaseManager::hasInitialized);
    tracker->TrackSettingChanges(3);
    EXPECT_TRUE(Firebase("settingsChanged").empty());
    // Brings the scene to 2.2 s, just past the limit.
    Run(1.2);
    // Only the music switch is written. The sound switch stays unset on purpose, to show what a
    // missing pref counts as.
    prefs().SetInt("MusicToggle", 0);
    tracker->TrackSettingChanges(3);
    ASSERT_EQ(Firebase("settingsChanged").size(), 1u);
    auto p = Firebase("settingsChanged")[0];
    EXPECT_EQ(p["music"], "off");
    EXPECT_EQ(p["sounds"], "on") << "an unset switch counts as on";
    EXPECT_EQ(p["stageID"], 3);
}

TEST_F(Tracker, RewardedPurchasesCostNothing) {
    Ready();
    struct Case {
        GameItemPurchaseSources source;
        int cost, reported;
    } cases[] = {{GameItemPurchaseSources::RewardedAd, 50, 0},
                 {GameItemPurchaseSources::RewardedAd, 0, 0},
                 {GameItemPurchaseSources::Cash, 50, 50}};
    for (auto& c : cases) {
        // Cleared for each case, so that at(0) and the search for the error line see this case
        // alone.
        e->trace().ClearRecords();
        tracker->TrackGameItemPurchased(1, PurchasableGameItemType::VehicleUpgrade, "Glock", 2, c.cost, c.source);
        tracker->TrackItemUnlocking(1, PurchasableGameItemCategory::Weapon, PurchasableGameItemType::VehicleUnlock, 2,
                                    c.cost, c.source);
        EXPECT_EQ(Firebase("itemPurchased").at(0)["itemCost"], c.reported) << c.cost;
        EXPECT_EQ(Firebase("itemUnlocked").at(0)["upgradeCost"], c.reported) << c.cost;
        // The error line is due only when the cost had to be changed: 50 to 0 logs it, while a
        // rewarded 0 and a cash 50 pass without it.
        const bool corrected = c.reported != c.cost;
        EXPECT_EQ(Logged("error", "Event Tracker: Error: no need to spend coins if user watching rewarded ad"), corrected);
    }
    // The trace still holds the last case here, the one paid in cash.
    EXPECT_EQ(Firebase("itemPurchased").at(0)["itemSystem"], "cash");
    EXPECT_EQ(Firebase("itemUnlocked").at(0)["upgradeType"], "weapon");
}

TEST_F(Tracker, TransactionsCountAcrossLaunches) {
    Ready();
    tracker->TrackSpendingTransaction(GameItemPurchaseSources::Cash, 100, 400, PurchasableGameItemType::CashMultiplier, 5);
    // The balance goes out under a field named after the currency, so this call fills
    // CurrencyBalanceDiamonds where the one before filled CurrencyBalanceCash.
    tracker->TrackEarningTransaction(GameItemPurchaseSources::Diamonds, 3, 10, GameEarningSource::IdleIncomeExample, 5);
    auto sink = Firebase("transactionSink").at(0);
    EXPECT_EQ(sink["currencyName"], "cash");
    EXPECT_EQ(sink["CurrencyBalanceCash"], 400);
    EXPECT_EQ(sink["offerID"], "cashMultiplier");
    EXPECT_EQ(sink["currencySource"], "none");
    EXPECT_EQ(sink["transactionCount"], 1);
    EXPECT_EQ(sink["transactionStatus"], "Sink");
    auto source = Firebase("transactionSource").at(0);
    EXPECT_EQ(source["CurrencyBalanceDiamonds"], 10);
    EXPECT_EQ(source["currencySpentID"], 2);
    // Spending and earning share one counter, so the earning is number 2 and not a first of its
    // own.
    EXPECT_EQ(source["transactionCount"], 2);

    // Pausing already writes the counters to the prefs, without waiting for the engine to go.
    e->SetApplicationPaused(true);
    EXPECT_EQ(prefs().GetInt("UserTransactionCountSoFar"), 2);
    EXPECT_EQ(prefs().GetInt("SessionCount"), 1);
    // A relaunch over the same data carries the transaction count on at 2, while the session count
    // goes from 1 to 2.
    StartLibrary({}, NoFill());
    EXPECT_EQ(tracker->userTransactionCountSoFar(), 2);
    EXPECT_EQ(tracker->sessionCount(), 2);
}

TEST_F(Tracker, FirstAndSecondLaunchUserProperties) {
    // Reads the trace of the current engine, so it has to be called before the next launch. If a
    // property was set twice, the later value wins.
    auto properties = [&] {
        std::map<std::string, std::string> out;
        for (auto& r : Records("user_property"))
            if (r["service"] == "firebase") out[r["key"]] = r["value"];
        return out;
    };
    StartLibrary();
    Run(2);
    ASSERT_TRUE(tracker->startupDone());
    auto first = properties();
    EXPECT_EQ(first["Sessions"], "1");
    EXPECT_EQ(first["Network"], "undefined");
    EXPECT_TRUE(first.count("InstallDate"));
    EXPECT_EQ(Count("user_property", "service", "gameanalytics"), 3) << "each property is mirrored";

    StartLibrary();  // the engine goes (counters written) and the installation starts again
    Run(2);
    auto second = properties();
    EXPECT_EQ(second["Sessions"], "2");
    EXPECT_FALSE(second.count("InstallDate"));
}

TEST_F(Tracker, WithoutGameAnalyticsTheStartUpKeepsWaiting) {
    // Leaves GameAnalytics out of the flags, so it never initializes and the start-up step that
    // waits for it cannot finish, even though Firebase is up.
    StartLibrary({{"eventsSdkType", {"GoogleAnalytics"}}});
    Run(4);
    EXPECT_TRUE(FirebaseManager::hasInitialized);
    EXPECT_FALSE(services::GameAnalytics::Of(*e)->isInitialized());
    EXPECT_FALSE(tracker->startupDone());
    EXPECT_TRUE(Records("user_property").empty());
    // The first-run key is not written while the start-up is still waiting.
    EXPECT_FALSE(e->Get<engine::Storage>()->prefs().HasKey("FirstTime_QM_EventsTrackerRun"));
    EXPECT_TRUE(Logged("info", "EventsTracker: Log: GameAnalytics not Initialized, waiting for Initialization"));
}

TEST_F(Tracker, PlayTimeCountsGameSeconds) {
    StartLibrary({}, NoFill());
    Run(3);
    const int before = tracker->totalPlayTime();
    // The counter holds whole seconds, hence the tolerance of one.
    EXPECT_NEAR(before, 3, 1);
    e->SetTimeScale(0);
    Run(3);
    EXPECT_EQ(tracker->totalPlayTime(), before) << "a stopped game does not play";
    e->SetTimeScale(0.5f);
    Run(4);
    // Four real seconds at half speed are two game seconds.
    EXPECT_NEAR(tracker->totalPlayTime() - before, 2, 1);
}

TEST(AppMetricaPath, NestsElementsAndStaysValidJson) {
    using P = AppMetricaAnalytics;
    // The last element becomes the value and those before it become nested keys, so a single
    // element is just a quoted string and an empty path gives empty text.
    EXPECT_EQ(P::BuildPath({"Level3", "Wave1", "Begin"}), R"({"Level3":{"Wave1":"Begin"}})");
    EXPECT_EQ(P::BuildPath({"Level3", "Completed"}), R"({"Level3":"Completed"})");
    EXPECT_EQ(P::BuildPath({"Begin"}), R"("Begin")");
    EXPECT_EQ(P::BuildPath({}), "");
    // A quote or backslash inside an element must not break the text.
    for (std::vector<std::string> path : {std::vector<std::string>{"Le\"vel", "Wave\\1", "End"},
                                          std::vector<std::string>{"a\nb"}}) {
        // With exceptions turned off, malformed text comes back as a discarded value, which the
        // next line can report along with the path.
        auto parsed = Json::parse(P::BuildPath(path), nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << P::BuildPath(path);
        if (path.size() == 3) EXPECT_EQ(parsed["Le\"vel"]["Wave\\1"], "End");
        else EXPECT_EQ(parsed, "a\nb");
    }
}

TEST_F(Tracker, PathEventsReachAppMetrica) {
    Ready();
    AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, {"Level0", "Wave0", "End"});
    // An empty path sends nothing, which is why only one record is expected.
    AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType::GameData, {});
    auto m = Records("metrica");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]["type"], "GameData");
    EXPECT_EQ(m[0]["value"], R"({"Level0":{"Wave0":"End"}})");
}

}  // namespace
