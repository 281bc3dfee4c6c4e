#pragma once
// Starts Firebase once per process: checks its dependencies, and when they are available keeps
// the app, turns analytics collection on and raises FirebaseEvent. Any other answer leaves
// Firebase not ready for the rest of the process.
#include "monetization/Event.h"
#include "services/OutsideServices.h"

namespace engine {
class Engine;
}

namespace QuillmoorMonetization::AdsManagement {

class FirebaseManager {
public:
    using InitFirebaseEvent = Event<>;

    /// Firebase is ready. Goes true once and never back.
    static bool hasInitialized;
    /// The default app, once ready.
    static services::FirebaseApp* app;
    /// Raised once, when Firebase becomes ready (the remote configuration listens).
    static InitFirebaseEvent FirebaseEvent;

    /// Same as InitFirebase.
    static void Initialize(engine::Engine& engine);
    /// Asks `engine`'s outside services for the dependency check; a second call while one is
    /// pending or after success does nothing. Without outside services, stays not ready.
    static void InitFirebase(engine::Engine& engine);

    /// Back to the state of a fresh process (tests, tools).
    static void ResetState();

private:
    static bool starting_;
};

}  // namespace QuillmoorMonetization::AdsManagement
