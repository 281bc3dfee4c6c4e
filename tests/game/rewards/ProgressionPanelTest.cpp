// The progression panel in the level scene: the fill towards the next item, the unlock at 100 %
// and the four ways out (claim with an ad, free claim of the special sniper, shop, give up).
#include <gtest/gtest.h>

#include "engine/storage/Storage.h"
#include "game/progression/ProgressionManager.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

using game::ProgressionItems;
using game::ProgressionManager;

// Goes through the EnemyManager's reference instead of a search, so it also works while the panel
// is hidden. Tests rely on that to replace the items before the panel opens.
ProgressionManager& Panel(LevelRun& run) { return *run.em().progressionPanel->GetComponent<ProgressionManager>(); }

// Each list gets two entries, and the chained assignment gives the same {1, 2} to four of them.
// The item starts as a pistol, so a test that wants a sniper has to flip both flags itself.
ProgressionItems Gun(const std::string& name, int unlockAt, bool unlocked = false) {
    ProgressionItems item;
    item.isGun = true;
    item.gunName = name;
    item.levelToUnlockAt = unlockAt;
    item.isUnlocked = unlocked;
    item.isPistol = true;
    item.gunLevels = {0, 0};
    item.magazineSize = item.accuracyAndZoom = item.gunDamage = item.costToUpgrade = {1, 2};
    return item;
}

// The saved record of an item, as the next screen reads it.
Json Saved(LevelRun& run, const std::string& name) {
    // Reads the stored file, not the panel's items, so it shows what was really saved. An
    // unreadable file fails the test with the storage error and gives a null Json instead of
    // reaching the parser.
    std::string error;
    auto text = run.e().Get<engine::Storage>()->files().ReadText(name + "_ProgressionData.json", &error);
    EXPECT_TRUE(text) << error;
    return text ? Json::parse(*text) : Json();
}

TEST(ProgressionPanel, PercentagesRoundToTheNearestWithHalvesToEven) {
    struct Case {
        float percent;
        const char* text;
    };
    // 12.5 and 13.5 are exact in float, so they are true ties: one goes down to 12, the other up
    // to 14. Rounding halves up would turn the first into 13%.
    for (Case c : {Case{50, "50%"}, Case{12.5f, "12%"}, Case{13.5f, "14%"}, Case{100.0f / 3, "33%"},
                   Case{200.0f / 3, "67%"}, Case{0, "0%"}})
        EXPECT_EQ(ProgressionManager::PercentText(c.percent), c.text) << c.percent;
}

TEST(ProgressionPanel, FillShowsTheShareOfTheUnlockDistanceCovered) {
    struct Case {
        std::vector<ProgressionItems> items;
        int unlockedLevels;
        float fill;
        const char* text;
    };
    // The cases with distinct unlock levels fit (u - prev - 1) / (at - prev), where prev is the
    // unlock level of the item before, or -1 for the first item. A at 2 with u = 1 gives 1/3; B at
    // 8 after A at 0 with u = 2 gives 1/8, which is 12.5 and shows as 12%.
    const std::vector<Case> cases = {
        {{Gun("A", 2)}, 1, 1.0f / 3, "33%"},
        {{Gun("A", 2)}, 2, 2.0f / 3, "67%"},
        {{Gun("A", 2)}, 3, 1, "100%"},
        // Items at 2 and 5: the second is a third filled after 4 levels, full after 6.
        {{Gun("A", 2, true), Gun("B", 5)}, 4, 1.0f / 3, "33%"},
        {{Gun("A", 2, true), Gun("B", 5)}, 6, 1, "100%"},
        {{Gun("A", 0, true), Gun("B", 8)}, 2, 0.125f, "12%"},
        // An item no further than the one before it is full at once (no division by zero).
        {{Gun("A", 3, true), Gun("B", 3)}, 4, 1, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items.back().gunName + " at " + std::to_string(c.items.back().levelToUnlockAt) + ", u = " +
                     std::to_string(c.unlockedLevels));
        LevelRun run = StartLevel();
        ProgressionManager& panel = Panel(run);
        // Items and level count must be in place before the panel is activated, because activation
        // starts the fill. Opening it directly lets a case use any u without playing that many
        // levels.
        panel.items = c.items;
        SK::Set(run.e(), SK::UnlockedLevels, c.unlockedLevels);
        run.em().progressionPanel->SetActive(true);
        // The bar rises evenly, so a target of 1/3 should stand near 1/6 now. One frame moves it
        // by at most 1/120, so the tolerance of 0.02 covers about two frames.
        run.For(1.0);
        // Half-way through the 2 s fill (game time at fill speed 0.5).
        EXPECT_NEAR(panel.itemFill->fillAmount, 0.5f * c.fill, 0.02f);
        run.For(1.8);
        EXPECT_FLOAT_EQ(panel.target(), c.fill);
        EXPECT_FLOAT_EQ(panel.itemFill->fillAmount, c.fill);
        EXPECT_EQ(panel.percentageText->text, c.text);
        EXPECT_EQ(panel.itemTitle->text, c.items.back().gunName);
        // A partial fill leaves the item locked and closes the panel by itself; a full one keeps
        // the panel open until a button is pressed.
        if (c.fill < 1) {
            EXPECT_FALSE(Shown(run.em().progressionPanel)) << "hands over to the level-complete screen";
            EXPECT_TRUE(Shown(run.em().levelComplete));
            EXPECT_FALSE(panel.items.back().isUnlocked);
        } else {
            run.For(3);
            EXPECT_TRUE(Saved(run, c.items.back().gunName)["isUnlocked"]);
            EXPECT_FALSE(Saved(run, c.items.back().gunName)["isBought"]);
            for (const char* b : {"ClaimAdButton", "ShopButton", "SkipButton"}) EXPECT_TRUE(run.Showing(b)) << b;
            EXPECT_FALSE(run.Showing("FreeClaimButton"));
            EXPECT_FALSE(Shown(run.em().levelComplete)) << "the player chooses first";
        }
    }
}

