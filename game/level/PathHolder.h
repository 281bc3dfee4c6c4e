#pragma once
// Hands the player character to the kit's AI while it walks from cover to cover between waves,
// and runs the arrival at the wave's cover.
#include <vector>

#include "engine/core/Engine.h"
#include "kit/AI.h"
#include "kit/Event.h"
#include "kit/ThirdPersonInput.h"

namespace game {

class PathHolder : public engine::Component {
public:
    /// The character is walking its path (set by the wave flow, cleared on arrival).
    bool StartVisiting = false;
    std::vector<engine::Ref<engine::GameObject>> pathPositions;

    engine::Ref<kit::ThirdPersonInput> thirdPersonInput;
    engine::Ref<kit::AIWaypoints> aiWaypoints;
    engine::Ref<kit::AIMovement> aiMovement;
    engine::Ref<kit::FighterBrain> fighterBrain;
    engine::Ref<kit::AIAim> aiAim;
    engine::Ref<kit::Actor> actor;

    /// Declared for listeners; not raised by the game.
    kit::Event<int> OnWaypointReached;

    /// Player input enabled = !isMoving; the AI pieces enabled = isMoving.
    void StartMoving(bool isMoving);
    /// Walks to the first path position, then hands control back.
    void CustomPath();
    /// Times the character arrived at a cover (for tests and tools).
    int arrivals() const { return arrivals_; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void HandPathToFollower();
    engine::Task Arrival();
    void ShowControls();
    engine::Task ShowControlsAfterCamera();
    engine::Task CustomPathSequence();
    bool moving_ = false;
    bool movingKnown_ = false;
    int pathEndListener_ = 0;
    int arrivals_ = 0;
};

void Describe(engine::TypeBuilder<PathHolder>& b);

}  // namespace game
