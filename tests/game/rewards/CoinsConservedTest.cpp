// Coins are conserved over a whole level end: the balance afterwards is the balance before plus
// exactly what the screens showed as credited, once each: the reward boxes' amounts (the sniper
// box pays nothing), the level reward (coin flight), the spinner's extra (whole part of
// reward x multiplier, minus the reward) and the doubled reward's second copy of the reward.
#include <gtest/gtest.h>

#include <cmath>

#include "game/keys/KeyManager.h"
#include "game/keys/RewardBoxButton.h"
#include "game/ui/Spinner.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

TEST(CoinsConserved, KeyBoxSpinnerAndDoubledRewardCreditWhatTheScreensShowed) {
    for (bool doubledEarly : {false, true}) {
        SCOPED_TRACE(doubledEarly ? "doubled before the coin flight" : "doubled after the spinner and the flight");
        LevelRun run = StartLevel({{"Coins", 1000}, {"TotalKeysCollectedString", 2}, {"PlaythroughNumber", 1}});
        run.ClearWave();
        run.For(3);
        run.Shoot(*run.em().Level[0].Waves[1].breakableLock);  // the third key
        run.ClearWave();
        run.For(3);

        game::KeyManager* panel = nullptr;
        for (auto* k : run.e().FindObjectsOfType<game::KeyManager>())
            if (k->gameObject().activeInHierarchy()) panel = k;
        ASSERT_NE(panel, nullptr) << "three keys: the box panel opens first";
        run.Tap("RewardBoxClose5");
        const int box = panel->Box(4)->rewardIcon->sprite == panel->sniperIcon ? 0 : std::stoi(panel->Box(4)->txtReward->text);
        run.For(4.5);
        EXPECT_EQ(run.Coins(), 1000 + box);
        run.Tap("KeyPanelCloseButton");
        run.For(0.1);

        const int reward = run.em().reward;
        ASSERT_GT(reward, 0);
        auto& spinner = *run.e().FindObjectOfType<game::Spinner>();
        run.Tap("SpinnerStopButton");
        int extra = 0;
        if (doubledEarly) {
            run.For(1);
            run.gm().HandleRewardResult(true);  // the watched ad's answer
        } else {
            ASSERT_TRUE(run.Until([&] { return !spinner.isSpinning; }, 30));
            extra = static_cast<int>(std::floor(reward * spinner.GetChosenMultiplier())) - reward;
            EXPECT_EQ(spinner.resultText->text, "Reward Multiplier: " + game::MultiplierText(spinner.GetChosenMultiplier()) + "x");
            run.gm().HandleRewardResult(true);
        }
        run.gm().HandleRewardResult(true);  // a repeated answer grants nothing
        run.For(8);
        EXPECT_EQ(run.Coins(), 1000 + box + reward + extra + reward);
        EXPECT_EQ(run.em().levelNumber, 1) << "on to the next level";
    }
}

}  // namespace
}  // namespace rewards_test
