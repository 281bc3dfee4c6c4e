#pragma once
// A hostage placed in a level. Its idle animation starts after a random delay of up to 3 s with
// one of eight variants, so a group never moves in step; a scene binding (freeing it) calls
// MakeAnEscape, and it runs for its escape point and is removed 4 s later, arrived or not.
// Game time throughout.
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/navigation/Navigation.h"

namespace game {

class Prisoners : public engine::Component {
public:
    /// Found when created; the scene keeps it disabled until the animation starts.
    engine::Ref<engine::Animator> prisonerAnimator;
    /// The variant chosen, a whole number 1..8 (0 until chosen).
    float celebration = 0;
    engine::Ref<engine::GameObject> escapePoint;
    /// Found when created; a hostage that must escape needs one.
    engine::Ref<engine::NavMeshAgent> agent;

    // ---- operations ----
    void MakeAnEscape();

    void Awake() override;
    void Start() override;

private:
    engine::Task StartAnimations();
    engine::Task CheckEscape();
};

void Describe(engine::TypeBuilder<Prisoners>& b);

}  // namespace game
