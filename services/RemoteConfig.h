#pragma once
// The remote-configuration service as a local simulation: fetch (with a cache expiration),
// activate, fetch info and status, in-app defaults and typed values. Values are held as text,
// the way such a service sends them; the typed reads parse the text and answer nothing when it
// is not of that kind, so a caller can tell a wrong value from a missing one.
//
// All completions arrive on the main thread, at the start of a later frame (OutsideServices).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Reflection.h"

namespace services {

class OutsideServices;
class HttpGet;

/// How an asynchronous call ended. Running never reaches a completion; it is what a caller
/// sees of a task that has not finished.
enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };
QM_ENUM_NAMES(TaskStatus, "Running", "RanToCompletion", "Faulted", "Canceled")
inline bool IsCompleted(TaskStatus s) { return s != TaskStatus::Running; }

enum class LastFetchStatus { Success, Failure, Pending };
QM_ENUM_NAMES(LastFetchStatus, "Success", "Failure", "Pending")
enum class FetchFailureReason { Invalid, Throttled, Error };
QM_ENUM_NAMES(FetchFailureReason, "Invalid", "Throttled", "Error")
/// Where a value came from: nowhere (empty text, false, 0), the server, or the in-app defaults.
enum class ValueSource { StaticValue, RemoteValue, DefaultValue };
QM_ENUM_NAMES(ValueSource, "StaticValue", "RemoteValue", "DefaultValue")

struct ConfigInfo {
    /// Unix seconds of the last successful fetch; 0 before one.
    std::int64_t fetchTime = 0;
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
};

/// "yyyy-mm-dd hh:mm:ss" (UTC) of unix seconds.
std::string FormatUtc(std::int64_t unixSeconds);

class ConfigValue {
public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}

    const std::string& StringValue() const { return text_; }
    /// "true/1/yes/y/on/t" and "false/0/no/n/off/f" (any case); nothing for other text.
    std::optional<bool> BooleanValue() const;
    /// The text as a number (it may be "nan" or "inf": range checks are the caller's); nothing
    /// when the text is not a number.
    std::optional<double> DoubleValue() const;
    std::optional<std::int64_t> LongValue() const;
    ValueSource source() const { return source_; }

private:
    std::string text_;
    ValueSource source_ = ValueSource::StaticValue;
};

using DefaultValue = std::variant<bool, std::int64_t, double, std::string>;
/// The text a default is held as ("true", "7.9", ...).
std::string DefaultText(const DefaultValue& value);
/// The text a server value (JSON) is held as: strings as they are, anything else as JSON text.
std::string ServerText(const engine::Json& value);

class RemoteConfig {
public:
    explicit RemoteConfig(OutsideServices& hub);
    ~RemoteConfig();

    /// Asks for the server's values unless a successful fetch is younger than
    /// `cacheExpirationSeconds` (0: always ask). `done` gets RanToCompletion on success and
    /// Faulted on failure (no network, server error); Info() tells which. A fetch the scenario
    /// says never answers never calls `done`.
    void FetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done);
    /// Makes the last fetched values the active ones. `done(true)` when values changed.
    void ActivateAsync(std::function<void(bool)> done);
    /// Replaces the in-app defaults (used for keys the active values lack).
    void SetDefaultsAsync(const std::map<std::string, DefaultValue>& defaults, std::function<void(TaskStatus)> done);

    ConfigInfo Info() const { return info_; }
    /// The active value, else the in-app default, else a static (empty) value.
    ConfigValue GetValue(const std::string& key) const;
    /// Keys with an active or default value, sorted.
    std::vector<std::string> Keys() const;

    /// Called by the hub at the start of every frame: advances an HTTP fetch in flight.
    void Poll();

private:
    void Finish(bool success, std::map<std::string, std::string> values);

    OutsideServices& hub_;
    ConfigInfo info_;
    bool hasFetched_ = false;
    double lastSuccessAt_ = 0;  // real seconds
    std::map<std::string, std::string> fetched_, active_, defaults_;
    std::vector<std::function<void(TaskStatus)>> waiting_;  // completions of the fetch in flight
    bool fetchInFlight_ = false;
    std::unique_ptr<HttpGet> http_;
    double httpDeadline_ = 0;
};

}  // namespace services
