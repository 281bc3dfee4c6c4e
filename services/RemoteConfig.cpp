/*
 * Holds configuration as text in three maps: values last fetched, values made active, and in-app
 * defaults. A fetch ends in Finish whether it is answered by the cache, by the scenario's own
 * values or over HTTP; Finish records the outcome and calls the waiting callbacks. Fetched values
 * stay out of sight until ActivateAsync copies them into the active map, which GetValue searches
 * before the defaults. An HTTP fetch moves forward only while Poll keeps being called. The posted
 * lambdas hold a bare this, so the object must still exist when they run.
 */
#include "services/RemoteConfig.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "services/Http.h"
#include "services/OutsideServices.h"

namespace services {

namespace {

// Only ASCII letters change, whatever the locale, and inner spaces stay: " Yes\n" becomes "yes".
// Text made only of whitespace gives an empty string, because the first search then finds nothing.
std::string LowerTrimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    std::string out = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Writes the fewest digits that read back as the same double: 7.9 gives "7.9", where
// std::to_string would give "7.900000".
std::string ShortestDouble(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(v);
}

}  // namespace

std::string FormatUtc(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

std::optional<bool> ConfigValue::BooleanValue() const {
    if (source_ == ValueSource::StaticValue) return false;
    std::string t = LowerTrimmed(text_);
    if (t == "true" || t == "1" || t == "yes" || t == "y" || t == "on" || t == "t") return true;
    if (t == "false" || t == "0" || t == "no" || t == "n" || t == "off" || t == "f") return false;
    return std::nullopt;
}

// The whole trimmed text must be a number, so "7.9s" gives nothing, and so does "1e999", which
// doesn't fit a double. from_chars takes '.' as the decimal point in every locale but rejects a
// leading '+', so that sign is stepped over first.
std::optional<double> ConfigValue::DoubleValue() const {
    if (source_ == ValueSource::StaticValue) return 0.0;
    std::string t = LowerTrimmed(text_);
    if (t.empty()) return std::nullopt;
    const char* begin = t.data();
    if (*begin == '+') ++begin;
    double v = 0;
    auto [end, ec] = std::from_chars(begin, t.data() + t.size(), v);
    if (end != t.data() + t.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// Whole decimal integers only: parsing "7.0" stops at the point and gives nothing, as does
// 9223372036854775808, one past the largest int64.
std::optional<std::int64_t> ConfigValue::LongValue() const {
    if (source_ == ValueSource::StaticValue) return 0;
    std::string t = LowerTrimmed(text_);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string DefaultText(const DefaultValue& value) {
    struct Visitor {
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return ShortestDouble(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, value);
}

std::string ServerText(const engine::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return ShortestDouble(value.get<double>());
    return value.dump();
}

RemoteConfig::RemoteConfig(OutsideServices& hub) : hub_(hub) {}
// Defined here because the header only forward-declares HttpGet, and destroying the unique_ptr
// needs the complete type.
RemoteConfig::~RemoteConfig() = default;

void RemoteConfig::FetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done) {
    // Callers share one fetch: a call made while another is in flight only queues its callback,
    // and its own cache age isn't looked at.
    waiting_.push_back(std::move(done));
    if (fetchInFlight_) return;
    fetchInFlight_ = true;
    const ServiceScenario& sc = hub_.scenario();
    // A young enough successful fetch answers from the cache without asking the server.
    if (hasFetched_ && cacheExpirationSeconds > 0 && hub_.Now() - lastSuccessAt_ < cacheExpirationSeconds) {
        // Posted and not called directly, so a cached answer also arrives after FetchAsync has
        // returned, like the others.
        hub_.Post(0, [this] { Finish(true, fetched_); });
        return;
    }
    if (sc.fetch == FetchBehaviour::Never) return;  // the request hangs: nothing ever answers
    if (!hub_.InternetReachable() || sc.fetch == FetchBehaviour::Fail) {
        hub_.Post(sc.fetchSeconds, [this] { Finish(false, {}); });
        return;
    }
    if (!sc.url.empty()) {
        std::string error;
        // Bounded in real seconds by the client itself, whatever the game clock does.
        http_ = HttpGet::Start(sc.url, &error, sc.httpTimeoutSeconds);
        if (!http_) {
            engine::Log::Warning("Remote config fetch failed: " + error);
            hub_.Post(0, [this] { Finish(false, {}); });
            return;
        }
        // A second limit in the hub's time; Poll gives up once Now() reaches it, even if the
        // client still reports Pending.
        httpDeadline_ = hub_.Now() + sc.httpTimeoutSeconds;
        return;  // Poll finishes it
    }
    std::map<std::string, std::string> values;
    for (auto& [key, value] : sc.values.items()) values[key] = ServerText(value);
    // The values were turned into text when the fetch began, so this answer doesn't depend on the
    // scenario later. The lambda is mutable so that it can move its captured map out.
    hub_.Post(sc.fetchSeconds, [this, values = std::move(values)]() mutable { Finish(true, std::move(values)); });
}

void RemoteConfig::Poll() {
    if (!http_) return;
    auto state = http_->Poll();
    if (state == HttpGet::State::Pending) {
        if (hub_.Now() < httpDeadline_) return;
        engine::Log::Warning("Remote config fetch failed: " + hub_.scenario().url + ": no answer within " +
                             ShortestDouble(hub_.scenario().httpTimeoutSeconds) + " s");
        // Dropped before Finish, because a callback may start a new fetch that stores its request
        // in http_; a reset afterwards would destroy that one.
        http_.reset();
        Finish(false, {});
        return;
    }
    // Taking ownership empties http_ before any callback runs, while the local pointer keeps the
    // response alive for the reference below.
    std::unique_ptr<HttpGet> done = std::move(http_);
    if (state == HttpGet::State::Failed) {
        engine::Log::Warning("Remote config fetch failed: " + done->error());
        Finish(false, {});
        return;
    }
    const HttpResponse& r = done->response();
    const std::string& url = hub_.scenario().url;
    if (r.status != 200) {
        engine::Log::Warning("Remote config fetch failed: " + url + ": HTTP status " + std::to_string(r.status));
        Finish(false, {});
        return;
    }
    std::string parseError;
    auto parsed = engine::ParseJson(r.body, url, &parseError);
    if (!parsed || !parsed->is_object()) {
        engine::Log::Warning("Remote config fetch failed: " +
                             (parsed ? url + ": the body is not a JSON object of values" : parseError));
        Finish(false, {});
        return;
    }
    std::map<std::string, std::string> values;
    for (auto& [key, value] : parsed->items()) values[key] = ServerText(value);
    Finish(true, std::move(values));
}

// The flag is cleared and the callbacks are moved out before any of them runs, so a callback may
// call FetchAsync again and start a fresh fetch with its own queue. A failure leaves the earlier
// fetched values and fetchTime as they were.
void RemoteConfig::Finish(bool success, std::map<std::string, std::string> values) {
    fetchInFlight_ = false;
    if (success) {
        fetched_ = std::move(values);
        hasFetched_ = true;
        lastSuccessAt_ = hub_.Now();
        info_.fetchTime = hub_.UnixNow();
        info_.lastFetchStatus = LastFetchStatus::Success;
    } else {
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = FetchFailureReason::Error;
    }
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        if (done) done(success ? TaskStatus::RanToCompletion : TaskStatus::Faulted);
}

void RemoteConfig::ActivateAsync(std::function<void(bool)> done) {
    // The comparison happens when the posted lambda runs, so a fetch that finishes before then is
    // included. Before any successful fetch the active values stay and done gets false.
    hub_.Post(0, [this, done = std::move(done)] {
        bool changed = hasFetched_ && fetched_ != active_;
        if (hasFetched_) active_ = fetched_;
        if (done) done(changed);
    });
}

void RemoteConfig::SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults,
                                    std::function<void(TaskStatus)> done) {
    std::map<std::string, std::string> texts;
    // Converted before posting, so the caller's map needn't outlive this call. The new set
    // replaces the old one whole: keys it lacks lose their default.
    for (auto& [key, value] : defaults) texts[key] = DefaultText(value);
    hub_.Post(0, [this, texts = std::move(texts), done = std::move(done)]() mutable {
        defaults_ = std::move(texts);
        if (done) done(TaskStatus::RanToCompletion);
    });
}

ConfigValue RemoteConfig::GetValue(const std::string& key) const {
    // Presence decides, not content: an active key with empty text still hides its default.
    if (auto it = active_.find(key); it != active_.end()) return {it->second, ValueSource::RemoteValue};
    if (auto it = defaults_.find(key); it != defaults_.end()) return {it->second, ValueSource::DefaultValue};
    return {};
}

std::vector<std::string> RemoteConfig::Keys() const {
    // The map serves as a sorted set, so a key that is both active and a default is listed once.
    std::map<std::string, bool> all;
    for (auto& [k, v] : active_) all[k] = true;
    for (auto& [k, v] : defaults_) all[k] = true;
    std::vector<std::string> out;
    for (auto& [k, v] : all) out.push_back(k);
    return out;
}

}  // namespace services
