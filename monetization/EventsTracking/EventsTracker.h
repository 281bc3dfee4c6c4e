#pragma once
// The library's analytics facade. This build carries the shared enumerations and the live
// instance; the typed events arrive with the events-tracking work.
#include "engine/core/Engine.h"

namespace QuillmoorMonetization::EventsTracking {

/// Placement of an ad request, attached to ad analytics.
enum class AdCallLocation {
    None,
    Auto,
    Banner,
    LoadingScreen,
    AppUnpause,
    Home,
    Retry,
    LevelComplete,
    PowerUpPurchase,
    WaveComplete,
    Settings,
    ClaimSniper,
    MoreKeys,
};
QM_ENUM_NAMES(AdCallLocation, "None", "Auto", "Banner", "LoadingScreen", "AppUnpause", "Home", "Retry",
              "LevelComplete", "PowerUpPurchase", "WaveComplete", "Settings", "ClaimSniper", "MoreKeys")

class EventsTracker : public engine::Component {
public:
    /// The live tracker (the first one created); null when none exists.
    static EventsTracker* Instance;

    void Awake() override;
    void OnDestroy() override;
};

void RegisterEventsTrackerTypes();

}  // namespace QuillmoorMonetization::EventsTracking