TEST(ProgressionPanel, FailedClaimAdKeepsThePanelThenASuccessfulOneGrantsTheItemAndOpensTheShop) {
    LevelRun run = StartLevel();
    run.ClearLevel();
    run.For(6);
    ASSERT_TRUE(run.Showing("ClaimAdButton"));
    const int reward = run.em().reward;
    ASSERT_GT(reward, 0);
    // StartLevel got no ad settings, so the request cannot be filled. The press is still counted
    // as an event, but nothing about the item or the shop may be saved.
    run.Tap("ClaimAdButton");
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:ClaimAd"), 1);
    EXPECT_TRUE(run.HasLog("Ads Manager: PlayRewardedAd LevelComplete: no rewarded ad available"));
    run.For(1);
    EXPECT_TRUE(Shown(run.em().progressionPanel));
    EXPECT_TRUE(run.Showing("ClaimAdButton") && run.Showing("ShopButton") && run.Showing("SkipButton"));
    EXPECT_FALSE(Saved(run, "Magnum")["isBought"]);
    EXPECT_TRUE(run.Prefs("GoToShop").empty());

    Panel(run).OnRewardedAdComplete(true);  // as the ad's answer after a watched ad
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:ClaimClaimed"), 1);
    EXPECT_TRUE(Saved(run, "Magnum")["isBought"]);
    EXPECT_FALSE(Saved(run, "Magnum")["isSelected"]) << "owned, not equipped";
    EXPECT_EQ(run.Prefs("PistolSelected"), std::vector<Json>{1});
    EXPECT_EQ(run.Prefs("SniperSelected"), std::vector<Json>{0});
    EXPECT_EQ(run.Prefs("CharShop"), std::vector<Json>{0});
    // The list was empty before the answer, so both writes come from the claim. Comparing whole
    // lists also fixes how often each entry is written.
    EXPECT_EQ(run.Prefs("GoToShop"), (std::vector<Json>{1, 1}));
    EXPECT_EQ(run.Prefs("ForcedUpgrade"), std::vector<Json>{0});
    EXPECT_EQ(run.Coins(), reward) << "the level reward goes with the trip to the shop";
    // A second answer (or a late one) grants nothing more.
    Panel(run).OnRewardedAdComplete(true);
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:ClaimClaimed"), 1);
    // Gives the scene load time to finish. Each load leaves two records, the request and the
    // completed load, so the start and the trip to the shop make four.
    run.For(0.2);
    EXPECT_EQ(run.Count("scene", "name", "MainMenu"), 4) << "scene 0 at start, then asked for once more and loaded";
    EXPECT_EQ(run.Coins(), reward);
}

TEST(ProgressionPanel, GivingUpUnlocksWithoutBuyingAndTheNextItemFillsFromThere) {
    LevelRun run = StartLevel();
    run.ClearLevel();
    run.For(6);
    run.Tap("SkipButton");
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:Skip"), 1);
    EXPECT_TRUE(Saved(run, "Magnum")["isUnlocked"]);
    EXPECT_FALSE(Saved(run, "Magnum")["isBought"]);
    EXPECT_TRUE(Shown(run.em().levelComplete));
    EXPECT_FALSE(Shown(run.em().progressionPanel));
    // A second press after leaving does nothing.
    Panel(run).LoseItem();
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:Skip"), 1);

    run.For(2);
    run.Tap("NextButton");
    run.For(1);
    run.ClearLevel();
    run.For(2.8);
    // If giving up had not stored the unlock, the panel would offer Magnum again here. At 50% the
    // fill is partial, so the level-complete screen follows without a button press.
    ProgressionManager& panel = Panel(run);
    EXPECT_EQ(panel.itemTitle->text, "Desert Tech SRS") << "the given-up item counts as unlocked";
    EXPECT_EQ(panel.percentageText->text, "50%");
    EXPECT_TRUE(Shown(run.em().levelComplete));
}

