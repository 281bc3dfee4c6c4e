#include "monetization/EventsTracking/AppMetricaAnalytics.h"

#include "engine/core/Engine.h"

namespace QuillmoorMonetization::EventsTracking {

std::string AppMetricaAnalytics::BuildPath(const std::vector<std::string>& data) {
    std::string text;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) text += "{\"" + data[i] + "\":";
    if (!data.empty()) text += "\"" + data.back() + "\"";
    for (std::size_t i = 0; i + 1 < data.size(); ++i) text += "}";
    return text;
}

void AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType type, const std::vector<std::string>& data) {
    if (data.empty()) return;
    if (auto* e = engine::Engine::Current())
        e->trace().Write("metrica", {{"type", std::string(engine::EnumName(type))}, {"value", BuildPath(data)}});
}

}  // namespace QuillmoorMonetization::EventsTracking
