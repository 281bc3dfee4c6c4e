#pragma once
// The reward multiplier on a level's end screen: a needle sweeps over a bar of seven labelled
// segments; claim lets it glide to a target drawn in advance by weighted chance, and the level's
// reward is multiplied by that segment's value. Sweeps and glide run in game time.
//
// Coins: the extra (whole part of reward × multiplier, minus the reward) is credited at once.
// The base reward stays with the level's coin flight, which credits it once; the spinner never
// hands its extra to that flight, so no coin is credited twice whichever comes first.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace game {

class Spinner : public engine::Component {
public:
    engine::Ref<engine::UIRect> needleTransform;
    engine::Ref<engine::UIRect> barTransform;
    /// Game seconds of one sweep cycle.
    float spinDuration = 3;
    float smoothTime = 1.5f;
    engine::Ref<engine::Button> spinButton;
    engine::Ref<engine::Button> claimButton;
    engine::Ref<engine::Text> resultText;
    float needleSpeed = 3;
    bool isSpinning = false;
    bool shouldStopSpinning = false;
    std::vector<float> multipliers{1.5f, 2, 3, 5, 3, 2, 1.5f};
    float chosenMultiplier = 0;
    float leftLimit = 0;
    float rightLimit = 0;

    /// Weights of segments 0..5; the last segment has none and is never drawn.
    static constexpr float kWeights[] = {0.3f, 0.25f, 0.15f, 0.15f, 0.1f, 0.05f};

    void Spin();
    void ClaimReward();
    float GetChosenMultiplier() const { return chosenMultiplier; }

    /// The multiplier under needle position `x` (equal limits: the first one).
    float MultiplierAt(float x) const;
    /// The centre of the segment that draw `v` (0..1) picks; `leftLimit` when none does.
    float TargetFor(float v) const;
    /// Recomputes the limits from the bar's anchored position and width.
    void ComputeLimits();
    /// The reward the next result multiplies: the level's reward when this screen opened, then
    /// each spin's result.
    int baseReward() const { return base_; }

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Task SpinSequence();
    void SetNeedle(float x);
    float NeedleX() const;
    void ApplyResult();
    int base_ = 0;
    int spinListener_ = 0, claimListener_ = 0;
};

void Describe(engine::TypeBuilder<Spinner>& b);

/// Plain decimal form of a multiplier: 1.5 → "1.5", 2 → "2".
std::string MultiplierText(float m);

}  // namespace game
