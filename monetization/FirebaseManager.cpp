#include "monetization/FirebaseManager.h"

#include "engine/core/Engine.h"

namespace QuillmoorMonetization::AdsManagement {

bool FirebaseManager::hasInitialized = false;
services::FirebaseApp* FirebaseManager::app = nullptr;
FirebaseManager::InitFirebaseEvent FirebaseManager::FirebaseEvent;
bool FirebaseManager::starting_ = false;

void FirebaseManager::Initialize() { InitFirebase(); }

void FirebaseManager::InitFirebase() {
    if (hasInitialized || starting_) return;
    auto* hub = services::Find(engine::Engine::Current());
    if (!hub) return;  // no Firebase in this build: stays not ready
    starting_ = true;
    hub->firebaseApp().CheckAndFixDependenciesAsync([](services::DependencyStatus status) {
        starting_ = false;
        if (status != services::DependencyStatus::Available) return;
        auto* hub = services::Find(engine::Engine::Current());
        if (!hub) return;
        app = &hub->firebaseApp();
        hasInitialized = true;
        hub->firebaseAnalytics().SetAnalyticsCollectionEnabled(true);
        if (FirebaseEvent.size() > 0) FirebaseEvent.Raise();
    });
}

void FirebaseManager::ResetState() {
    hasInitialized = false;
    app = nullptr;
    starting_ = false;
    FirebaseEvent.Clear();
}

}  // namespace QuillmoorMonetization::AdsManagement
