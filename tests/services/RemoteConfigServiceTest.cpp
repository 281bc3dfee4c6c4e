// The remote-config and Firebase simulations: their answers follow the scenario (ready delay,
// fetch success, failure, never, no network), values are typed from text, in-app defaults fill
// what the server lacks, and a URL makes the fetch a real GET on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/Engine.h"
#include "services/OutsideServices.h"
#include "tests/services/LoopbackServer.h"

using namespace services;
using engine::Json;

namespace {

// Make builds the engine and hub, then Run advances time frame by frame. hub is null until Make
// and is reassigned by each Make, so a reference taken through it must not be kept across a second
// call.
class ServicesTest : public ::testing::Test {
protected:
    // Takes the scenario by value: a test can still read its own sc afterwards, but later changes
    // to it do not reach the hub. The looped tests call this once per case to start from a new
    // engine.
    void Make(ServiceScenario sc) {
        e = std::make_unique<engine::Engine>();
        // Records are kept from before the hub exists, since several tests search them afterwards.
        e->trace().KeepInMemory(true);
        hub = &e->AddSubsystem<OutsideServices>(*e, std::move(sc));
    }
    // Turns seconds into whole frames at 60 per second: 0.4 gives 24 ticks and 0.05 gives 3.
    // Rounding, not truncating, keeps a product just under a whole number from losing a frame.
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) e->Tick(1.0 / 60);
    }
    // Fetches and, when it completes, activates; returns the status the fetch ended with.
    std::optional<TaskStatus> FetchAndActivate(double cache = 0, double seconds = 1) {
        // Stays empty if no answer comes within `seconds`, which is how the "never" case is told
        // from a failure. The callback writes to this local, so the wait has to cover any answer
        // that will come.
        std::optional<TaskStatus> result;
        hub->remoteConfig().FetchAsync(cache, [&](TaskStatus s) {
            result = s;
            // Requested whatever the status, so a failed fetch also goes through activation.
            // Asking from inside the callback leaves the remaining frames of Run for it to take
            // effect.
            hub->remoteConfig().ActivateAsync(nullptr);
        });
        Run(seconds);
        return result;
    }
    std::unique_ptr<engine::Engine> e;
    OutsideServices* hub = nullptr;
};

TEST_F(ServicesTest, FirebaseAnswersAfterTheReadyDelayOnAFrame) {
    ServiceScenario sc;
    // The two runs straddle this delay: 24 frames reach 0.4 s with no answer, and 12 more reach
    // 0.6 s. The time noted in the callback may miss 0.5 by one frame, as answers land on frame
    // boundaries.
    sc.readyAfter = 0.5;
    Make(sc);
    std::optional<DependencyStatus> answer;
    double at = -1;
    hub->firebaseApp().CheckAndFixDependenciesAsync([&](DependencyStatus s) {
        answer = s;
        at = e->time().realtimeSinceStartup;
    });
    Run(0.4);
    EXPECT_FALSE(answer);
    Run(0.2);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, DependencyStatus::Available);
    EXPECT_NEAR(at, 0.5, 1.0 / 60 + 1e-9);
}

TEST_F(ServicesTest, FetchOutcomesFollowTheScenario) {
    struct Case {
        const char* name;
        FetchBehaviour fetch;
        bool internet;
        // Empty means the callback did not run at all, which differs from a Faulted answer.
        std::optional<TaskStatus> status;
        LastFetchStatus last;
    } cases[] = {
        {"success", FetchBehaviour::Success, true, TaskStatus::RanToCompletion, LastFetchStatus::Success},
        {"fail", FetchBehaviour::Fail, true, TaskStatus::Faulted, LastFetchStatus::Failure},
        {"no network", FetchBehaviour::Success, false, TaskStatus::Faulted, LastFetchStatus::Failure},
        {"never", FetchBehaviour::Never, true, std::nullopt, LastFetchStatus::Pending},
    };
    for (auto& c : cases) {
        ServiceScenario sc;
        sc.fetch = c.fetch;
        sc.internet = c.internet;
        // The same value is on offer in every case, so only the outcome of the fetch can decide
        // whether it becomes readable.
        sc.values = {{"PlayerHealth", 600}};
        Make(sc);
        // Five seconds is 300 frames, so the "never" case is seen to stay pending for well over
        // the usual wait.
        auto status = FetchAndActivate(0, 5);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(hub->remoteConfig().Info().lastFetchStatus, c.last) << c.name;
        bool fetched = c.last == LastFetchStatus::Success;
        EXPECT_EQ(hub->remoteConfig().GetValue("PlayerHealth").source(),
                  fetched ? ValueSource::RemoteValue : ValueSource::StaticValue)
            << c.name;
    }
}

