#pragma once
// What the level flow needs of areas built on top of it (props, the tutorial), as ports those
// areas provide (see kit/Ports.h for the pattern). Absent: the level logs the step and goes on.
#include "engine/core/Engine.h"

namespace game {

/// Explosive props. Absent: a wave's barrel is not detonated (logged).
class PropPort {
public:
    virtual ~PropPort() = default;
    /// Detonates an explosive prop as its hit handling would.
    virtual void Detonate(engine::GameObject& prop) = 0;
};

/// The in-level tutorial. Absent: its second part does not start (logged).
class TutorialPort {
public:
    virtual ~TutorialPort() = default;
    /// Starts the tutorial's second part.
    virtual void StartTutorialTwo() = 0;
};

}  // namespace game
