// The library's start-up in a running game: the ads manager of the first scene loads its
// settings, seeds the remote defaults and starts Firebase; the fetch that follows brings the
// server's values to the classes that read them (enemy health and rewards, player health), and
// a failed fetch or a device without internet leaves the local defaults in force.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Log.h"
#include "game/enemies/Enemies.h"
#include "game/health/PlayerHealth.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/QM_Extensions.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"

using namespace QuillmoorMonetization::AdsManagement;
using engine::Json;

namespace {

struct StartupCase {
    const char* name;
    const char* scenario;
    bool fetched;
    double playerHealth, enemyHealthArmed, killRewardArmed;
};
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

// The first scene's local defaults: PlayerHealth 1000, EnemyHealthArmed 30, KillRewardArmed 50.
const StartupCase kCases[] = {
    {"FetchSucceeds",
     R"({"remote": {"fetch": "success", "ready_after": 1.5,
                    "values": {"PlayerHealth": 600, "EnemyHealthArmed": 45, "KillRewardArmed": 75}}})",
     true, 600, 45, 75},
    {"ServerLacksAKey",
     R"({"remote": {"fetch": "success", "ready_after": 0.2, "values": {"PlayerHealth": 600}}})", true, 600, 30, 50},
    {"FetchFails",
     R"({"remote": {"fetch": "fail", "ready_after": 0.2,
                    "values": {"PlayerHealth": 600, "EnemyHealthArmed": 45, "KillRewardArmed": 75}}})",
     false, 1000, 30, 50},
    {"NoInternet",
     R"({"device": {"internet": false},
         "remote": {"values": {"PlayerHealth": 600, "EnemyHealthArmed": 45, "KillRewardArmed": 75}}})",
     false, 1000, 30, 50},
};

class Startup : public testing::TestWithParam<StartupCase> {
protected:
    static void ResetLibrary() {
        RemoteConfigManager::ResetState();
        FirebaseManager::ResetState();
    }
    void SetUp() override {
        engine::Log::SetConsole(false);
        ResetLibrary();
    }
    void TearDown() override {
        host.reset();
        ResetLibrary();
        engine::Log::SetConsole(true);
    }
    void Start(const std::string& scenarioText) {
        std::string error;
        auto scenario = host::ParseScenario(scenarioText, "startup.json", &error);
        ASSERT_TRUE(scenario) << error;
        host::HostOptions options;
        options.keepTraceInMemory = true;
        options.scenario = *scenario;
        host = host::Host::Create(options, &error);
        ASSERT_TRUE(host) << error;
        game::RegisterEnemyTypes();
    }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * host->fps()); ++i) host->Frame();
    }
    std::string ErrorLogs() {
        std::string out;
        for (auto& r : host->engine().trace().Records())
            if (r["kind"] == "log" && r["level"] == "error") out += r["text"].get<std::string>() + "\n";
        return out;
    }
    double Stored(const std::string& key) {
        auto v = RemoteData::Instance ? RemoteData::Instance->GetValue<DoubleValue>(key) : nullptr;
        return v ? v->value : -1;
    }

    std::unique_ptr<host::Host> host;
};

