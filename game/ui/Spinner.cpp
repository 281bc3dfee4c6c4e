/*
 * Runs the needle from opening to payout. OnEnable takes the level's reward as the base and starts
 * a spin. SpinSequence then sweeps the needle in whole cycles, drawing a new weighted target
 * before each one, until ClaimReward has raised the stop flag. After that it glides to the target,
 * and ApplyResult credits the coins and frees the spinner for another spin. The bar's limits must
 * be known before a target is drawn, because positions and multipliers are both worked out from
 * them.
 */
#include "game/ui/Spinner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"

namespace game {

namespace {

// Critically damped approach of `target` (no speed limit), the usual closed-form step.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when the smooth time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((target - current > 0) == (output > target)) {
        output = target;
        // The output was just set to the target, so this leaves a velocity of 0; the floor on dt
        // avoids dividing by zero.
        velocity = (output - target) / std::max(dt, 1e-6f);
    }
    return output;
}

}  // namespace

// %g drops trailing zeros and keeps six significant digits; from a million up it switches to
// exponent form.
std::string MultiplierText(float m) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(m));
    return buffer;
}

void Spinner::ComputeLimits() {
    auto* bar = barTransform.get();
    if (!bar) return;
    leftLimit = bar->anchoredPosition.x - bar->sizeDelta.x * 0.5f;
    rightLimit = bar->anchoredPosition.x + bar->sizeDelta.x * 0.5f;
}

// With limits -350 and 350 and seven segments, x = 0 gives f = 0.5, then 3.5, so index 3. The
// right edge gives 7, which the clamp brings back to 6.
float Spinner::MultiplierAt(float x) const {
    if (multipliers.empty()) return 0;
    const int n = static_cast<int>(multipliers.size());
    float f = 0;
    if (rightLimit != leftLimit) f = std::clamp((x - leftLimit) / (rightLimit - leftLimit), 0.0f, 1.0f);
    int index = std::clamp(static_cast<int>(std::floor(f * static_cast<float>(n))), 0, n - 1);
    return multipliers[static_cast<std::size_t>(index)];
}

// With those limits and v = 0.6 the running total passes 0.6 at the third weight (0.3, 0.55, 0.7),
// so the result is -350 + 200 + 50 = -100, the centre of segment 2.
float Spinner::TargetFor(float v) const {
    float sum = 0;
    for (float w : kWeights) sum += w;
    const float n = static_cast<float>(std::max<std::size_t>(multipliers.size(), 1));
    const float w = (rightLimit - leftLimit) / n;
    float total = 0;
    for (std::size_t i = 0; i < std::size(kWeights) && i < multipliers.size(); ++i) {
        total += kWeights[i];
        if (sum * v < total) return leftLimit + w * static_cast<float>(i) + w / 2;
    }
    return leftLimit;
}

void Spinner::OnEnable() {
    // Each opening of the end screen multiplies that level's reward, even when the screen is
    // reused for the next level in the same scene.
    base_ = EnemyManager::Instance ? EnemyManager::Instance->reward : 0;
    // A flag still set from an earlier opening would make Spin return at once.
    isSpinning = false;
    ComputeLimits();
    Spin();
}

void Spinner::Start() {
    ComputeLimits();
    // The listeners capture this object, so their ids are kept for OnDestroy to remove them.
    if (auto* b = spinButton.get()) spinListener_ = b->AddListener([this] { Spin(); });
    if (auto* b = claimButton.get()) claimListener_ = b->AddListener([this] { ClaimReward(); });
}

void Spinner::OnDestroy() {
    if (auto* b = spinButton.get()) b->RemoveListener(spinListener_);
    if (auto* b = claimButton.get()) b->RemoveListener(claimListener_);
}

void Spinner::Spin() {
    if (isSpinning) return;
    isSpinning = true;
    shouldStopSpinning = false;
    // An inactive object runs no sequence: the spin waits for the next opening.
    if (StartCoroutine(SpinSequence()) == 0 && !gameObject().activeInHierarchy()) isSpinning = false;
}

void Spinner::ClaimReward() {
    // Only a request: the sweep under way runs to its end before the flag is read.
    if (isSpinning) shouldStopSpinning = true;
}

float Spinner::NeedleX() const {
    auto* needle = needleTransform.get();
    return needle ? needle->anchoredPosition.x : leftLimit;
}

void Spinner::SetNeedle(float x) {
    if (auto* needle = needleTransform.get()) needle->anchoredPosition.x = x;
}

// spinDuration must be above zero, since the sweep phase waits for a frame only inside the inner
// loop.
engine::Task Spinner::SpinSequence() {
    float target = TargetFor(engine().random().Value());
    for (;;) {
        double t = 0;
        while (t < spinDuration) {
            // Triangle wave: x runs from 0 to 2 and p rises to 1 and falls back. At speed 3, t =
            // 0.5 gives x = 1.5 and p = 0.5, mid-bar on the way back.
            const double x = std::fmod(t * needleSpeed, 2.0);
            const float p = static_cast<float>(1.0 - std::abs(x - 1.0));
            SetNeedle(leftLimit + p * (rightLimit - leftLimit));
            co_await engine::NextFrame();
            t += engine().time().deltaTime;
        }
        if (shouldStopSpinning) break;
        target = TargetFor(engine().random().Value());
    }
    float velocity = needleSpeed;
    float x = NeedleX();
    while (std::abs(x - target) > 0.01f) {
        const float dt = static_cast<float>(engine().time().deltaTime);
        x = SmoothDamp(x, target, velocity, smoothTime, dt);
        SetNeedle(x);
        co_await engine::NextFrame();
    }
    // The glide ends within 0.01 of the target; this closes the gap.
    SetNeedle(target);
    chosenMultiplier = MultiplierAt(target);
    ApplyResult();
}

// Results compound: base 25 at 1.5x gives 37 and credits 12, then 2x gives 74 and credits 37.
void Spinner::ApplyResult() {
    const int next = static_cast<int>(std::floor(static_cast<double>(base_) * chosenMultiplier));
    const int extra = next - base_;
    base_ = next;
    GameManager* gm = GameManager::Instance;
    if (gm) {
        gm->UpdateCoins(extra);
        level::PlayOneShot(gm->AudioSource, gm->rewardCoinsClip);
    } else {
        engine::Log::Warning("Spinner: no GameManager to credit " + std::to_string(extra) + " coins");
    }
    level::SetText(resultText, "Reward Multiplier: " + MultiplierText(chosenMultiplier) + "x");
    isSpinning = false;
}

// The limits are not registered, as ComputeLimits derives them from the bar.
void Describe(engine::TypeBuilder<Spinner>& b) {
    b.Field("needleTransform", &Spinner::needleTransform);
    b.Field("barTransform", &Spinner::barTransform);
    b.Field("spinDuration", &Spinner::spinDuration);
    b.Field("smoothTime", &Spinner::smoothTime);
    b.Field("spinButton", &Spinner::spinButton);
    b.Field("claimButton", &Spinner::claimButton);
    b.Field("resultText", &Spinner::resultText);
    b.Field("needleSpeed", &Spinner::needleSpeed);
    b.Field("isSpinning", &Spinner::isSpinning);
    b.Field("shouldStopSpinning", &Spinner::shouldStopSpinning);
    b.Field("multipliers", &Spinner::multipliers);
    b.Field("chosenMultiplier", &Spinner::chosenMultiplier);
    b.Op("Spin", &Spinner::Spin);
    b.Op("ClaimReward", &Spinner::ClaimReward);
}

}  // namespace game
