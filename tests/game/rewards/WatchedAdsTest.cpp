// Rewarded ads watched to their reward, end to end through the ads manager and the simulated
// networks: the progression claim, more keys in the box panel and the doubled level reward.
#include <gtest/gtest.h>

#include "engine/storage/Storage.h"
#include "game/keys/KeyManager.h"
#include "game/progression/GlobalValue.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

// Two tests play a level to its end, tap the buttons that lead to ads and let game time run until
// the effect appears. They judge the outcome by the trace records, the saved file, the key total
// and the coin count. Each wait for an ad has a limit of 40, so an ad that never pays fails the
// test instead of hanging it.
TEST(WatchedAds, TheProgressionClaimGrantsTheItemAndOpensTheShopOnce) {
    LevelRun run = StartLevel(Json::object(), Json::object(), FillingAds());
    run.ClearLevel();
    run.For(6);
    ASSERT_TRUE(run.Showing("ClaimAdButton"));
    run.Tap("ClaimAdButton");
    ASSERT_TRUE(run.Until([&] { return run.Count("design", "name", "MainMenu:Play:Level1:Progression:ClaimClaimed") > 0; }, 40));
    // The extra second gives a repeated grant time to show up in the exact count below.
    run.For(1);
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:ClaimClaimed"), 1);
    std::string error;
    auto saved = run.e().Get<engine::Storage>()->files().ReadText("Magnum_ProgressionData.json", &error);
    ASSERT_TRUE(saved) << error;
    EXPECT_TRUE(Json::parse(*saved)["isBought"]);
    EXPECT_EQ(run.Count("scene", "name", "MainMenu"), 4) << "scene 0 at start and once more";
}

TEST(WatchedAds, MoreKeysThenTheDoubledRewardPayAsShown) {
    LevelRun run = StartLevel({{"PlaythroughNumber", 1}, {"TotalKeysCollectedString", 3}, {"Coins", 0}}, Json::object(), FillingAds());
    run.ClearLevel();
    game::KeyManager* panel = nullptr;
    for (auto* k : run.e().FindObjectsOfType<game::KeyManager>())
        if (k->gameObject().activeInHierarchy()) panel = k;
    ASSERT_NE(panel, nullptr);
    run.em().reward = 200;
    // Three boxes use up the three stored keys, so the total of 3 awaited below has to come from
    // the ad.
    for (int i = 0; i < 3; ++i) panel->OnRewardClick(i);
    run.Tap("MoreKeysButton");
    ASSERT_TRUE(run.Until([&] { return game::GlobalValue::TotalKeysCollected(run.e()) == 3; }, 40)) << "the first ad gives three";
    EXPECT_EQ(panel->maxCounter, 3);
    run.For(5);
    // Read after the wait so that the box winnings are in the baseline: the level's 200 then shows
    // as boxes + 200, and the ad's second 200 as boxes + 400.
    const int boxes = run.Coins();
    run.Tap("KeyPanelCloseButton");
    run.For(5);  // the coin flight credits the level reward
    EXPECT_EQ(run.Coins(), boxes + 200);
    run.Tap("ClaimButton");
    ASSERT_TRUE(run.Until([&] { return run.Count("design", "name", "MainMenu:Play:Level1:Complete:ClaimClaimed") > 0; }, 40));
    run.For(2);
    EXPECT_EQ(run.Coins(), boxes + 400) << "the level paid its reward twice in all";
    EXPECT_EQ(run.em().levelNumber, 1);
}

}  // namespace
}  // namespace rewards_test
