// The analytics services' durable event logs: one JSON line per accepted record, the same
// records as the trace, held while the network is down and written when it returns (or, marked
// queued, when the service goes), and rotated at their size cap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "engine/storage/Storage.h"
#include "services/AdServices.h"
#include "services/EventLog.h"
#include "services/OutsideServices.h"

using namespace services;
using engine::Json;

namespace {

// Parses each line on its own, so a record split over two lines or cut short does not pass as
// valid. A file that is absent gives an empty list, because the first getline fails.
std::vector<Json> Lines(const std::filesystem::path& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so it needs a writable string that it can
        // edit. Each test gets a fresh directory and sees no log from another one.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-eventlog-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        // The engine goes first because its shutdown can still write queued records under dir.
        // Removing the directory before that would pull it away from live services.
        e.reset();
        std::filesystem::remove_all(dir);
    }
    // Builds the engine with storage, device and services in that order, and sets the network
    // state before the services are added, so they start out online or offline as asked. Records
    // are kept in memory from the start so that Traced can read them back.
    void Make(bool internet) {
        e = std::make_unique<engine::Engine>();
        e->trace().KeepInMemory(true);
        std::string error;
        auto storage = engine::Storage::Open(dir, &e->trace(), &error);
        ASSERT_TRUE(storage) << error;
        e->AddSubsystem<engine::Storage>(std::move(*storage));
        device = &e->AddSubsystem<engine::DeviceServices>(*e);
        device->info().internetReachable = internet;
        hub = &e->AddSubsystem<OutsideServices>(*e);
    }
    std::filesystem::path Log(const std::string& service) const { return dir / "analytics" / (service + ".jsonl"); }
    // Returns the trace records of one kind without their frame member, which the log lines do not
    // carry, so the two can be compared for equality. The loop copies each record, so erasing
    // leaves the trace itself unchanged.
    std::vector<Json> Traced(const std::string& kind) const {
        std::vector<Json> out;
        for (auto r : e->trace().Records())
            if (r["kind"] == kind) {
                r.erase("frame");
                out.push_back(r);
            }
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<engine::Engine> e;
    // This pointer and hub refer to objects the engine owns. Both dangle once e is reset and must
    // not be used after that.
    engine::DeviceServices* device = nullptr;
    OutsideServices* hub = nullptr;
};

// Each service has its own file, while the trace mixes them and tells them apart by kind.
TEST_F(LogTest, TheLogHoldsTheSameRecordsAsTheTrace) {
    Make(true);
    hub->firebaseAnalytics().LogEvent("levelStarted", {{"level", 3}, {"levelType", "city"}});
    hub->firebaseAnalytics().SetUserProperty("Sessions", "2");
    hub->adjust().TrackAdRevenue({"admob_sdk", 0.002, "USD", "", ""});
    hub->appMetrica().ReportEvent("GameData", R"({"Level0":"Fail"})");
    // The firebase file holds two kinds of record. They are gathered kind by kind, events before
    // properties, which matches the file only because the event above is logged before the
    // property. Swapping those calls or adding another event after the property would break the
    // comparison.
    std::vector<Json> traced;
    for (const char* kind : {"firebase", "user_property"})
        for (auto& r : Traced(kind)) traced.push_back(r);
    EXPECT_EQ(Lines(Log("firebase")), traced);
    EXPECT_EQ(Lines(Log("adjust")), Traced("revenue"));
    EXPECT_EQ(Lines(Log("appmetrica")), Traced("metrica"));
}

// Goes through both ways a held record reaches the file: a and b by the network returning, c by
// the engine being destroyed while still offline.
TEST_F(LogTest, OfflineRecordsWaitForTheNetworkAndSurviveTheServiceGoing) {
    Make(false);
    hub->firebaseAnalytics().LogEvent("a");
    hub->firebaseAnalytics().LogEvent("b");
    EXPECT_EQ(Traced("firebase").size(), 2u) << "accepted and traced at once";
    EXPECT_FALSE(std::filesystem::exists(Log("firebase")));
    EXPECT_EQ(hub->firebaseAnalytics().channel().queued(), 2u);

    device->info().internetReachable = true;
    // Changing the flag alone writes nothing that this test relies on; the tick gives the service
    // its chance to flush, and a single one has to empty the queue in order.
    e->Tick(1.0 / 60);
    auto lines = Lines(Log("firebase"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "a");
    EXPECT_EQ(lines[1]["name"], "b");

    device->info().internetReachable = false;
    hub->firebaseAnalytics().LogEvent("c");
    e.reset();  // shutdown while offline
    lines = Lines(Log("firebase"));
    // The two earlier lines are still there, so the shutdown write appends and does not replace
    // the file.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["name"], "c");
    EXPECT_EQ(lines[2]["queued"], true);
}

// Uses EventLog directly, without Make, so e stays null and the reset in TearDown does nothing.
TEST_F(LogTest, RotationKeepsTheLogUnderTwiceItsCapWithWholeLines) {
    EventLog log(dir, "svc", 400);
    // The padding alone comes to 50 * 20 = 1000 bytes, more than the 800 that two files of 400 can
    // hold. The log therefore has to rotate more than once and let the oldest records go.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(log.Append({{"i", i}, {"pad", std::string(20, 'x')}}));
    ASSERT_TRUE(std::filesystem::exists(log.rotatedFile()));
    // The cap holds for each file separately, which is what bounds the pair at twice the cap.
    EXPECT_LE(std::filesystem::file_size(log.file()), 400u);
    EXPECT_LE(std::filesystem::file_size(log.rotatedFile()), 400u);
    auto older = Lines(log.rotatedFile()), newer = Lines(log.file());
    ASSERT_FALSE(newer.empty());
    EXPECT_EQ(newer.back()["i"], 49);
    // The numbers must run on from the last rotated line to the first current one. If the rotated
    // file ends with 40, for example, the current one has to start with 41.
    EXPECT_EQ(older.back()["i"].get<int>() + 1, newer.front()["i"].get<int>()) << "no record lost at the seam";
}

TEST_F(LogTest, AnUnwritableLogWarnsOnceAndKeepsTheTrace) {
    std::filesystem::create_directories(dir);
    // A plain file at this path keeps a directory of that name from being created, whatever the
    // user's permissions. The temporary stream closes at the end of the statement, so the file is
    // in place before the services start.
    std::ofstream(dir / "analytics") << "a file where the log directory should be";
    Make(true);
    hub->firebaseAnalytics().LogEvent("a");
    hub->firebaseAnalytics().LogEvent("b");
    EXPECT_EQ(Traced("firebase").size(), 2u);
    // The failure is kept on the channel for callers to read, while both events are still accepted
    // and traced.
    EXPECT_FALSE(hub->firebaseAnalytics().channel().failure().empty());
}

// The first half reads one object that sets many members, the second feeds objects with one bad
// member each.
TEST(AdScenario, ReadsTheRunnersAdsObject) {
    std::string error;
    auto s = AdScenario::FromJson(Json::parse(R"({"admob": {"init": false, "fill": {"Rewarded": false}, "latency": 2},
                                                 "applovin": {"fill": false}, "consent": "required",
                                                 "consent_form": {"ads_allowed": false, "purposes": "1101",
                                                                  "gdpr_applies": 0},
                                                 "rewarded": "skip"})"),
                                  &error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->admob.init);
    EXPECT_FALSE(s->admob.fill[static_cast<int>(AdFormat::Rewarded)]);
    EXPECT_FALSE(s->admob.fill[static_cast<int>(AdFormat::Banner)]) << "nothing fills unless asked";
    // A plain boolean for fill stands for the formats as a whole, where the object form above sets
    // them one by one.
    EXPECT_TRUE(AdScenario::FromJson(Json::parse(R"({"admob": {"fill": true}})"), &error)->admob.fill[0]);
    EXPECT_EQ(s->admob.latency, 2);
    EXPECT_FALSE(s->applovin.fill[static_cast<int>(AdFormat::AppOpen)]);
    EXPECT_EQ(s->consent, ConsentAnswer::Required);
    EXPECT_FALSE(s->consentForm.adsAllowed);
    EXPECT_FALSE(s->consentForm.error);
    EXPECT_EQ(s->consentForm.purposes, "1101");
    EXPECT_EQ(s->consentForm.gdprApplies, 0);
    // The outcome is given as a word: skip means no reward is earned. A boolean in the same place
    // is refused, as the table below shows.
    EXPECT_FALSE(s->rewardEarned);

    struct Bad {
        const char* json;
        const char* where;
    } bad[] = {{R"({"admob": {"fill": {"Video": true}}})", "ads.admob.fill.Video"},
               {R"({"applovin": {"latency": -1}})", "ads.applovin.latency"},
               {R"({"consent": "maybe"})", "ads.consent"},
               {R"({"rewarded": true})", "ads.rewarded"},
               {R"({"consent_form": {"purposes": "11x1"}})", "ads.consent_form.purposes"},
               {R"({"consent_form": {"gdpr_applies": 2}})", "ads.consent_form.gdpr_applies"},
               {R"({"consent_form": {"shown": true}})", "ads.consent_form.shown"},
               {R"({"other": 1})", "ads.other"}};
    for (auto& b : bad) {
        // Cleared on each pass so that a message left by the previous case cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(AdScenario::FromJson(Json::parse(b.json), &error)) << b.json;
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // full path. The path starts with ads although the JSON passed in is the inside of that
        // object.
        EXPECT_EQ(error.rfind(b.where, 0), 0u) << error;
    }
}

}  // namespace
