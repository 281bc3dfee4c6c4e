/*
 * Turns design, resource and user-property calls into JSON records and hands each to the channel,
 * which traces and logs it. sent_ counts design and resource events as they are handed over,
 * whether the log line is written at once or queued; the custom id is not counted.
 */
#include "services/GameAnalytics.h"

#include "engine/device/Device.h"

namespace services {

namespace {
bool Reachable(engine::Engine& e) {
    // Without DeviceServices the network counts as reachable, so records are not held back.
    auto* device = e.Get<engine::DeviceServices>();
    return !device || device->info().internetReachable;
}
}  // namespace

GameAnalytics::GameAnalytics(engine::Engine& engine)
    : engine_(engine), channel_(engine, "gameanalytics", [&engine] { return Reachable(engine); }) {}

void GameAnalytics::Initialize() { initialized_ = true; }

void GameAnalytics::NewDesignEvent(const std::string& name, const engine::Json& fields) {
    ++sent_;
    engine::Json record = {{"name", name}};
    // A null argument leaves the key out; an empty object is still recorded.
    if (!fields.is_null()) record["fields"] = fields;
    channel_.Accept("design", std::move(record));
}

void GameAnalytics::NewResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                                     const std::string& itemType, const std::string& itemId) {
    ++sent_;
    channel_.Accept("resource", {{"flow", std::string(engine::EnumName(flow))},
                                 {"currency", currency},
                                 {"amount", static_cast<double>(amount)},
                                 {"itemType", itemType},
                                 {"itemId", itemId}});
}

void GameAnalytics::SetCustomId(const std::string& id) {
    channel_.Accept("user_property", {{"service", "gameanalytics"}, {"key", "custom_id"}, {"value", id}});
}

}  // namespace services
