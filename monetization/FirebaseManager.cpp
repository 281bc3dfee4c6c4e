#include "monetization/FirebaseManager.h"


namespace QuillmoorMonetization::AdsManagement {

bool FirebaseManager::hasInitialized = false;
services::FirebaseApp* FirebaseManager::app = nullptr;
FirebaseManager::InitFirebaseEvent FirebaseManager::FirebaseEvent;
bool FirebaseManager::starting_ = false;

void FirebaseManager::Initialize(engine::Engine& engine) { InitFirebase(engine); }

void FirebaseManager::InitFirebase(engine::Engine& engine) {
    if (hasInitialized || starting_) return;
    auto* hub = services::Find(&engine);
    if (!hub) return;  // no Firebase in this build: stays not ready
    starting_ = true;
    hub->firebaseApp().CheckAndFixDependenciesAsync([hub](services::DependencyStatus status) {
        // The answer comes from the hub it was asked of, which lives as long as its engine.
        starting_ = false;
        if (status != services::DependencyStatus::Available) return;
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
