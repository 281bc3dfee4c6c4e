#pragma once
// The in-level tutorial. Its first step, in the first level played, walks the player through
// aiming and shooting with a pointing hand and an instruction line that follows what the player
// does; its second step, when the stored "UnlockedLevels" is 7, points at the sniper rifle until
// it has been fired once. Each step is stored as done ("tutorialFirstStep", and the gun's
// "tutorialSecondStep"), so it shows until it has been done once.
//
// Lives on the tutorial root (GameManager.tutorialObj), which GameManager shows instead of the
// touch overlay CF2 while the first step runs; the root carries the step's own controls. Provides
// the level's TutorialPort from Awake, so the level can start the second part at index 8.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/level/LevelPorts.h"

namespace game {

using engine::GameObject;
using engine::Ref;

class TutorialManager : public engine::Component, public TutorialPort {
public:
    /// Declared for scene bindings; the game never assigns it.
    static TutorialManager* Instance;

    /// Sprite names of the pointing hand's frames (both hands use them).
    std::vector<std::string> handAnimation;
    Ref<engine::Text> instructions;
    Ref<engine::Text> instructionsSniper;
    Ref<GameObject> aimTrackpad, hand, aimHand, sniperHand, aimRef;
    Ref<GameObject> sniperTutorial;
    Ref<GameObject> instructionsParent;
    Ref<GameObject> fireBtn;
    Ref<GameObject> sniperScreenDark;
    /// Optional: where `hand` points while the player is to press the aim button, and while the
    /// player is to shoot (canvas units of the hand's rect); unset leaves the hand where it is.
    Ref<GameObject> aimButtonSpot, fireButtonSpot;
    bool tutorialFirstStep = false;
    bool tutorialSecondStep = false;
    bool onlyOnceOne = false;
    bool onlyOnceTwo = false;

    // ---- operations ----
    /// Re-evaluates the steps when the level moves on to index 8 in the same scene.
    void StartTwo();
    void HandAnimation();
    void SniperHandAnimation();
    void StartTutorialTwo() override { StartTwo(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void FirstStep();
    void SecondStep();
    void HideAll();
    /// Both flags off, the normal interface back, the root deactivated.
    void Close();
    /// The endless hand animation on `target`'s image: the frames one every 0.025 s of real
    /// time, then a 1 s pause of game time.
    engine::Task AnimateHand(Ref<GameObject> target);
    void PlaceHand(const Ref<GameObject>& spot);
    int StoredFirstStep();
    int StoredLevels();
};

void Describe(engine::TypeBuilder<TutorialManager>& b);

/// Registers the tutorial's component types.
void RegisterTutorialTypes();

}  // namespace game
