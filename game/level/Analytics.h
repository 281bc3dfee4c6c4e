#pragma once
// The game's GameAnalytics design events. Each goes to the trace as a `design` record.
#include <string>

#include "engine/core/Trace.h"

namespace game::Analytics {

/// Sends the design event `name` (a colon-separated path such as "MainMenu:Play:Level1:Begin").
void Design(const std::string& name);
void Design(const std::string& name, const engine::Json& fields);

}  // namespace game::Analytics
