/*
 * Plays a hostage's idle variant and, once told to escape, its run and removal. Start launches the
 * idle coroutine by itself, while MakeAnEscape waits for an outside call and sets off the removal
 * timer.
 */
#include "game/enemies/Prisoners.h"

#include "engine/core/Coroutine.h"
#include "engine/core/Reflection.h"

namespace game {

namespace {
constexpr float kLongestDelay = 3;
constexpr int kVariants = 8;
constexpr double kEscapeSeconds = 4;
}  // namespace

void Prisoners::Awake() {
    agent = GetComponent<engine::NavMeshAgent>();
    prisonerAnimator = GetComponent<engine::Animator>();
}

void Prisoners::Start() { StartCoroutine(StartAnimations()); }

engine::Task Prisoners::StartAnimations() {
    if (auto* an = prisonerAnimator.get()) an->SetEnabled(true);
    co_await engine::WaitForSeconds(engine().random().Range(0.0f, kLongestDelay));
    // The integer upper bound is exclusive, hence the + 1: Range(1, 9) yields 1 to 8.
    celebration = static_cast<float>(engine().random().Range(1, kVariants + 1));
    if (auto* an = prisonerAnimator.get()) an->SetFloat("Celebration", celebration);
}

void Prisoners::MakeAnEscape() {
    // Without a usable agent or an escape point no destination is set, yet the running animation
    // and the timer below still start, so the hostage is removed all the same.
    if (auto* a = agent.get(); a && a->isActiveAndEnabled())
        if (auto* point = escapePoint.get()) a->SetDestination(point->transform().position());
    if (auto* an = prisonerAnimator.get()) an->SetBool("Running", true);
    StartCoroutine(CheckEscape());
}

engine::Task Prisoners::CheckEscape() {
    co_await engine::WaitForSeconds(kEscapeSeconds);
    engine().Destroy(&gameObject());
}

void Describe(engine::TypeBuilder<Prisoners>& b) {
    b.Field("prisonerAnimator", &Prisoners::prisonerAnimator);
    b.Field("celebration", &Prisoners::celebration);
    b.Field("escapePoint", &Prisoners::escapePoint);
    b.Field("agent", &Prisoners::agent);
    b.Op("MakeAnEscape", &Prisoners::MakeAnEscape);
}

}  // namespace game
