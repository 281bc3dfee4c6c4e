// The library inside the running game (host and scenario): two launches of one installation,
// and an autoplay run with ads filling, whose impressions, revenue reports and event logs must
// agree with each other and with the trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "apps/host/Host.h"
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

}  // namespace
