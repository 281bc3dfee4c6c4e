#include "monetization/GameAnalyticsManager.h"

#include "engine/device/Device.h"
#include "services/GameAnalytics.h"

GameAnalyticsManager* GameAnalyticsManager::_instance = nullptr;

void GameAnalyticsManager::Awake() {
    if (_instance && _instance != this) {
        engine().Destroy(&gameObject());
        return;
    }
    _instance = this;
    if (transform().parent()) transform().SetParent(nullptr);
    engine().DontDestroyOnLoad(&gameObject());
}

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
