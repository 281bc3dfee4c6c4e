#pragma once
// The game's GameAnalytics design events, sent through the design-analytics service.
#include <string>

#include "engine/core/Trace.h"

namespace game::Analytics {

/// Sends the design event `name` (a colon-separated path such as "MainMenu:Play:Level1:Begin").
void Design(const std::string& name);
void Design(const std::string& name, const engine::Json& fields);

}  // namespace game::Analytics
