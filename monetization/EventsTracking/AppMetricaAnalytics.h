#pragma once
// AppMetrica game-data events: a path of elements reported as nested JSON text, for example
// {"Level3":{"Wave1":"Begin"}}. Written to the trace as `metrica` records.
#include <string>
#include <vector>

#include "engine/core/Reflection.h"

namespace QuillmoorMonetization::EventsTracking {

enum class AnalyticsType { Extras, GameData };
QM_ENUM_NAMES(AnalyticsType, "Extras", "GameData")

class AppMetricaAnalytics {
public:
    /// Nothing for an empty path. Elements are written as they are (not escaped).
    static void ReportMetricaEvent(AnalyticsType type, const std::vector<std::string>& data);
    /// The JSON text of a path (exposed for tests).
    static std::string BuildPath(const std::vector<std::string>& data);
};

}  // namespace QuillmoorMonetization::EventsTracking
