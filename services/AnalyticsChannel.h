#pragma once
// What every local analytics service does with a record it accepted: trace it at once (the
// trace is what the game did) and append it to the service's durable event log in the data
// directory. While the network is unreachable the log records wait in memory and are written,
// in order, on the first frame the network is back (Poll); whatever still waits when the service
// goes away is written then, marked "queued", so nothing accepted is lost.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Engine.h"
#include "services/EventLog.h"

namespace services {

class AnalyticsChannel {
public:
    /// `service` names the log file (analytics/<service>.jsonl). `online` answers whether the
    /// network is reachable now; empty means always.
    AnalyticsChannel(engine::Engine& engine, std::string service, std::function<bool()> online = {});
    ~AnalyticsChannel();
    AnalyticsChannel(const AnalyticsChannel&) = delete;
    AnalyticsChannel& operator=(const AnalyticsChannel&) = delete;

    /// Traces `kind` with `fields` and logs the same record (or queues it while offline).
    void Accept(std::string_view kind, engine::Json fields);
    /// Writes queued records once the network is reachable again.
    void Poll();

    std::size_t queued() const { return queue_.size(); }
    std::size_t logged() const { return logged_; }
    /// The log, once the engine has storage (null before the first record or without storage).
    const EventLog* log() const { return log_.get(); }
    const std::string& service() const { return service_; }
    /// Why the log could not be written (empty while it works).
    const std::string& failure() const { return failure_; }

private:
    void Write(engine::Json record);
    void FindDirectory();
    bool Online() const { return !online_ || online_(); }
    engine::Engine& engine_;
    std::string service_;
    std::function<bool()> online_;
    std::filesystem::path directory_;
    std::unique_ptr<EventLog> log_;
    std::deque<engine::Json> queue_;
    std::size_t logged_ = 0;
    bool warned_ = false;
    bool closing_ = false;
    std::string failure_;
};

}  // namespace services
