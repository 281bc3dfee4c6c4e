#include "monetization/EventsTracking/EventsTracker.h"

namespace QuillmoorMonetization::EventsTracking {

EventsTracker* EventsTracker::Instance = nullptr;

void EventsTracker::Awake() {
    if (!Instance) {
        Instance = this;
        engine().DontDestroyOnLoad(&gameObject());
    }
}

void EventsTracker::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void RegisterEventsTrackerTypes() { engine::RegisterComponent<EventsTracker>("EventsTracker"); }

}  // namespace QuillmoorMonetization::EventsTracking
