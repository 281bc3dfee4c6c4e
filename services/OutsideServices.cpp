/*
 * Simulates the outside services for one engine and reads the scenario that sets their behaviour.
 * Analytics calls become JSON records that go straight to each service's own channel. Delayed
 * answers go through the hub's Post into one queue, from which BeginFrame runs the due work after
 * polling the remote config and the channels. The services hold a reference to the hub and ask it
 * for the engine, scenario or reachability, so the hub has to stay in place while they live.
 */
#include "services/OutsideServices.h"

#include <algorithm>
#include <cmath>

#include "engine/device/Device.h"
#include "services/Http.h"

namespace services {

// Checking stops at the first bad value and the half-filled scenario is discarded. Keys left out
// keep the struct's defaults.
std::optional<ServiceScenario> ServiceScenario::FromJson(const engine::Json& remote, const engine::Json& device,
                                                         std::string* error) {
    auto fail = [&](const std::string& where, const std::string& what) -> std::optional<ServiceScenario> {
        if (error) *error = where + ": " + what;
        return std::nullopt;
    };
    ServiceScenario s;
    // Read before the null test on remote, so the device flag counts even when no remote object is
    // given. A device that is not an object is ignored.
    if (device.is_object() && device.contains("internet")) {
        if (!device["internet"].is_boolean()) return fail("device.internet", "expected a boolean");
        s.internet = device["internet"].get<bool>();
    }
    if (remote.is_null()) return s;
    if (!remote.is_object()) return fail("remote", "expected an object");
    for (auto& [key, value] : remote.items()) {
        if (key == "fetch") {
            // A value that is not a string ends in the same error as an unknown word.
            std::string f = value.is_string() ? value.get<std::string>() : "";
            if (f == "success") s.fetch = FetchBehaviour::Success;
            else if (f == "fail") s.fetch = FetchBehaviour::Fail;
            else if (f == "never") s.fetch = FetchBehaviour::Never;
            else return fail("remote.fetch", "expected \"success\", \"fail\" or \"never\", found " + value.dump());
        } else if (key == "ready_after") {
            // The type test comes first because get<double> throws on a value that is not a
            // number.
            if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
                return fail("remote.ready_after", "expected a non-negative number of seconds, found " + value.dump());
            s.readyAfter = value.get<double>();
        } else if (key == "values") {
            if (!value.is_object()) return fail("remote.values", "expected an object, found " + value.dump());
            s.values = value;
        } else if (key == "url") {
            std::string urlError;
            if (!value.is_string()) return fail("remote.url", "expected a string");
            if (!HttpUrl::Parse(value.get<std::string>(), &urlError)) return fail("remote.url", urlError);
            s.url = value.get<std::string>();
        } else {
            return fail("remote." + key, "unknown key");
        }
    }
    return s;
}

void FirebaseApp::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    // The answer and the delay are fixed at the call; changing the scenario afterwards does not
    // alter a check already under way.
    bool available = hub_.scenario().dependenciesAvailable;
    hub_.Post(hub_.scenario().readyAfter, [done = std::move(done), available] {
        if (done) done(available ? DependencyStatus::Available : DependencyStatus::UnavailableOther);
    });
}

FirebaseAnalytics::FirebaseAnalytics(OutsideServices& hub)
    : hub_(hub), channel_(hub.engine(), "firebase", [&hub] { return hub.InternetReachable(); }) {}

void FirebaseAnalytics::SetConsent(const ConsentUpdate& update) {
    consents_.push_back(update);
    // Starts as an array so that an empty update is logged as [] and not null. Each entry becomes
    // a two-element array such as ["ad_storage", "granted"].
    engine::Json entries = engine::Json::array();
    for (auto& [type, status] : update)
        entries.push_back({std::string(engine::EnumName(type)), std::string(engine::EnumName(status))});
    channel_.Accept("consent", {{"service", "firebase"}, {"entries", entries}});
}

void FirebaseAnalytics::LogEvent(const std::string& name, const engine::Json& params) {
    channel_.Accept("firebase", {{"name", name}, {"params", params}});
    if (name == "ad_impression" || name == "paid_ad_impression") {
        // An ad impression makes a second record. Here the parameters lie flat beside service and
        // event, while the firebase record nests them under params.
        engine::Json report = {{"service", "firebase"}, {"event", name}};
        for (auto& [k, v] : params.items()) report[k] = v;
        channel_.Accept("revenue", std::move(report));
    }
}

void FirebaseAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    channel_.Accept("user_property", {{"service", "firebase"}, {"key", name}, {"value", value}});
}

Adjust::Adjust(OutsideServices& hub)
    : hub_(hub), channel_(hub.engine(), "adjust", [&hub] { return hub.InternetReachable(); }) {}

void Adjust::TrackAdRevenue(const AdjustAdRevenue& r) {
    engine::Json report = {{"service", "adjust"}, {"source", r.source}, {"revenue", r.revenue}, {"currency", r.currency}};
    // Network and unit are left out when empty; the AppMetrica record carries both in every case.
    if (!r.adRevenueNetwork.empty()) report["network"] = r.adRevenueNetwork;
    if (!r.adRevenueUnit.empty()) report["unit"] = r.adRevenueUnit;
    channel_.Accept("revenue", std::move(report));
}

AppMetrica::AppMetrica(OutsideServices& hub)
    : hub_(hub), channel_(hub.engine(), "appmetrica", [&hub] { return hub.InternetReachable(); }) {}

void AppMetrica::ReportEvent(const std::string& name, const std::string& jsonValue) {
    channel_.Accept("metrica", {{"type", name}, {"value", jsonValue}});
}

void AppMetrica::ReportAdRevenue(const MetricaAdRevenue& r) {
    channel_.Accept("revenue", {{"service", "appmetrica"},
                                {"revenue", r.adRevenue},
                                {"currency", r.currency},
                                {"adType", std::string(engine::EnumName(r.adType))},
                                {"network", r.adNetwork},
                                {"unit", r.adUnitId}});
}

void Adjust::TrackThirdPartySharing(const AdjustThirdPartySharing& sharing) {
    sharing_.push_back(sharing);
    engine::Json options = engine::Json::array();
    for (auto& o : sharing.granularOptions) options.push_back({o.partner, o.key, o.value});
    // Three states are logged: true, false, or null when the caller left the overall state unset.
    engine::Json enabled = sharing.isEnabled ? engine::Json(*sharing.isEnabled) : engine::Json(nullptr);
    channel_.Accept("consent", {{"service", "adjust"}, {"enabled", enabled}, {"options", options}});
}

// engine_ and scenario_ are declared before the services, whose constructors already call engine()
// on this half-built hub. pending_ is declared last and so destroyed first: callbacks still
// waiting are dropped, not run.
OutsideServices::OutsideServices(engine::Engine& engine, ServiceScenario scenario)
    : engine_(engine),
      scenario_(std::move(scenario)),
      firebaseApp_(*this),
      remoteConfig_(*this),
      analytics_(*this),
      adjust_(*this),
      appMetrica_(*this) {}

OutsideServices::~OutsideServices() = default;

bool OutsideServices::InternetReachable() const {
    if (auto* device = engine_.Get<engine::DeviceServices>()) return device->info().internetReachable;
    return scenario_.internet;
}

double OutsideServices::Now() const { return engine_.time().realtimeSinceStartup; }

std::int64_t OutsideServices::UnixNow() const {
    // Rounds down to whole seconds: with the default start, 12.7 seconds after start-up gives
    // 1735689612.
    return scenario_.startUnixTime + static_cast<std::int64_t>(std::floor(Now()));
}

void OutsideServices::Post(double delay, std::function<void()> fn) {
    // A negative delay counts as zero. Even then fn does not run inside Post but in a later
    // RunDue.
    pending_.Post(Now() + std::max(0.0, delay), std::move(fn));
}

// Channels are polled before due completions run, so once the network is back, records queued
// offline are written ahead of those the completions add.
void OutsideServices::BeginFrame() {
    remoteConfig_.Poll();
    analytics_.channel().Poll();
    adjust_.channel().Poll();
    appMetrica_.channel().Poll();
    // Completions may post more work; those wait for a later frame unless already due.
    pending_.RunDue(Now());
}

// A null engine is accepted and gives null.
OutsideServices* Find(const engine::Engine* engine) { return engine ? engine->Get<OutsideServices>() : nullptr; }

}  // namespace services
