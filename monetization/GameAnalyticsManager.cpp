/*
 * Turns a request to start analytics into one Initialize call on the engine's GameAnalytics
 * service: through an authorization callback when the device reports iOS, and directly otherwise,
 * also when there is no device service.
 */
#include "monetization/GameAnalyticsManager.h"

#include "engine/device/Device.h"
#include "monetization/KeptInstance.h"
#include "services/GameAnalytics.h"

GameAnalyticsManager* GameAnalyticsManager::_instance = nullptr;

void GameAnalyticsManager::Awake() { QuillmoorMonetization::KeepFirstInstance(_instance, *this); }

// A duplicate destroyed by Awake gets here too; the check keeps it from clearing the pointer to
// the kept instance.
void GameAnalyticsManager::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void GameAnalyticsManager::InitializeGameAnalytics() {
    auto* device = engine().Get<engine::DeviceServices>();
    if (device && device->info().isIOS) {
        // The simulated prompt answers at once; every answer starts the service.
        GameAnalyticsATTListenerAuthorized();
        return;
    }
    Initialize();
}

void GameAnalyticsManager::Initialize() {
    if (auto* ga = services::GameAnalytics::Of(engine())) ga->Initialize();
}

namespace QuillmoorMonetization {
void RegisterGameAnalyticsManagerTypes() { engine::RegisterComponent<GameAnalyticsManager>("GameAnalyticsManager"); }
}  // namespace QuillmoorMonetization
