#pragma once
// The design-event analytics service, local simulation: initialise, design events (by identifier,
// optionally with custom fields), resource events and the custom user identifier. Every record
// is traced (`design`, `resource`, `user_property` with service "gameanalytics") and appended to
// the service's event log (AnalyticsChannel). The game's own design events go through here too;
// they are accepted before initialisation as the game sends them from its first frame.
#include <string>

#include "engine/core/Engine.h"
#include "services/AnalyticsChannel.h"

namespace services {

/// Currency entering (Source) or leaving (Sink) the player's balance.
enum class ResourceFlow { Source, Sink };
QM_ENUM_NAMES(ResourceFlow, "Source", "Sink")

class GameAnalytics : public engine::Subsystem {
public:
    explicit GameAnalytics(engine::Engine& engine);

    /// Starts the service; a second call does nothing.
    void Initialize();
    bool isInitialized() const { return initialized_; }

    /// A design event: a colon-separated path such as "MainMenu:Play:Level1:Begin".
    void NewDesignEvent(const std::string& name, const engine::Json& fields = nullptr);
    void NewResourceEvent(ResourceFlow flow, const std::string& currency, float amount, const std::string& itemType,
                          const std::string& itemId);
    /// The service's one per-user value (the library passes a property name through it).
    void SetCustomId(const std::string& id);
    int eventsSent() const { return sent_; }

    AnalyticsChannel& channel() { return channel_; }
    void BeginFrame() override { channel_.Poll(); }

    /// The engine's service, or null when the host did not add one.
    static GameAnalytics* Of(engine::Engine& engine) { return engine.Get<GameAnalytics>(); }

private:
    engine::Engine& engine_;
    AnalyticsChannel channel_;
    bool initialized_ = false;
    int sent_ = 0;
};

}  // namespace services
