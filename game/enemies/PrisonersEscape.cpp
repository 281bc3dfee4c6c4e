/*
 * Watches a hostage's captors every frame and starts its escape once when none is left alive.
 * Start settles who the captors are, Update tests them, and the Escape coroutine waits, picks a
 * destination and hands over to Prisoners.
 */
#include "game/enemies/PrisonersEscape.h"

#include "engine/core/Coroutine.h"
#include "engine/core/Reflection.h"
#include "game/enemies/BaseCustomAI.h"
#include "game/enemies/BossAI.h"

namespace game {

namespace {

bool IsEnemy(const engine::GameObject& go) {
    return go.GetComponent<BaseCustomAI>() != nullptr || go.GetComponent<BossAI>() != nullptr;
}

bool IsDead(const engine::GameObject& go) {
    if (auto* enemy = go.GetComponent<BaseCustomAI>()) return enemy->isDead;
    // An object without enemies or children passes the empty loop and counts as dead, so props
    // under a wave root do not hold the hostage back; one living enemy at any depth does.
    if (auto* boss = go.GetComponent<BossAI>()) return boss->State() == BossAI::AIState::Dead;
    // Not an enemy: it stands for the enemies under it (a wave root).
    for (const engine::Transform* child : go.transform().children())
        if (!IsDead(child->gameObject())) return false;
    return true;
}

}  // namespace

void PrisonersEscape::Start() {
    if (!prisoners) prisoners = GetComponent<Prisoners>();
    // Only direct children of the parent are taken, and only at this moment: an enemy added later
    // is not a captor.
    if (captors.empty())
        if (engine::Transform* parent = transform().parent())
            for (engine::Transform* child : parent->children())
                if (&child->gameObject() != &gameObject() && IsEnemy(child->gameObject()))
                    captors.emplace_back(&child->gameObject());
}

bool PrisonersEscape::CaptorsDead() const {
    if (captors.empty()) return false;
    // A ref whose object is gone is skipped, which counts it as dead.
    for (const auto& c : captors)
        if (const engine::GameObject* go = c.get(); go && !IsDead(*go)) return false;
    return true;
}

void PrisonersEscape::Update() {
    if (freed_ || !CaptorsDead()) return;
    // Captors stay dead on later frames, so without this flag each frame would start another
    // escape.
    freed_ = true;
    StartCoroutine(Escape());
}

engine::Task PrisonersEscape::Escape() {
    co_await engine::WaitForSeconds(delay);
    // Read after the wait, because the hostage may have gone in the meantime.
    Prisoners* hostage = prisoners.get();
    if (!hostage) co_return;
    if (!hostage->escapePoint) {
        if (!pathPoints.empty() && pathPoints.back()) {
            hostage->escapePoint = pathPoints.back();
        } else {
            engine::Transform& t = hostage->transform();
            engine::GameObject* point = engine().CreateObject(gameObject().name + "Exit");
            // A hostage at (0, 0, 0) facing +z with a distance of 8 gets its point at (0, 0, -8).
            point->transform().SetPosition(t.position() - t.forward() * runAwayDistance);
            hostage->escapePoint = point;
            // It outlasts the hostage, which is gone 4 s into its run.
            engine().Destroy(point, 5.0f);
        }
    }
    hostage->MakeAnEscape();
}

void Describe(engine::TypeBuilder<PrisonersEscape>& b) {
    b.Field("prisoners", &PrisonersEscape::prisoners);
    b.Field("captors", &PrisonersEscape::captors);
    b.Field("pathPoints", &PrisonersEscape::pathPoints);
    b.Field("delay", &PrisonersEscape::delay);
    b.Field("runAwayDistance", &PrisonersEscape::runAwayDistance);
}

}  // namespace game