TEST_F(ServicesTest, ValuesAreActiveOnlyAfterActivationAndDefaultsFillTheRest) {
    ServiceScenario sc;
    // MedKit is false here and true in the defaults, so its value alone shows which side answered.
    // KillRewardBoss is only in the defaults, and Nowhere is in neither.
    sc.values = {{"ShowInterstitialAdAfter", 7.9}, {"MedKit", false}};
    Make(sc);
    bool set = false;
    hub->remoteConfig().SetDefaultsAsync({{"MedKit", true}, {"KillRewardBoss", 250.0}},
                                         [&](TaskStatus s) { set = s == TaskStatus::RanToCompletion; });
    std::optional<TaskStatus> fetched;
    hub->remoteConfig().FetchAsync(0, [&](TaskStatus s) { fetched = s; });
    Run(1);
    ASSERT_TRUE(set);
    ASSERT_EQ(fetched, TaskStatus::RanToCompletion);
    // Fetched but not activated: the defaults answer.
    EXPECT_EQ(hub->remoteConfig().GetValue("MedKit").BooleanValue(), true);
    // Needs frames of its own: the three ticks that follow let the activation land before the
    // values are read again.
    hub->remoteConfig().ActivateAsync(nullptr);
    Run(0.05);
    auto& rc = hub->remoteConfig();
    EXPECT_EQ(rc.GetValue("MedKit").BooleanValue(), false);
    EXPECT_EQ(rc.GetValue("MedKit").source(), ValueSource::RemoteValue);
    EXPECT_EQ(rc.GetValue("ShowInterstitialAdAfter").DoubleValue(), 7.9);
    EXPECT_EQ(rc.GetValue("KillRewardBoss").DoubleValue(), 250.0);
    EXPECT_EQ(rc.GetValue("KillRewardBoss").source(), ValueSource::DefaultValue);
    // A key known to neither side still yields a value: its source is StaticValue and its number
    // is 0.0, not the empty optional that unreadable text gives.
    EXPECT_EQ(rc.GetValue("Nowhere").source(), ValueSource::StaticValue);
    EXPECT_EQ(rc.GetValue("Nowhere").DoubleValue(), 0.0);
    EXPECT_EQ(rc.Info().fetchTime, sc.startUnixTime);
    EXPECT_EQ(FormatUtc(rc.Info().fetchTime), "2025-01-01 00:00:00");
}

TEST_F(ServicesTest, CacheExpirationAnswersFromTheLastFetchWithoutTheServer) {
    ServiceScenario sc;
    sc.values = {{"AlertTimer", 3}};
    Make(sc);
    ASSERT_EQ(FetchAndActivate(), TaskStatus::RanToCompletion);
    // Changed through the hub, because Make copied sc and the local one no longer matters.
    hub->scenario().internet = false;
    // The last fetch is about a second old, well within 3600, so it succeeds although the network
    // is now off. With an expiration of 0 the next call has to ask, and fails.
    EXPECT_EQ(FetchAndActivate(3600, 0.1), TaskStatus::RanToCompletion);  // cached
    EXPECT_EQ(FetchAndActivate(0), TaskStatus::Faulted);                  // asks: no network
    EXPECT_EQ(hub->remoteConfig().GetValue("AlertTimer").DoubleValue(), 3.0);  // active values stay
}

