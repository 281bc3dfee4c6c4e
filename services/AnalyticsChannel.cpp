#include "services/AnalyticsChannel.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/storage/Storage.h"

namespace services {

AnalyticsChannel::AnalyticsChannel(engine::Engine& engine, std::string service, std::function<bool()> online)
    : engine_(engine), service_(std::move(service)), online_(std::move(online)) {
    FindDirectory();
}

// The engine's subsystems may already be gone when a channel is destroyed, so the directory is
// looked up while the engine runs and kept.
void AnalyticsChannel::FindDirectory() {
    if (!directory_.empty()) return;
    if (auto* storage = engine_.Get<engine::Storage>()) directory_ = storage->files().Root() / "analytics";
}

AnalyticsChannel::~AnalyticsChannel() {
    closing_ = true;
    while (!queue_.empty()) {
        engine::Json r = std::move(queue_.front());
        queue_.pop_front();
        r["queued"] = true;
        Write(std::move(r));
    }
}

void AnalyticsChannel::Accept(std::string_view kind, engine::Json fields) {
    FindDirectory();
    engine::Json record = engine::Json::object();
    record["t"] = std::round(engine_.time().realtimeSinceStartup * 1000.0) / 1000.0;
    record["kind"] = std::string(kind);
    for (auto& [k, v] : fields.items()) record[k] = v;
    engine_.trace().Write(kind, std::move(fields));
    if (Online() && queue_.empty()) Write(std::move(record));
    else queue_.push_back(std::move(record));
}

void AnalyticsChannel::Poll() {
    if (queue_.empty() || !Online()) return;
    while (!queue_.empty()) {
        Write(std::move(queue_.front()));
        queue_.pop_front();
    }
}

void AnalyticsChannel::Write(engine::Json record) {
    if (!log_) {
        if (directory_.empty()) return;  // engines without storage (tools, some tests) keep only the trace
        log_ = std::make_unique<EventLog>(directory_, service_);
    }
    std::string error;
    if (log_->Append(record, &error)) {
        ++logged_;
    } else if (!warned_) {
        // Once per service: a full disk must not flood the log with the same line.
        warned_ = true;
        failure_ = error;
        if (!closing_) engine::Log::Warning("Analytics event log unavailable: " + error);
    }
}

}  // namespace services
