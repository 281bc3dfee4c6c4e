#pragma once
// The feedback slot the player's gun calls once per shot that consumes a bullet. The kit knows
// nothing of the game's crosshair or saved progress, so the game fills the slot when its types
// are registered; an empty slot makes the call a no-op.
#include <functional>

#include "engine/core/Engine.h"

namespace kit {

struct ShotInfo {
    /// The gun's object (its engine is the one the shot happened in).
    engine::GameObject* gun = nullptr;
    /// The shot came from a sniper rifle.
    bool sniper = false;
};

struct ShotFeedback {
    using Handler = std::function<void(const ShotInfo&)>;
    /// Replaces the handler (an empty one clears it).
    static void Set(Handler handler) { Slot() = std::move(handler); }
    /// Called by the gun after a shot.
    static void Notify(const ShotInfo& shot) {
        if (auto& h = Slot()) h(shot);
    }

private:
    static Handler& Slot() {
        static Handler handler;
        return handler;
    }
};

}  // namespace kit
