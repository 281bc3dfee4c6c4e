#pragma once
// The design-event analytics service, local stand-in: every design event becomes a `design`
// trace record (`name`, optional `fields`). Any layer above services/ sends through it, so
// the day events also go to a durable log or a real endpoint only this file changes.
#include <string>

#include "engine/core/Engine.h"

namespace services {

class GameAnalytics : public engine::Subsystem {
public:
    explicit GameAnalytics(engine::Engine& engine) : engine_(engine) {}

    /// A design event: a colon-separated path such as "MainMenu:Play:Level1:Begin".
    void NewDesignEvent(const std::string& name, const engine::Json& fields = nullptr);
    int eventsSent() const { return sent_; }

    /// The engine's service, or null when the host did not add one.
    static GameAnalytics* Of(engine::Engine& engine) { return engine.Get<GameAnalytics>(); }

private:
    engine::Engine& engine_;
    int sent_ = 0;
};

}  // namespace services
