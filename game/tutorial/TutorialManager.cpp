/*
 * Runs the tutorial by checking its state on every frame. Start, or later StartTwo, turns the
 * stored progress into two step flags; Update picks the step from those flags, and the step's
 * method shows or hides each tutorial object to match what the player is doing. The moving hands
 * are separate coroutines that loop by themselves, so each step guards their start with a flag.
 * Finishing the first step stores its key, closes the tutorial root and then brings the normal
 * interface back.
 */
#include "game/tutorial/TutorialManager.h"

#include "engine/core/Coroutine.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "game/aiming/CrosshairController.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterMotor.h"
#include "kit/Ports.h"
#include "kit/ThirdPersonInput.h"

namespace game {

namespace SK = StoredKeys;
using level::SetText;
using level::Show;

TutorialManager* TutorialManager::Instance = nullptr;

namespace {
constexpr double kHandFrameSeconds = 0.025;  // real time
constexpr double kHandPauseSeconds = 1.0;    // game time

// With secondCanvasToo false the second canvas is left as it is, not hidden; the sniper part opens
// that way. Nothing happens while there is no GameManager.
void ShowInterface(bool secondCanvasToo) {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    if (secondCanvasToo) Show(gm->secondCanvas, true);
    Show(gm->uiElements, true);
    Show(gm->CF2, true);
}
}  // namespace

void TutorialManager::Awake() { engine().Provide<TutorialPort>(this); }

// Only the value 1 means done; whatever else is stored makes Start and StartTwo choose the first
// step.
int TutorialManager::StoredFirstStep() { return SK::Get(engine(), SK::tutorialFirstStep); }
int TutorialManager::StoredLevels() { return SK::Get(engine(), SK::UnlockedLevels); }

// The unfinished first step wins over the level: with UnlockedLevels at 7 but the first step's key
// not 1, the first step is shown. The sniper part needs both conditions, and any other state
// closes the tutorial.
void TutorialManager::Start() {
    if (StoredFirstStep() != 1) {
        tutorialFirstStep = true;
    } else if (StoredLevels() == 7) {
        tutorialSecondStep = true;
        Show(sniperTutorial, true);
        ShowInterface(false);
    } else {
        tutorialFirstStep = tutorialSecondStep = false;
        Close();
    }
}

// Makes the same choice as Start, but writes both flags in every branch because an earlier run may
// have set them. Update tests tutorialFirstStep first, so one left true would keep the sniper part
// from showing.
void TutorialManager::StartTwo() {
    if (StoredFirstStep() != 1) {
        tutorialFirstStep = true;
        tutorialSecondStep = false;
    } else if (StoredLevels() == 7) {
        tutorialFirstStep = false;
        tutorialSecondStep = true;
        Show(sniperTutorial, true);
        ShowInterface(false);
        SniperHandAnimation();
    } else {
        tutorialFirstStep = tutorialSecondStep = false;
        Close();
    }
}

void TutorialManager::Close() {
    Show(sniperTutorial, false);
    // The root first: its own controls withdraw their layout when it goes, and the overlay's
    // must be the one left standing.
    gameObject().SetActive(false);
    // Passing true brings the second canvas back too, which opening the sniper part does not do.
    ShowInterface(true);
}

void TutorialManager::Update() {
    // The flag and the stored key share a name but have different senses: the flag says the second
    // step is on, the key that it is done. The key is read again on each frame and is not written
    // in this class, so once it becomes 1 the next Update falls through to HideAll, even with the
    // flag still set.
    if (tutorialFirstStep) FirstStep();
    else if (tutorialSecondStep && SK::Get(engine(), SK::tutorialSecondStep) != 1) SecondStep();
    else HideAll();
}

// The whole layout is set again on each frame from the current aim, so a player who stops aiming
// goes back to the first instruction without any extra state.
void TutorialManager::FirstStep() {
    Show(fireBtn, true);
    Show(instructionsParent, true);
    CrosshairController* crosshair = CrosshairController::Instance;
    kit::CharacterMotor* motor = crosshair ? crosshair->target.get() : nullptr;
    // Without a crosshair or its target, motor is null and this counts as not aiming, so the
    // press-the-button instruction stays up.
    const bool aiming = motor && motor->IsAiming;
    if (!aiming) {
        SetText(instructions, "PRESS THE BUTTON TO AIM");
        PlaceHand(aimButtonSpot);
        Show(hand, true);
        // HandAnimation starts an endless loop, so without this flag each frame spent not aiming
        // would add another coroutine writing to the same image.
        if (!onlyOnceOne) {
            onlyOnceOne = true;
            HandAnimation();
        }
        Show(aimTrackpad, false);
        Show(aimRef, false);
        Show(aimHand, false);
    } else {
        SetText(instructions, "SWIPE TO AIM");
        Show(hand, false);
        Show(aimHand, true);
        Show(aimRef, true);
        Show(aimTrackpad, true);
        // An enemy under the aim overrides part of what was just set: the aim hand and its
        // reference are hidden again in the same frame, and the pointing hand returns at the
        // shooting spot.
        if (kit::ReadAim(engine()).isGotEnemy) {
            SetText(instructions, "RELEASE TO SHOOT");
            PlaceHand(fireButtonSpot);
            Show(hand, true);
            Show(aimHand, false);
            Show(aimRef, false);
            Show(aimTrackpad, true);
        }
    }
    // The crosshair's shooting flag is raised only by a shot that left with an enemy under it.
    if (crosshair && crosshair->isShooting) {
        // From here on StoredFirstStep gives 1, so the next Start goes on to the level check
        // instead of repeating this step.
        SK::Set(engine(), SK::tutorialFirstStep, 1);
        tutorialFirstStep = false;
        if (GameManager* gm = GameManager::Instance)
            if (GameObject* player = gm->Player.get())
                if (auto* input = player->GetComponentInChildren<kit::ThirdPersonInput>()) input->ResetPlayerToCover();
        // The same order as in Close, root first and interface second, and for the same reason.
        gameObject().SetActive(false);
        ShowInterface(true);
    }
}

void TutorialManager::SecondStep() {
    Show(fireBtn, false);
    Show(instructionsParent, false);
    Show(sniperTutorial, true);
    Show(hand, false);
    if (!onlyOnceTwo) {
        onlyOnceTwo = true;
        // Logged once per showing, not every frame the step is on screen.
        engine::Log::Info("Entering the first step.");
        engine::Log::Info("Entering the second step.");
        // Under the same guard as the log lines, since this loop never ends by itself either.
        SniperHandAnimation();
    }
    Show(instructionsSniper, true);
    Show(aimTrackpad, false);
    Show(aimRef, false);
    Show(aimHand, false);
}

void TutorialManager::HideAll() {
    Show(fireBtn, false);
    Show(instructionsParent, false);
    Show(sniperTutorial, false);
    Show(instructionsSniper, false);
    Show(hand, false);
    Show(aimTrackpad, false);
    Show(aimRef, false);
    Show(aimHand, false);
    Show(sniperScreenDark, false);
}

// The anchors are copied along with the offset because anchoredPosition is measured from them; the
// offset alone would land elsewhere when the two rects are anchored differently. Size is not
// touched. If either object or its rect is missing, the hand stays where it was.
void TutorialManager::PlaceHand(const Ref<GameObject>& spot) {
    GameObject* h = hand.get();
    GameObject* s = spot.get();
    if (!h || !s) return;
    auto* from = s->GetComponent<engine::UIRect>();
    auto* to = h->GetComponent<engine::UIRect>();
    if (!from || !to) return;
    to->anchorMin = from->anchorMin;
    to->anchorMax = from->anchorMax;
    to->anchoredPosition = from->anchoredPosition;
}

void TutorialManager::HandAnimation() { StartCoroutine(AnimateHand(hand)); }

void TutorialManager::SniperHandAnimation() { StartCoroutine(AnimateHand(sniperHand)); }

// The target is taken by value, so the coroutine keeps its own Ref across the waits.
engine::Task TutorialManager::AnimateHand(Ref<GameObject> target) {
    // Without frames the loop below would have nothing to show and would only wait forever.
    if (handAnimation.empty()) co_return;
    for (;;) {
        // The iteration stays open across the waits, so handAnimation must not be resized or
        // reassigned while a hand is running.
        for (const std::string& frame : handAnimation) {
            co_await engine::WaitForSecondsRealtime(kHandFrameSeconds);
            // The hand may be gone after the wait (scene change): re-check it.
            if (GameObject* h = target.get())
                if (auto* image = h->GetComponent<engine::Image>()) image->sprite = frame;
        }
        // With 10 frames, one round is 0.25 s of real time plus this 1 s of game time. While game
        // time stands still, the hand rests on its last frame.
        co_await engine::WaitForSeconds(kHandPauseSeconds);
    }
}

// The quoted names are independent of the C++ identifiers, so renaming a member does not rename
// its binding.
void Describe(engine::TypeBuilder<TutorialManager>& b) {
    b.Field("handAnimation", &TutorialManager::handAnimation);
    b.Field("instructions", &TutorialManager::instructions);
    b.Field("instructionsSniper", &TutorialManager::instructionsSniper);
    b.Field("aimTrackpad", &TutorialManager::aimTrackpad);
    b.Field("hand", &TutorialManager::hand);
    b.Field("aimHand", &TutorialManager::aimHand);
    b.Field("sniperHand", &TutorialManager::sniperHand);
    b.Field("aimRef", &TutorialManager::aimRef);
    b.Field("sniperTutorial", &TutorialManager::sniperTutorial);
    b.Field("instructionsParent", &TutorialManager::instructionsParent);
    b.Field("fireBtn", &TutorialManager::fireBtn);
    b.Field("sniperScreenDark", &TutorialManager::sniperScreenDark);
    b.Field("aimButtonSpot", &TutorialManager::aimButtonSpot);
    b.Field("fireButtonSpot", &TutorialManager::fireButtonSpot);
    b.Field("tutorialFirstStep", &TutorialManager::tutorialFirstStep);
    b.Field("tutorialSecondStep", &TutorialManager::tutorialSecondStep);
    b.Field("onlyOnceOne", &TutorialManager::onlyOnceOne);
    b.Field("onlyOnceTwo", &TutorialManager::onlyOnceTwo);
    b.Op("StartTwo", &TutorialManager::StartTwo);
    b.Op("HandAnimation", &TutorialManager::HandAnimation);
    b.Op("SniperHandAnimation", &TutorialManager::SniperHandAnimation);
}

void RegisterTutorialTypes() { engine::RegisterComponent<TutorialManager>("TutorialManager"); }

}  // namespace game
