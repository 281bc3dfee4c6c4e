#pragma once
// The library as the first scene holds it: remote data store, events tracker and ads manager
// (with its AdMob and AppLovin networks) over the outside services, the analytics services and the ad
// SDK simulation, in a fresh data directory. Settings are written to a file of the test, so each
// case states the switches it relies on.
#include "tests/monetization/Fixture.h"

#include <fstream>

#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsManagement/AdNetworkAdmob.h"
#include "monetization/AdsManagement/AdNetworkAppLovin.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "monetization/GameAnalyticsManager.h"
#include "services/AdServices.h"
#include "services/GameAnalytics.h"

namespace monetizationtest {

using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::AdsManagement::AdNetworkAdmob;
using QuillmoorMonetization::AdsManagement::AdNetworkAppLovin;
using QuillmoorMonetization::EventsTracking::AdCallLocation;
using QuillmoorMonetization::EventsTracking::EventsTracker;

class AdsFixture : public LibraryTest {
protected:
    /// Settings every case starts from: the record's defaults plus analytics to Firebase and
    /// GameAnalytics, revenue to Firebase and Adjust, and the tracker's device log on.
    static engine::Json BaseSettings() {
        return {{"eventsSdkType", {"GoogleAnalytics", "GameAnalytics"}},
                {"paidEventsSDKs", {"Firebase", "Adjust"}},
                {"showLogsOnDevice", true},
                {"testAds", true},
                {"maxBanner", "max-banner"},
                {"maxInterstitial", "max-inter"},
                {"maxRewarded", "max-rewarded"},
                {"maxAppOpen", "max-appopen"},
                {"maxMrecId", "max-mrec"}};
    }

    /// Both networks initialise and fill every format.
    static services::AdScenario Filling() {
        services::AdScenario s;
        s.admob.fill.fill(true);
        s.applovin.fill.fill(true);
        return s;
    }

    /// Launches over the data directory with `settings` merged over BaseSettings().
    void StartLibrary(const engine::Json& settings = engine::Json::object(), services::AdScenario ads = Filling(),
                      engine::Json device = engine::Json::object(), services::ServiceScenario sc = {}) {
        engine::Json merged = BaseSettings();
        for (auto& [k, v] : settings.items()) merged[k] = v;
        // The settings live in a content directory of the test's own (content paths stay inside
        // their directory).
        content = dir.string() + "-content";
        std::filesystem::create_directories(content / "settings");
        std::ofstream(content / "settings" / "AdsSetting.json") << merged.dump();
        sc.readyAfter = 0.2;
        LaunchWithContent(std::move(sc), std::move(device));
        e->AddSubsystem<services::GameAnalytics>(*e);
        adServices = &e->AddSubsystem<services::AdServices>(*e, std::move(ads));
        e->AddSubsystem<QuillmoorMonetization::EventsTracking::SceneLoadClock>(*e);
        e->CreateObject("RemoteData")->AddComponent<RemoteData>();
        tracker = e->CreateObject("EventsTracker")->AddComponent<EventsTracker>();
        engine::GameObject* go = e->CreateObject("AdsManager");
        go->SetActive(false);
        ads_ = go->AddComponent<AdsManager>();
        ads_->adsSettingsPath = "settings/AdsSetting.json";
        go->SetActive(true);
    }

    AdsManager& ads() { return *ads_; }
    AdNetworkAdmob& admob() { return *static_cast<AdNetworkAdmob*>(ads_->admob); }
    AdNetworkAppLovin& applovin() { return *static_cast<AdNetworkAppLovin*>(ads_->applovin); }

    std::vector<engine::Json> Firebase(const std::string& name) const {
        std::vector<engine::Json> out;
        for (auto& r : Records("firebase"))
            if (r["name"] == name) out.push_back(r["params"]);
        return out;
    }
    int Count(const std::string& kind, const std::string& field, const std::string& value) const {
        int n = 0;
        for (auto& r : Records(kind))
            if (r.contains(field) && r[field] == value) ++n;
        return n;
    }
    int Calls(const std::string& op) const { return Count("ad_call", "name", op); }
    int Shows(const std::string& network, const std::string& format) const {
        int n = 0;
        for (auto& r : Records("ad"))
            if (r["network"] == network && r["format"] == format && r["op"] == "show") ++n;
        return n;
    }

    /// LibraryTest::Launch over the test's content directory.
    void LaunchWithContent(services::ServiceScenario sc, engine::Json device) {
        e.reset();
        e = std::make_unique<engine::Engine>(engine::EngineOptions{content});
        e->trace().KeepInMemory(true);
        std::string error;
        auto storage = engine::Storage::Open(dir, &e->trace(), &error);
        ASSERT_TRUE(storage) << error;
        e->AddSubsystem<engine::Storage>(std::move(*storage));
        auto& dev = e->AddSubsystem<engine::DeviceServices>(*e);
        ASSERT_TRUE(dev.info().FromJson(device, &error)) << error;
        hub = &e->AddSubsystem<services::OutsideServices>(*e, std::move(sc));
    }

    void TearDown() override {
        LibraryTest::TearDown();
        if (!content.empty()) std::filesystem::remove_all(content);
        AdsManager::Instance = nullptr;
        EventsTracker::Instance = nullptr;
    }

    std::filesystem::path content;
    services::AdServices* adServices = nullptr;
    EventsTracker* tracker = nullptr;
    AdsManager* ads_ = nullptr;
};

}  // namespace monetizationtest
