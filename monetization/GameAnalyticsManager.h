#pragma once
// Starts GameAnalytics when the events tracker asks: on iOS after the app-tracking prompt has
// answered (any of its four outcomes starts it), elsewhere at once. The first manager becomes
// the instance and survives scene loads; a later one destroys itself.
#include "engine/core/Engine.h"

class GameAnalyticsManager : public engine::Component {
public:
    static GameAnalyticsManager* Instance() { return _instance; }

    void InitializeGameAnalytics();

    // Answers of the tracking-authorization prompt.
    void GameAnalyticsATTListenerNotDetermined() { Initialize(); }
    void GameAnalyticsATTListenerRestricted() { Initialize(); }
    void GameAnalyticsATTListenerDenied() { Initialize(); }
    void GameAnalyticsATTListenerAuthorized() { Initialize(); }

    void Awake() override;
    void OnDestroy() override;

private:
    void Initialize();
    static GameAnalyticsManager* _instance;
};

namespace QuillmoorMonetization {
void RegisterGameAnalyticsManagerTypes();
}
