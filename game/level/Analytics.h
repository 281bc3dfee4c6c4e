#pragma once
// The game's GameAnalytics design events, sent through the design-analytics service.
#include <string>

#include "engine/core/Trace.h"

namespace engine {
class Engine;
}

namespace game::Analytics {

/// Sends the design event `name` (a colon-separated path such as "MainMenu:Play:Level1:Begin")
/// through `engine`'s design-analytics service; without one it is written to the trace.
void Design(engine::Engine& engine, const std::string& name);
void Design(engine::Engine& engine, const std::string& name, const engine::Json& fields);

}  // namespace game::Analytics
