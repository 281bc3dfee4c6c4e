// The prize spinner on the level-complete screen: the weighted draw, the position-to-multiplier
// map, the sweep that a claim only ends at the end of its cycle, and the credit of the extra.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/ui/Spinner.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

using game::Spinner;

void SetLimits(Spinner& s, float left, float right) {
    s.leftLimit = left;
    s.rightLimit = right;
}

TEST(Spinner, WeightedDrawGivesTheStatedOddsAndNeverTheLastSegment) {
    Spinner s;
    SetLimits(s, -350, 350);
    std::map<float, int> byValue;
    std::map<int, int> bySegment;
    const int n = 100000;
    for (int k = 0; k < n; ++k) {
        const float target = s.TargetFor((static_cast<float>(k) + 0.5f) / n);
        byValue[s.MultiplierAt(target)]++;
        bySegment[static_cast<int>(std::floor((target - s.leftLimit) / 100))]++;
    }
    EXPECT_NEAR(byValue[1.5f] / double(n), 0.30, 0.002);
    EXPECT_NEAR(byValue[2.0f] / double(n), 0.30, 0.002);
    EXPECT_NEAR(byValue[3.0f] / double(n), 0.25, 0.002);
    EXPECT_NEAR(byValue[5.0f] / double(n), 0.15, 0.002);
    EXPECT_EQ(bySegment.count(6), 0u) << "the right-most segment has no weight";
    // The very top of the draw picks no segment: the left limit.
    EXPECT_FLOAT_EQ(s.TargetFor(1.0f), s.leftLimit);
    EXPECT_FLOAT_EQ(s.MultiplierAt(s.leftLimit), 1.5f);
}

TEST(Spinner, PositionsMapToTheirSegmentAndEqualLimitsToTheFirst) {
    Spinner s;
    SetLimits(s, -350, 350);
    for (int i = 0; i < 7; ++i) {
        const float centre = -350 + 100 * i + 50;
        EXPECT_FLOAT_EQ(s.MultiplierAt(centre), s.multipliers[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_FLOAT_EQ(s.MultiplierAt(-1000), 1.5f) << "clamped on the left";
    EXPECT_FLOAT_EQ(s.MultiplierAt(1000), 1.5f) << "clamped to the last segment on the right";
    Spinner flat;
    SetLimits(flat, 20, 20);
    flat.multipliers = {4, 2, 3};
    for (float x : {-5.0f, 20.0f, 90.0f}) EXPECT_FLOAT_EQ(flat.MultiplierAt(x), 4) << x;
    EXPECT_EQ(game::MultiplierText(1.5f), "1.5");
    EXPECT_EQ(game::MultiplierText(2), "2");
}

// The level-complete screen opened with a known reward and every segment worth `multiplier`.
LevelRun EndScreen(int reward, float multiplier, int coins) {
    LevelRun run = StartLevel({{"Coins", coins}, {"PlaythroughNumber", 1}});
    run.For(4);
    auto* spinner = run.e().FindObjectOfType<Spinner>(true);
    EXPECT_NE(spinner, nullptr);
    spinner->multipliers.assign(7, multiplier);
    run.em().reward = reward;
    run.em().LevelCompleteAfterKeyPanel();
    run.For(0.1);  // the screen's first frame binds its buttons
    return run;
}

TEST(Spinner, TheResultMultipliesTheRewardAndCreditsTheExtraOnce) {
    struct Case {
        int reward;
        float multiplier;
        int extra;
        const char* text;
    };
    for (Case c : {Case{100, 1.5f, 50, "Reward Multiplier: 1.5x"}, Case{100, 5, 400, "Reward Multiplier: 5x"},
                   Case{15, 1.5f, 7, "Reward Multiplier: 1.5x"}}) {
        SCOPED_TRACE(c.text + std::to_string(c.reward));
        LevelRun run = EndScreen(c.reward, c.multiplier, 1000);
        Spinner& spinner = *run.e().FindObjectOfType<Spinner>();
        EXPECT_TRUE(spinner.isSpinning) << "the spin starts with the screen";
        run.Tap("SpinnerStopButton");
        ASSERT_TRUE(run.Until([&] { return !spinner.isSpinning; }, 30));
        EXPECT_FLOAT_EQ(spinner.GetChosenMultiplier(), c.multiplier);
        EXPECT_EQ(spinner.resultText->text, c.text);
        EXPECT_EQ(spinner.baseReward(), c.reward + c.extra);
        run.For(5);  // the coin flight has landed too
        EXPECT_EQ(run.Coins(), 1000 + c.reward + c.extra) << "base once by the flight, extra once by the spinner";
    }
}

TEST(Spinner, AClaimEarlyInACycleStillLetsTheSweepFinishBeforeTheGlide) {
    LevelRun run = EndScreen(100, 2, 0);
    Spinner& spinner = *run.e().FindObjectOfType<Spinner>();
    run.For(0.5);
    spinner.ClaimReward();
    // The rest of the 3 s cycle is still a sweep: the needle follows the triangle wave.
    std::vector<float> xs;
    for (int i = 0; i < 120; ++i) {
        run.For(1.0 / 60);
        xs.push_back(spinner.needleTransform->anchoredPosition.x);
    }
    int turns = 0;
    for (std::size_t i = 2; i < xs.size(); ++i)
        if ((xs[i] - xs[i - 1]) * (xs[i - 1] - xs[i - 2]) < 0) ++turns;
    EXPECT_GE(turns, 2) << "back and forth, not a glide";
    EXPECT_TRUE(spinner.isSpinning);
    EXPECT_TRUE(spinner.resultText->text.empty());
    ASSERT_TRUE(run.Until([&] { return !spinner.isSpinning; }, 30));
    EXPECT_EQ(spinner.resultText->text, "Reward Multiplier: 2x");
    // Another spin multiplies the result again and credits only the new extra.
    const int before = run.Coins();
    run.Tap("SpinnerSpinButton");
    EXPECT_TRUE(spinner.isSpinning);
    spinner.ClaimReward();
    ASSERT_TRUE(run.Until([&] { return !spinner.isSpinning; }, 30));
    EXPECT_EQ(spinner.baseReward(), 400);
    EXPECT_EQ(run.Coins() - before, 200);
}

}  // namespace
}  // namespace rewards_test
