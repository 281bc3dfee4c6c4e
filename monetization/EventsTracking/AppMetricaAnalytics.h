#pragma once
// AppMetrica game-data events: a path of elements reported as nested JSON text, for example
// {"Level3":{"Wave1":"Begin"}}, sent to the AppMetrica service (trace `metrica`).
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace engine {
class Engine;
}

namespace QuillmoorMonetization::EventsTracking {

enum class AnalyticsType { Extras, GameData };
QM_ENUM_NAMES(AnalyticsType, "Extras", "GameData")

class AppMetricaAnalytics {
public:
    /// Reports through the engine of the live events tracker; nothing without one, or for an
    /// empty path.
    static void ReportMetricaEvent(AnalyticsType type, const std::vector<std::string>& data);
    /// Reports to `engine`'s AppMetrica service; nothing for an empty path.
    static void ReportMetricaEvent(engine::Engine& engine, AnalyticsType type, const std::vector<std::string>& data);
    /// The JSON text of a path. Ordinary names appear as they are; a quote, backslash or control
    /// character inside an element is escaped, so the text stays valid JSON whatever the names.
    static std::string BuildPath(const std::vector<std::string>& data);
};

}  // namespace QuillmoorMonetization::EventsTracking
