/*
 * Switches the player character between player input and the kit's AI, and handles its arrival at
 * a cover. StartVisiting drives it: each physics step passes the flag to the switch, and the step
 * that turns it on also hands the current wave's path to the waypoint follower. When the follower
 * reports the end of the path, the arrival coroutine clears the flag, so the next step gives
 * control back to the player. It then shows the controls, or waits for another camera to finish
 * first, and takes cover.
 */
#include "game/level/PathHolder.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "kit/CharacterMotor.h"
#include "kit/ThirdPersonCamera.h"

namespace game {

using level::Show;

void PathHolder::Awake() {
    thirdPersonInput = GetComponent<kit::ThirdPersonInput>();
    aiWaypoints = GetComponent<kit::AIWaypoints>();
    aiMovement = GetComponent<kit::AIMovement>();
    fighterBrain = GetComponent<kit::FighterBrain>();
    aiAim = GetComponent<kit::AIAim>();
    actor = GetComponent<kit::Actor>();
    // The event can also fire while this component is inactive or disabled, and no arrival is
    // started then. The listener's number is kept for OnDestroy.
    if (auto* w = aiWaypoints.get())
        pathEndListener_ = w->onPathEnd.Add([this] {
            if (isActiveAndEnabled()) StartCoroutine(Arrival());
        });
}

void PathHolder::OnDestroy() {
    // The listener captures this object, so it must be gone before the object is.
    if (auto* w = aiWaypoints.get()) w->onPathEnd.Remove(pathEndListener_);
}

void PathHolder::Start() { StartMoving(StartVisiting); }

void PathHolder::FixedUpdate() { StartMoving(StartVisiting); }

// Safe to repeat with the same value, as FixedUpdate does: the enabled states are simply set
// again.
void PathHolder::StartMoving(bool isMoving) {
    // True only when a walk starts. Without this test the path would be handed over again on every
    // physics step of the walk.
    const bool begins = isMoving && (!movingKnown_ || !moving_);
    moving_ = isMoving;
    movingKnown_ = true;
    if (auto* c = thirdPersonInput.get()) c->SetEnabled(!isMoving);
    if (auto* c = aiAim.get()) c->SetEnabled(isMoving);
    if (auto* c = fighterBrain.get()) c->SetEnabled(isMoving);
    if (auto* c = aiMovement.get()) c->SetEnabled(isMoving);
    if (auto* c = aiWaypoints.get()) c->SetEnabled(isMoving);
    if (begins) HandPathToFollower();
}

// The walk of the current wave: its path points, then its cover.
void PathHolder::HandPathToFollower() {
    auto* follower = aiWaypoints.get();
    if (!follower) return;
    std::vector<engine::Vec3> points;
    EnemyManager* em = EnemyManager::Instance;
    const Wave* wave = nullptr;
    // The negative case is tested before the cast, since a negative number turned into an unsigned
    // index would become huge.
    if (em && em->levelNumber >= 0 && em->levelNumber < static_cast<int>(em->Level.size())) {
        auto& level = em->Level[static_cast<std::size_t>(em->levelNumber)];
        if (em->waveNumber >= 0 && em->waveNumber < static_cast<int>(level.Waves.size()))
            wave = &level.Waves[static_cast<std::size_t>(em->waveNumber)];
    }
    if (wave) {
        // Empty references are skipped, so a gap in the list shortens the path and doesn't stop
        // it.
        for (auto& p : wave->pathPoints)
            if (p) points.push_back(p->transform().position());
        // The scene load refuses a wave without its cover.
        QM_ASSERT(wave->coverPoint, "a wave's coverPoint is required");
        points.push_back(wave->coverPoint->transform().position());
    }
    // A wave always adds at least its cover, so the follower's own waypoints are used only when
    // there is no current wave.
    if (points.empty()) {
        for (auto& w : follower->waypoints)
            if (w) points.push_back(w->transform().position());
    }
    follower->SetPath(std::move(points));
}

namespace {

// False when there is no active camera or no gameplay camera, so a wait on this can't hang on a
// missing one.
bool AnotherCameraHasTheView(engine::Engine& e) {
    const engine::Camera* view = engine::FindActiveCamera(e);
    const auto* gameplay = e.FindObjectOfType<kit::ThirdPersonCamera>(true);
    return view && gameplay && view != gameplay->camera();
}

// A bullet camera riding a shot or a kill camera circling a body hid the controls and has the
// view. (The boss introduction keeps them hidden by itself, every frame it runs.)
bool CameraHoldsControls(engine::Engine& e) {
    // Both conditions are needed: the controls were hidden for a camera, and that camera still has
    // the view.
    const GameManager* gm = GameManager::Instance;
    return gm && gm->controlsHiddenForCamera() && AnotherCameraHasTheView(e);
}

}  // namespace

void PathHolder::ShowControls() {
    if (EnemyManager* em = EnemyManager::Instance) Show(em->cf2Canvas, true);
    if (GameManager* gm = GameManager::Instance) Show(gm->secondCanvas, true);
}

engine::Task PathHolder::ShowControlsAfterCamera() {
    // Remembers which arrival started this wait. If the count has moved on when the camera is
    // done, a later arrival decides about the controls.
    const int arrival = arrivals_;
    co_await engine::WaitUntil([this] { return !AnotherCameraHasTheView(engine()); });
    // Not when the next walk has begun or the level has ended meanwhile.
    if (arrival != arrivals_ || StartVisiting) co_return;
    if (EnemyManager* em = EnemyManager::Instance) {
        const engine::GameObject* fail = em->levelFail.get();
        const engine::GameObject* complete = em->levelComplete.get();
        // With a fail or complete screen showing, the controls stay hidden.
        if ((fail && fail->activeSelf()) || (complete && complete->activeSelf())) co_return;
    }
    ShowControls();
}

engine::Task PathHolder::Arrival() {
    // Cleared before the first wait, so the next FixedUpdate already stops the AI and enables
    // player input while the arrival goes on.
    StartVisiting = false;
    ++arrivals_;
    engine::Log::Info("Player reached the cover");
    co_await engine::WaitForSeconds(0.25);
    co_await engine::WaitForSeconds(0.05);
    // A killing shot fired in these 0.3 s may have handed the view to a camera that hid the
    // controls: they stay hidden until that camera is done.
    if (CameraHoldsControls(engine())) StartCoroutine(ShowControlsAfterCamera());
    else ShowControls();
    if (auto* motor = GetComponent<kit::CharacterMotor>()) motor->TakeCover();
    if (EnemyManager* em = EnemyManager::Instance) {
        if (em->levelNumber >= 0 && em->levelNumber < static_cast<int>(em->Level.size())) {
            // Looked up after the waits, so it uses the level and wave that are current by then.
            auto& level = em->Level[static_cast<std::size_t>(em->levelNumber)];
            if (em->waveNumber >= 0 && em->waveNumber < static_cast<int>(level.Waves.size()))
                Show(level.Waves[static_cast<std::size_t>(em->waveNumber)].objsToDisable, false);
        }
    }
    co_await engine::WaitForSeconds(1);
}

// Only the first entry of pathPositions is used. An empty list, an empty first entry or a missing
// movement component makes the call do nothing.
void PathHolder::CustomPath() {
    if (pathPositions.empty() || !pathPositions[0] || !aiMovement) return;
    StartCoroutine(CustomPathSequence());
}

engine::Task PathHolder::CustomPathSequence() {
    engine::Vec3 target = pathPositions[0]->transform().position();
    if (auto* m = aiMovement.get()) m->MoveTo(target);
    // The target is captured by value, so the walk ends at the place read at the start even if the
    // target object moves. Within 0.05 units counts as reached.
    co_await engine::WaitUntil([this, target] { return glm::length(transform().position() - target) <= 0.05f; });
    StartMoving(false);
}

void Describe(engine::TypeBuilder<PathHolder>& b) {
    b.Field("StartVisiting", &PathHolder::StartVisiting);
    b.Field("pathPositions", &PathHolder::pathPositions);
    b.Op("StartMoving", &PathHolder::StartMoving);
    b.Op("CustomPath", &PathHolder::CustomPath);
}

}  // namespace game