TEST_P(Startup, RemoteValuesReachTheirReadersOrTheDefaultsStay) {
    const StartupCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.scenario));
    engine::Engine& e = host->engine();
    int fetches = 0;
    RemoteConfigManager::onRemoteFetchComplete.Add([&] { ++fetches; });

    // An enemy and the player's health are in play before any fetch can answer.
    engine::PrefabRef rifle{"prefabs/enemies/rifle.json", e.LoadPrefab("prefabs/enemies/rifle.json", nullptr)};
    ASSERT_TRUE(rifle);
    engine::GameObject* enemy = e.Instantiate(rifle, {0, 0, 0}, engine::Quat(1, 0, 0, 0));
    ASSERT_TRUE(enemy) << ErrorLogs();
    engine::Ref<game::BaseCustomAI> ai = enemy->GetComponent<game::BaseCustomAI>();
    engine::Ref<game::PlayerHealth> player = e.CreateObject("Player")->AddComponent<game::PlayerHealth>();
    // The first scene may move on to the next one meanwhile; these two stay.
    e.DontDestroyOnLoad(enemy);
    e.DontDestroyOnLoad(&player->gameObject());
    host->Frame();
    ASSERT_TRUE(ai && player);

    AdsManager* ads = AdsManager::Instance;
    ASSERT_TRUE(ads);
    EXPECT_TRUE(ads->remoteDefaultsSeeded());
    EXPECT_EQ(QuillmoorMonetization::QM_Extensions::adsSettings(), &ads->adsSettings);
    EXPECT_EQ(ads->adsSettings.interstitialGap, 30) << "the shipped settings asset is loaded";
    EXPECT_EQ(Stored("ShowInterstitialAdAfter"), 30) << "the gaps seed their remote keys";
    EXPECT_FLOAT_EQ(ai->MaxHealth(), 30) << "the local default until a fetch";
    EXPECT_FLOAT_EQ(player->MaxHealth, 1000);

    Run(4);
    ASSERT_TRUE(ai && player);
    EXPECT_EQ(fetches, c.fetched ? 1 : 0);
    EXPECT_EQ(FirebaseManager::hasInitialized, std::string(c.name) != "NoInternet");
    EXPECT_EQ(Stored("PlayerHealth"), c.playerHealth);
    EXPECT_EQ(Stored("EnemyHealthArmed"), c.enemyHealthArmed);
    // The readers took the values as they came: the enemy refilled to its new full health.
    EXPECT_FLOAT_EQ(ai->MaxHealth(), static_cast<float>(c.enemyHealthArmed));
    EXPECT_FLOAT_EQ(ai->Health(), static_cast<float>(c.enemyHealthArmed));
    EXPECT_FLOAT_EQ(ai->killReward, static_cast<float>(c.killRewardArmed));
    EXPECT_FLOAT_EQ(player->MaxHealth, static_cast<float>(c.playerHealth));
    EXPECT_EQ(ads->startupDone(), std::string(c.name) != "NoInternet")
        << "without internet the start-up keeps waiting for the network";
}

INSTANTIATE_TEST_SUITE_P(Cases, Startup, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// Settings that cannot be read do not stop the game: the error names the file, the defaults
// stand in, and the remote defaults are still seeded.
TEST_F(Startup, UnreadableSettingsFallBackToDefaultsWithAnError) {
    ASSERT_NO_FATAL_FAILURE(Start(R"({"remote": {"fetch": "never"}})"));
    engine::Engine& e = host->engine();
    auto* other = e.CreateObject("Second")->AddComponent<AdsManager>();
    EXPECT_TRUE(other->IsDestroyed() || other->gameObject().IsDestroyed()) << "only one manager";

    // The live manager goes; a new one reads a path that is not there.
    AdsManager* first = AdsManager::Instance;
    ASSERT_TRUE(first);
    e.Destroy(&first->gameObject());
    host->Frame();
    ASSERT_EQ(AdsManager::Instance, nullptr);
    EXPECT_EQ(QuillmoorMonetization::QM_Extensions::adsSettings(), nullptr) << "cleared with its manager";

    engine::GameObject* go = e.CreateObject("Ads");
    go->SetActive(false);
    auto* ads = go->AddComponent<AdsManager>();
    ads->adsSettingsPath = "settings/NoSuchAds.json";
    go->SetActive(true);
    host->Frame();
    ASSERT_EQ(AdsManager::Instance, ads);
    EXPECT_EQ(ads->adsSettings.interstitialGap, AdsSetting().interstitialGap);
    EXPECT_TRUE(ads->remoteDefaultsSeeded());
    bool named = false;
    for (auto& r : e.trace().Records())
        if (r["kind"] == "log" && r["level"] == "error" &&
            r["text"].get<std::string>().find("settings/NoSuchAds.json") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
}

}  // namespace