// An unreadable text gives an empty optional, not an error. "1" and "0" are read by both readers,
// "true" and "FALSE" only as booleans, and " 42 " shows that blanks around a number are accepted.
TEST(ConfigValue, TypedReadsParseTheTextAndRefuseOtherKinds) {
    struct Case {
        const char* text;
        std::optional<bool> b;
        std::optional<double> d;
    } cases[] = {
        {"true", true, std::nullopt}, {"FALSE", false, std::nullopt}, {"1", true, 1.0},
        {"0", false, 0.0},            {"7.9", std::nullopt, 7.9},     {" 42 ", std::nullopt, 42.0},
        {"abc", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},  // beyond a double
        {"{\"a\":1}", std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        ConfigValue v(c.text, ValueSource::RemoteValue);
        EXPECT_EQ(v.BooleanValue(), c.b) << c.text;
        EXPECT_EQ(v.DoubleValue(), c.d) << c.text;
    }
    // Non-finite text reads as a number: range checks are the reader's.
    EXPECT_TRUE(std::isnan(*ConfigValue("NaN", ValueSource::RemoteValue).DoubleValue()));
    EXPECT_TRUE(std::isinf(*ConfigValue("-inf", ValueSource::RemoteValue).DoubleValue()));
    EXPECT_EQ(ServerText(Json(true)), "true");
    // The text is the short decimal form, which DoubleValue can turn back into the same number.
    EXPECT_EQ(ServerText(Json(7.9)), "7.9");
    // A JSON string comes through as bare text, without its quotes.
    EXPECT_EQ(ServerText(Json("x")), "x");
    EXPECT_EQ(DefaultText(DefaultValue(0.1)), "0.1");
}

TEST_F(ServicesTest, AUrlMakesTheFetchAGetOnLoopback) {
    const std::string body = R"({"PlayerHealth":650,"ShowSloMoAfterEveryKill":true})";
    servicestest::LoopbackServer server(
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body});
    ServiceScenario sc;
    sc.url = server.url("/values.json");
    // If the scenario's own values were used, PlayerHealth would read 1 instead of 650.
    sc.values = {{"PlayerHealth", 1}};  // the URL replaces these
    Make(sc);
    std::optional<TaskStatus> status;
    hub->remoteConfig().FetchAsync(0, [&](TaskStatus s) {
        status = s;
        hub->remoteConfig().ActivateAsync(nullptr);
    });
    // The GET takes real time while ticks only advance game time, so each frame also sleeps 2 ms.
    // The cap of 500 gives the answer at least a second and makes a lost one fail the test instead
    // of hanging it.
    for (int i = 0; i < 500 && !status; ++i) {
        e->Tick(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The loop stops as soon as the status arrives, so the activation requested in that callback
    // still needs a few frames.
    Run(0.05);
    ASSERT_EQ(status, TaskStatus::RanToCompletion);
    EXPECT_EQ(hub->remoteConfig().GetValue("PlayerHealth").DoubleValue(), 650.0);
    EXPECT_EQ(hub->remoteConfig().GetValue("ShowSloMoAfterEveryKill").BooleanValue(), true);
}

TEST_F(ServicesTest, ABadHttpAnswerIsAFailedFetchWithAWarning) {
    servicestest::LoopbackServer server({"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"});
    ServiceScenario sc;
    sc.url = server.url("/values.json");
    Make(sc);
    std::optional<TaskStatus> status;
    hub->remoteConfig().FetchAsync(0, [&](TaskStatus s) { status = s; });
    for (int i = 0; i < 500 && !status; ++i) {
        e->Tick(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(status, TaskStatus::Faulted);
    bool warned = false;
    // The warning has to carry the status code, so that the log tells a refused request from other
    // failures.
    for (auto& r : e->trace().Records())
        if (r["kind"] == "log" && r["level"] == "warning" &&
            r["text"].get<std::string>().find("HTTP status 500") != std::string::npos)
            warned = true;
    EXPECT_TRUE(warned);
}

// A hostile body (deep nesting, numbers beyond range, not an object) is a failed fetch with one
// warning naming the URL and the place; the game goes on.
TEST_F(ServicesTest, AHostileBodyIsAFailedFetchNamingThePlace) {
    // A million characters, nested far beyond the limit of 256: parsing must stop at the limit and
    // not recurse to the bottom.
    const std::string deep = std::string(500000, '[') + std::string(500000, ']');
    struct Case {
        // The column is where parsing gave up. In the nested body the 257th bracket is the first
        // one too deep; in the MedKit body the number fills columns 12 to 16, so 16 is its last
        // digit. The array is valid JSON and fails only for its type, so it has no position.
        std::string body, warning;
    } cases[] = {
        {deep, "line 1, column 257: arrays and objects nest deeper than 256 levels"},
        {R"({"MedKit": 1e999})", "line 1, column 16: number '1e999' is out of range"},
        {"[1, 2]", "the body is not a JSON object of values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        servicestest::LoopbackServer server(
            {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n", c.body});
        ServiceScenario sc;
        sc.url = server.url("/values.json");
        Make(sc);
        // Drops whatever start-up wrote, so that the count of exactly one warning covers the fetch
        // alone.
        e->trace().ClearRecords();
        std::optional<TaskStatus> status;
        hub->remoteConfig().FetchAsync(0, [&](TaskStatus s) { status = s; });
        // Twice the cap of the other loopback tests, as one of these bodies is a megabyte.
        for (int i = 0; i < 1000 && !status; ++i) {
            e->Tick(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(status, TaskStatus::Faulted);
        int warnings = 0;
        for (auto& r : e->trace().Records())
            if (r["kind"] == "log" && r["level"] == "warning") {
                ++warnings;
                EXPECT_NE(r["text"].get<std::string>().find(sc.url + ": "), std::string::npos) << r["text"];
                EXPECT_NE(r["text"].get<std::string>().find(c.warning), std::string::npos) << r["text"];
            }
        EXPECT_EQ(warnings, 1);
    }
}

TEST(ServiceScenario, ReadsTheRunnerKeysAndNamesBadOnes) {
    std::string error;
    auto sc = ServiceScenario::FromJson(
        Json::parse(R"({"fetch":"fail","ready_after":1.5,"values":{"MedKit":true},"url":"http://127.0.0.1:9/x"})"),
        Json::parse(R"({"internet":false,"ram_mb":2048})"), &error);
    ASSERT_TRUE(sc) << error;
    EXPECT_EQ(sc->fetch, FetchBehaviour::Fail);
    EXPECT_EQ(sc->readyAfter, 1.5);
    EXPECT_FALSE(sc->internet);
    EXPECT_EQ(sc->values["MedKit"], true);
    EXPECT_EQ(sc->url, "http://127.0.0.1:9/x");
    // Both sections may be absent: null for each is accepted and not reported as an error.
    EXPECT_TRUE(ServiceScenario::FromJson(nullptr, nullptr, &error));

    // One entry for each kind of refusal: an unknown word, a negative delay, an array where an
    // object belongs, an https URL and an unknown key.
    struct Bad {
        const char* remote;
        const char* where;
    } bad[] = {
        {R"({"fetch":"sometimes"})", "remote.fetch"},
        {R"({"ready_after":-1})", "remote.ready_after"},
        {R"({"values":[1]})", "remote.values"},
        {R"({"url":"https://x/"})", "remote.url"},
        {R"({"typo":1})", "remote.typo"},
    };
    for (auto& b : bad) {
        // Cleared so that a message left by the previous case cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(ServiceScenario::FromJson(Json::parse(b.remote), nullptr, &error)) << b.remote;
        // rfind with position 0 matches only at the start, so the message must begin with the
        // key's path and may continue with any explanation.
        EXPECT_EQ(error.rfind(b.where, 0), 0u) << error;
    }
}

TEST_F(ServicesTest, ConsentReceiversKeepAndTraceWhatTheyGet) {
    Make({});
    hub->firebaseAnalytics().SetConsent({{ConsentType::AdStorage, ConsentStatus::Denied}});
    AdjustThirdPartySharing sharing;
    sharing.AddGranularOption("google_dma", "eea", "1");
    hub->adjust().TrackThirdPartySharing(sharing);
    ASSERT_EQ(hub->firebaseAnalytics().consentUpdates().size(), 1u);
    ASSERT_EQ(hub->adjust().sharingRecords().size(), 1u);
    std::vector<Json> consent;
    for (auto& r : e->trace().Records())
        if (r["kind"] == "consent") consent.push_back(r);
    // No frame is ticked in this test, so both calls must write their records at once, Firebase
    // first and Adjust second.
    ASSERT_EQ(consent.size(), 2u);
    EXPECT_EQ(consent[0]["entries"], Json::parse(R"([["ad_storage","denied"]])"));
    EXPECT_EQ(consent[1]["options"], Json::parse(R"([["google_dma","eea","1"]])"));
    // No on/off choice was given to the sharing object, and the trace shows that as null, distinct
    // from false.
    EXPECT_TRUE(consent[1]["enabled"].is_null());
}

}  // namespace
