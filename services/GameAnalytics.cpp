#include "services/GameAnalytics.h"

namespace services {

void GameAnalytics::NewDesignEvent(const std::string& name, const engine::Json& fields) {
    ++sent_;
    engine::Json record = {{"name", name}};
    if (!fields.is_null()) record["fields"] = fields;
    engine_.trace().Write("design", std::move(record));
}

}  // namespace services
