#pragma once
// The outside services the monetization library talks to, as local deterministic simulations:
// the Firebase app (dependency check and ready answer), Firebase Remote Config (RemoteConfig.h),
// Firebase Analytics (events, user properties, consent), Adjust (ad revenue, partner sharing) and
// AppMetrica (events, ad revenue). Each analytics service traces what it accepts and appends it to
// its event log in the data directory (AnalyticsChannel), holding the log records while the
// network is unreachable. Nothing leaves the machine unless the scenario gives the remote-config
// service an http:// URL to fetch from.
//
// Their answers are asynchronous as on a device, and arrive on the main thread: each call
// schedules its completion at a real-time delay, and the hub delivers due completions at the
// start of a frame (BeginFrame), before any component runs.
//
// Host set-up, after DeviceServices (internet reachability is read from it when present):
//
//     std::string error;
//     auto scenario = services::ServiceScenario::FromJson(sc.remote, sc.device, &error);
//     e.AddSubsystem<services::OutsideServices>(e, *scenario);
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "services/AnalyticsChannel.h"
#include "services/DueQueue.h"
#include "services/RemoteConfig.h"

namespace services {

/// What the remote-config service does with a fetch.
enum class FetchBehaviour { Success, Fail, Never };

/// How the outside services behave in a run.
struct ServiceScenario {
    /// Network reachability when the engine has no DeviceServices (otherwise its flag rules).
    bool internet = true;
    /// Real seconds until the Firebase dependency check answers.
    double readyAfter = 0.5;
    /// The dependency check's answer.
    bool dependenciesAvailable = true;
    FetchBehaviour fetch = FetchBehaviour::Success;
    /// Real seconds a fetch takes (the simulated round trip).
    double fetchSeconds = 0.25;
    /// The server's values (a JSON object); keys it lacks fall back to in-app defaults.
    engine::Json values = engine::Json::object();
    /// When set (http://host:port/path), a successful fetch GETs the values from here instead:
    /// the body must be a JSON object of key to value.
    std::string url;
    /// Real seconds an HTTP fetch may take before it fails.
    double httpTimeoutSeconds = 5;
    /// Wall-clock time of the run's start (unix seconds), so fetch times are reproducible.
    std::int64_t startUnixTime = 1735689600;  // 2025-01-01 00:00:00 UTC

    /// Reads the runner's `remote` object {"fetch", "ready_after", "values", "url"} and the
    /// `internet` flag of its `device` object (both may be null). On a bad value: nullopt and
    /// `error` reads "remote.<key>: <problem>".
    static std::optional<ServiceScenario> FromJson(const engine::Json& remote, const engine::Json& device,
                                                   std::string* error);
};

enum class DependencyStatus { Available, UnavailableOther };

class FirebaseApp {
public:
    explicit FirebaseApp(OutsideServices& hub) : hub_(hub) {}
    /// Checks (and would fix) the app's dependencies; `done` gets the answer after the
    /// scenario's ready delay.
    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);
    const std::string& name() const { return name_; }

private:
    OutsideServices& hub_;
    std::string name_ = "[DEFAULT]";
};

enum class ConsentType { AnalyticsStorage, AdStorage, AdUserData, AdPersonalization };
QM_ENUM_NAMES(ConsentType, "analytics_storage", "ad_storage", "ad_user_data", "ad_personalization")
enum class ConsentStatus { Granted, Denied };
QM_ENUM_NAMES(ConsentStatus, "granted", "denied")

using ConsentUpdate = std::vector<std::pair<ConsentType, ConsentStatus>>;

/// Firebase Analytics: collection switch, consent updates, events (trace `firebase`; an ad
/// impression event is also a `revenue` record) and user properties (`user_property`).
class FirebaseAnalytics {
public:
    explicit FirebaseAnalytics(OutsideServices& hub);
    void SetAnalyticsCollectionEnabled(bool enabled) { collectionEnabled_ = enabled; }
    bool collectionEnabled() const { return collectionEnabled_; }
    /// Records one consent update, entries in the order given (trace `consent`, service "firebase").
    void SetConsent(const ConsentUpdate& update);
    const std::vector<ConsentUpdate>& consentUpdates() const { return consents_; }
    /// Logs an event (trace `firebase` with `name` and `params`, values keeping their types).
    void LogEvent(const std::string& name, const engine::Json& params = engine::Json::object());
    void SetUserProperty(const std::string& name, const std::string& value);
    AnalyticsChannel& channel() { return channel_; }

private:
    OutsideServices& hub_;
    AnalyticsChannel channel_;
    bool collectionEnabled_ = false;
    std::vector<ConsentUpdate> consents_;
};

