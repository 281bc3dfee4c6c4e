/*
 * Turns a list of names into nested JSON text and hands it to the AppMetrica service found for an
 * engine, with the enum's name as the event name.
 */
#include "monetization/EventsTracking/AppMetricaAnalytics.h"

#include "engine/core/Engine.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "services/OutsideServices.h"

namespace QuillmoorMonetization::EventsTracking {

namespace {
// A JSON string literal: the element in quotes, escaped where JSON needs it.
std::string Quoted(const std::string& element) {
    // The replace handler substitutes invalid UTF-8, where the default would throw.
    return engine::Json(element).dump(-1, ' ', false, engine::Json::error_handler_t::replace);
}
}  // namespace

std::string AppMetricaAnalytics::BuildPath(const std::vector<std::string>& data) {
    std::string text;
    // Writing i + 1 < size avoids the wrap-around that size() - 1 would give on an empty list.
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        text.push_back('{');
        text.append(Quoted(data[i]));
        text.push_back(':');
    }
    if (!data.empty()) text.append(Quoted(data.back()));
    // One brace closes each opened level: three elements open two objects, so two are appended.
    text.append(data.empty() ? 0 : data.size() - 1, '}');
    return text;
}

void AppMetricaAnalytics::ReportMetricaEvent(AnalyticsType type, const std::vector<std::string>& data) {
    if (auto* tracker = EventsTracker::Instance) ReportMetricaEvent(tracker->engine(), type, data);
}

void AppMetricaAnalytics::ReportMetricaEvent(engine::Engine& engine, AnalyticsType type,
                                             const std::vector<std::string>& data) {
    if (data.empty()) return;
    if (auto* hub = services::Find(&engine)) hub->appMetrica().ReportEvent(std::string(engine::EnumName(type)), BuildPath(data));
}

}  // namespace QuillmoorMonetization::EventsTracking