TEST(ProgressionPanel, TheSpecialSniperIsBoughtEquippedAndOnlyClaimedFree) {
    LevelRun run = StartLevel();
    // An unlock level of 0 makes this item full after the first level: u = 1 gives 1/1.
    ProgressionItems srs = Gun(ProgressionManager::kFreeGun, 0);
    srs.isPistol = false;
    srs.isSniper = true;
    Panel(run).items = {srs};
    run.ClearLevel();
    run.For(5);
    Json saved = Saved(run, ProgressionManager::kFreeGun);
    // All three flags are saved before the claim button is pressed, whereas Magnum is still
    // unbought at this stage.
    EXPECT_TRUE(saved["isUnlocked"]);
    EXPECT_TRUE(saved["isBought"]);
    EXPECT_TRUE(saved["isSelected"]);
    EXPECT_TRUE(run.Showing("FreeClaimButton"));
    for (const char* b : {"ClaimAdButton", "ShopButton", "SkipButton"}) EXPECT_FALSE(run.Showing(b)) << b;
    run.Tap("FreeClaimButton");
    EXPECT_EQ(run.Count("design", "name", "MainMenu:Play:Level1:Progression:Claim"), 1);
    // With no interstitial to show, the claim still goes through: the selection, the shop entry
    // and the scene load below do not depend on an ad.
    EXPECT_TRUE(run.HasLog("Ads Manager: PlayInterstitialAd ClaimSniper: no interstitial available"));
    EXPECT_EQ(run.Prefs("SniperSelected"), std::vector<Json>{1});
    EXPECT_EQ(run.Prefs("GoToShop").back(), 1);
    run.For(0.2);
    EXPECT_EQ(run.Count("scene", "name", "MainMenu"), 4) << "scene 0 at start and once more";
}

TEST(ProgressionPanel, WithEveryItemUnlockedThePanelHandsOverAtOnce) {
    LevelRun run = StartLevel();
    Panel(run).items = {Gun("A", 0, true), Gun("B", 1, true)};
    run.ClearLevel();
    // ClearLevel has already let 3 s pass, so this short wait is enough when there is no fill to
    // sit through.
    run.For(0.2);
    EXPECT_TRUE(run.HasLog("ProgressionManager: every item is unlocked, nothing to fill"));
    EXPECT_TRUE(Shown(run.em().levelComplete));
    EXPECT_EQ(run.Count("sound", "clip", "levelProgressBar"), 0) << "no fill was played";
}

// Index of the last level of the list, as the level scene holds it once loaded.
int LastLevel() {
    // The static plays the probe level once and keeps only the number. The probe is destroyed when
    // the lambda returns, so its host does not outlive the count.
    static const int last = [] {
        LevelRun probe = StartLevel({});
        return static_cast<int>(probe.em().Level.size()) - 1;
    }();
    return last;
}

TEST(ProgressionPanel, LeavingForTheShopAfterTheLastLevelStartsTheNewPlaythroughFirst) {
    for (bool claim : {false, true}) {
        SCOPED_TRACE(claim ? "claimed with an ad" : "shop");
        // The argument is evaluated first, so the probe's game has ended before this run starts.
        // That order matters because the managers are reached through static Instance pointers,
        // which two live games would share.
        LevelRun run = StartLevel({{"UnlockedLevels", LastLevel()}});
        ASSERT_EQ(run.em().levelNumber, LastLevel()) << "the last level of the list";
        run.ClearLevel();
        run.For(6);
        ASSERT_TRUE(run.Showing("ShopButton"));
        // From here the records hold only what leaving for the shop causes, which is why the scene
        // count at the end is 2, for a single load, and not 4.
        run.e().trace().ClearRecords();
        if (claim) Panel(run).OnRewardedAdComplete(true);
        else run.Tap("ShopButton");
        // Progress returns to level 0 and the playthrough number goes from unset to 1, each
        // written once, whichever way the player leaves.
        EXPECT_EQ(run.Prefs("UnlockedLevels"), std::vector<Json>{0});
        EXPECT_EQ(run.Prefs("PlaythroughNumber"), std::vector<Json>{1});
        EXPECT_EQ(run.Prefs("GoToShop").back(), 1);
        EXPECT_EQ(run.Prefs("CharShop").back(), 0);
        EXPECT_EQ(Saved(run, "Magnum")["isBought"], claim) << "the shop path leaves it to buy";
        run.For(0.2);
        EXPECT_EQ(run.Count("scene", "name", "MainMenu"), 2);
    }
}

}  // namespace
}  // namespace rewards_test