/// One partner-data-sharing record for Adjust.
struct AdjustThirdPartySharing {
    struct GranularOption {
        std::string partner, key, value;
        bool operator==(const GranularOption&) const = default;
    };
    /// Unset leaves the overall sharing state as it is.
    std::optional<bool> isEnabled;
    std::vector<GranularOption> granularOptions;
    void AddGranularOption(std::string partner, std::string key, std::string value) {
        granularOptions.push_back({std::move(partner), std::move(key), std::move(value)});
    }
};

/// One ad-revenue record for Adjust.
struct AdjustAdRevenue {
    std::string source;  ///< "admob_sdk", "applovin_max_sdk"
    double revenue = 0;
    std::string currency = "USD";
    std::string adRevenueNetwork;  ///< empty when not given
    std::string adRevenueUnit;     ///< empty when not given
};

class Adjust {
public:
    explicit Adjust(OutsideServices& hub);
    /// Records the sharing settings (trace `consent`, service "adjust").
    void TrackThirdPartySharing(const AdjustThirdPartySharing& sharing);
    const std::vector<AdjustThirdPartySharing>& sharingRecords() const { return sharing_; }
    /// Trace `revenue` with service "adjust".
    void TrackAdRevenue(const AdjustAdRevenue& revenue);
    AnalyticsChannel& channel() { return channel_; }

private:
    OutsideServices& hub_;
    AnalyticsChannel channel_;
    std::vector<AdjustThirdPartySharing> sharing_;
};

/// AppMetrica's ad-revenue ad types.
enum class MetricaAdType { Native, Banner, Rewarded, Interstitial, Mrec, Other };
QM_ENUM_NAMES(MetricaAdType, "NATIVE", "BANNER", "REWARDED", "INTERSTITIAL", "MREC", "OTHER")

struct MetricaAdRevenue {
    double adRevenue = 0;
    std::string currency = "USD";
    MetricaAdType adType = MetricaAdType::Other;
    std::string adNetwork;
    std::string adUnitId;
};

class AppMetrica {
public:
    explicit AppMetrica(OutsideServices& hub);
    /// An event with a JSON text value (trace `metrica` with `type` = the name and `value`).
    void ReportEvent(const std::string& name, const std::string& jsonValue);
    /// Trace `revenue` with service "appmetrica".
    void ReportAdRevenue(const MetricaAdRevenue& revenue);
    AnalyticsChannel& channel() { return channel_; }

private:
    OutsideServices& hub_;
    AnalyticsChannel channel_;
};

class OutsideServices : public engine::Subsystem {
public:
    explicit OutsideServices(engine::Engine& engine, ServiceScenario scenario = {});
    ~OutsideServices() override;

    FirebaseApp& firebaseApp() { return firebaseApp_; }
    RemoteConfig& remoteConfig() { return remoteConfig_; }
    FirebaseAnalytics& firebaseAnalytics() { return analytics_; }
    Adjust& adjust() { return adjust_; }
    AppMetrica& appMetrica() { return appMetrica_; }

    ServiceScenario& scenario() { return scenario_; }
    engine::Engine& engine() { return engine_; }
    /// Whether the network is reachable now (DeviceServices' flag when it exists).
    bool InternetReachable() const;
    /// Real seconds since start-up.
    double Now() const;
    /// Wall-clock unix seconds of the simulated device now.
    std::int64_t UnixNow() const;

    /// Runs `fn` on the main thread at the start of the first frame at least `delay` real
    /// seconds from now. Completions due in the same frame run in the order they were posted.
    void Post(double delay, std::function<void()> fn);

    void BeginFrame() override;

private:
    engine::Engine& engine_;
    ServiceScenario scenario_;
    FirebaseApp firebaseApp_;
    RemoteConfig remoteConfig_;
    FirebaseAnalytics analytics_;
    Adjust adjust_;
    AppMetrica appMetrica_;
    DueQueue pending_;
};

/// The engine's outside services, or null when the host added none.
OutsideServices* Find(const engine::Engine* engine);

}  // namespace services
