#include "game/level/Analytics.h"

#include "engine/core/Engine.h"
#include "services/GameAnalytics.h"

namespace game::Analytics {

void Design(engine::Engine& e, const std::string& name) { Design(e, name, nullptr); }

void Design(engine::Engine& e, const std::string& name, const engine::Json& fields) {
    if (auto* service = services::GameAnalytics::Of(e)) {
        service->NewDesignEvent(name, fields);
        return;
    }
    // Without the service (engines made in tests and tools) the event still reaches the trace.
    engine::Json record = {{"name", name}};
    if (!fields.is_null()) record["fields"] = fields;
    e.trace().Write("design", std::move(record));
}

}  // namespace game::Analytics
