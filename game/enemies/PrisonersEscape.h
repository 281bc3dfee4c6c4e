#pragma once
// What frees a hostage: the scene binding that calls Prisoners::MakeAnEscape.
//
// A hostage is freed once every one of its captors is dead (an enemy flagged dead, a boss in its
// `Dead` state, or an object already gone); `delay` seconds later (game time) it makes its
// escape. A captor that is no enemy stands for the enemies under it, so a wave root is dead when
// all of its enemies are. Captors not listed are the enemies standing beside the hostage under
// the same parent: in a level that is the wave holding it, so clearing the wave frees it. A
// captor merely inactive (its wave has not begun) is not dead. A hostage with no captors at all
// is never freed.
//
// The escape point is the hostage's own `escapePoint` when the scene sets one, else the last of
// `pathPoints`, else a point `runAwayDistance` metres straight behind it (it faces its rescuer,
// so it runs away from the fight). The run itself is the navigation agent's, on the mesh.
#include <vector>

#include "engine/core/Engine.h"
#include "game/enemies/Prisoners.h"

namespace game {

class PrisonersEscape : public engine::Component {
public:
    /// The hostage freed; its own when not set.
    engine::Ref<Prisoners> prisoners;
    /// Who holds it; empty: the enemies under the hostage's parent when it starts.
    std::vector<engine::Ref<engine::GameObject>> captors;
    /// Where it runs; only the last point is its destination.
    std::vector<engine::Ref<engine::GameObject>> pathPoints;
    /// Seconds of game time between the last captor's death and the run.
    float delay = 0.5f;
    /// Metres straight back the hostage runs when no escape point is given.
    float runAwayDistance = 8;

    /// Every captor is dead (false without captors).
    bool CaptorsDead() const;
    /// The escape has been started.
    bool Freed() const { return freed_; }

    void Start() override;
    void Update() override;

private:
    engine::Task Escape();
    bool freed_ = false;
};

void Describe(engine::TypeBuilder<PrisonersEscape>& b);

}  // namespace game
