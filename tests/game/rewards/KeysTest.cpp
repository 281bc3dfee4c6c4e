// Shootable keys in the level (the lock rule of locked waves, the cell door) and the reward-box
// panel they open: boxes, keys, more keys for an ad, the sniper box, crediting and closing.
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "game/keys/KeyDestroy.h"
#include "game/keys/KeyManager.h"
#include "game/keys/RewardBoxButton.h"
#include "game/progression/GlobalValue.h"
#include "tests/game/rewards/LevelRun.h"

namespace rewards_test {
namespace {

using game::GlobalValue;
using game::KeyManager;
using game::RewardBoxButton;

// Level 1's second wave carries the key in a lock, with the cell door it opens.
GameObject& KeyOfLevelOneWaveTwo(LevelRun& run) { return *run.em().Level[0].Waves[1].breakableLock; }

int AlertedInWave(LevelRun& run, int wave) {
    int n = 0;
    for (auto* enemy : run.em().Level[0].wavesObject[static_cast<std::size_t>(wave)]->GetComponentsInChildren<game::BaseCustomAI>())
        n += enemy->isAlerted ? 1 : 0;
    return n;
}

// The content may author a wave alerted; the lock rule is about the wave start, so the test makes
// the second wave unaware before it is released.
void MakeWaveUnaware(LevelRun& run, int wave) {
    // Passing `true` asks for inactive children as well. This runs while the first wave is still
    // being fought, and a search without it could miss enemies that are not out yet and leave them
    // alerted.
    for (auto* enemy : run.em().Level[0].wavesObject[static_cast<std::size_t>(wave)]->GetComponentsInChildren<game::BaseCustomAI>(true))
        enemy->isAlerted = false;
}

// Each case follows one timeline from the hit: effects at once, the mesh gone by 0.1 s, the alert
// and the open door by 0.6 s, the key still there at 2.6 s. The waits add up, so changing one
// moves every later check.
TEST(Keys, AHitTakesTheKeyOnceAlertsLaterAndOpensTheCellDoor) {
    struct Case {
        int held, after;
    };
    // Held keys stop at three: 2 becomes 3, 3 stays 3 and 0 becomes 1. With three held the key
    // adds nothing, yet it must still be used up, saved and raise the alert.
    for (Case c : {Case{2, 3}, Case{3, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.held);
        LevelRun run = StartLevel({{"TotalKeysCollectedString", c.held}});
        MakeWaveUnaware(run, 1);
        run.ClearWave();
        run.For(3);  // the second wave is out, its key in the lock
        GameObject& key = KeyOfLevelOneWaveTwo(run);
        ASSERT_TRUE(key.activeInHierarchy());
        // The content starts these enemies alerted; calm them to see the key's alert reach them.
        for (auto* enemy : run.em().Level[0].wavesObject[1]->GetComponentsInChildren<game::BaseCustomAI>())
            enemy->isAlerted = false;
        auto* destroy = key.GetComponent<game::KeyDestroy>();
        // A Ref turns false once its object is destroyed, so taking it before the shot lets the
        // test ask about the mesh afterwards without touching a dead object.
        Ref<GameObject> mesh = destroy->meshToDisable;
        run.e().trace().ClearRecords();

        run.Shoot(key);
        EXPECT_EQ(GlobalValue::TotalKeysCollected(run.e()), c.after);
        // The name uses zero-based indices: Level[0] and Waves[1] give L0_W1. Comparing with a
        // one-element list checks both the value and that it was written once, which is why the
        // records were cleared before the shot.
        EXPECT_EQ(run.Prefs("Lock_L0_W1"), std::vector<Json>{1});
        EXPECT_EQ(key.tag, "Untagged");
        EXPECT_TRUE(Shown(destroy->explosionParticle));
        EXPECT_TRUE(Shown(run.gm().keyPanel));
        EXPECT_EQ(AlertedInWave(run, 1), 0) << "the alert comes half a second later";
        run.For(0.1);
        EXPECT_FALSE(mesh) << "the intact key is gone";
        run.Shoot(key);  // shootable once
        EXPECT_EQ(GlobalValue::TotalKeysCollected(run.e()), c.after);
        EXPECT_EQ(run.Prefs("Lock_L0_W1").size(), 1u);

        run.For(0.5);
        EXPECT_EQ(AlertedInWave(run, 1), 3);
        EXPECT_EQ(destroy->cellDoor->GetComponent<engine::Animator>()->currentStateName(), "Open");
        run.For(2);
        EXPECT_TRUE(Ref<GameObject>(&key)) << "a key with a cell door stays";
    }
}

TEST(Keys, AKeyWithoutACellDoorGoesAfterOneAndAHalfSeconds) {
    // UnlockedLevels picks the level to start, so 1 opens Level[1]. Its key hangs in Waves[0], so
    // no wave has to be cleared first.
    LevelRun run = StartLevel({{"UnlockedLevels", 1}});
    run.For(5);
    Ref<GameObject> key = run.em().Level[1].Waves[0].breakableLock;
    ASSERT_TRUE(key && key->activeInHierarchy());
    run.Shoot(*key);
    // The two waits bracket the removal at 1.5 s: still there at 1.4 s, gone at 1.6 s.
    run.For(1.4);
    EXPECT_TRUE(key);
    run.For(0.2);
    EXPECT_FALSE(key);
}

TEST(Keys, LockedWavesAlertByTheLockRule) {
    struct Case {
        const char* name;
        Json prefs;
        bool lockShown;
        bool alertsAtStart;
    };
    // The lock holds the alert back in the first case only. With the key taken there is no lock
    // and the wave starts alerted; in a later playthrough the lock is shown again but no longer
    // delays the alert, so lockShown alone does not decide it.
    for (const Case& c : {Case{"first playthrough, key in its lock", Json::object(), true, false},
                          Case{"key already taken", {{"Lock_L0_W1", 1}}, false, true},
                          Case{"later playthrough", {{"PlaythroughNumber", 1}}, true, true}}) {
        SCOPED_TRACE(c.name);
        LevelRun run = StartLevel(c.prefs);
        run.ClearWave();
        // Cleared after the first wave falls, so that alerts logged while fighting it are not
        // counted. The 3 s that follow cover the release of the second wave.
        run.e().trace().ClearRecords();
        run.For(3);
        EXPECT_EQ(Shown(run.em().Level[0].Waves[1].breakableLock), c.lockShown);
        bool alerted = false;
        for (auto& r : run.records())
            if (r.value("kind", "") == "log" && r.value("text", "").starts_with("EnemyManager: AlertNearbyEnemies"))
                alerted = true;
        EXPECT_EQ(alerted, c.alertsAtStart);
    }
}

// The key panel opened at the end of a later playthrough's level with three keys held.
struct PanelRun {
    LevelRun run;
    KeyManager* panel = nullptr;
};

// These two entries overwrite whatever the caller passes; other prefs such as Coins go through.
// The panel pointer survives the return, because the scene belongs to the host behind LevelRun's
// unique_ptr, and moving that leaves the host in place.
PanelRun OpenKeyPanel(Json prefs = Json::object()) {
    prefs["PlaythroughNumber"] = 1;
    prefs["TotalKeysCollectedString"] = 3;
    PanelRun p{StartLevel(prefs)};
    p.run.ClearLevel();
    for (auto* k : p.run.e().FindObjectsOfType<KeyManager>())
        if (k->gameObject().activeInHierarchy()) p.panel = k;
    EXPECT_NE(p.panel, nullptr);
    return p;
}

int ClosedBoxes(KeyManager& panel) {
    int n = 0;
    for (int i = 0; i < panel.boxesCreated(); ++i) n += panel.Box(i)->isOpen() ? 0 : 1;
    return n;
}

TEST(KeyPanel, ThreeBoxesUseTheThreeKeysAndEachPaysTwentyToFortyNineAboutFourSecondsLater) {
    PanelRun p = OpenKeyPanel({{"Coins", 100}});
    KeyManager& panel = *p.panel;
    ASSERT_EQ(panel.boxesCreated(), 9);
    EXPECT_FALSE(Shown(p.run.em().levelComplete)) << "the panel comes first";
    EXPECT_TRUE(Shown(panel.keysObj));
    EXPECT_FALSE(Shown(panel.bottomObj));
    // Button names count from 1 and boxes from 0, so these taps open Box(0) to Box(2). No wait
    // lies between them, so the three payments share one deadline below.
    for (int i = 0; i < 3; ++i) p.run.Tap("RewardBoxClose" + std::to_string(i + 1));
    EXPECT_EQ(GlobalValue::TotalKeysCollected(p.run.e()), 0);
    EXPECT_EQ(panel.totalRewardBoxes, 6);
    EXPECT_EQ(ClosedBoxes(panel), 6);
    EXPECT_FALSE(Shown(panel.keysObj));
    EXPECT_TRUE(Shown(panel.bottomObj)) << "the more-keys row";
    for (auto& icon : panel.keys) EXPECT_FALSE(Shown(icon));
    // No key left for this panel: a fourth box stays shut.
    panel.OnRewardClick(3);
    EXPECT_FALSE(panel.Box(3)->isOpen());
    EXPECT_EQ(GlobalValue::TotalKeysCollected(p.run.e()), 0);

    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        int amount = std::stoi(panel.Box(i)->txtReward->text);
        EXPECT_GE(amount, 20);
        EXPECT_LE(amount, 49);
        shown += amount;
    }
    // 1.5 s and 2.5 s make 4 s, so the old balance must stand at 3.9 s and the full sum must be
    // there at 4.1 s.
    p.run.For(3.9);
    EXPECT_EQ(p.run.Coins(), 100) << "coins fly for 1.5 s, then land 2.5 s later";
    p.run.For(0.2);
    EXPECT_EQ(p.run.Coins(), 100 + shown);
    EXPECT_EQ(panel.txtCoins->text, std::to_string(100 + shown));
}

TEST(KeyPanel, MoreKeysForAnAdGiveThreeThenOne) {
    PanelRun p = OpenKeyPanel();
    KeyManager& panel = *p.panel;
    for (int i = 0; i < 3; ++i) panel.OnRewardClick(i);
    p.run.Tap("MoreKeysButton");  // this build has no ad to show: nothing is given
    EXPECT_TRUE(p.run.HasLog("Ads Manager: PlayRewardedAd LevelComplete: no rewarded ad available"));
    panel.GiveKey(false);
    EXPECT_EQ(panel.maxCounter, 0);
    struct Step {
        int maxCounter;
    };
    // Boxes 0 to 2 are open by now. Three keys then open 3, 4 and 5, and the single keys open 6
    // and 7, so the index has to run on across the steps.
    int next = 3;
    for (Step s : {Step{3}, Step{1}, Step{1}}) {
        panel.GiveKey(true);
        EXPECT_EQ(panel.maxCounter, s.maxCounter);
        EXPECT_EQ(GlobalValue::TotalKeysCollected(p.run.e()), s.maxCounter);
        for (std::size_t k = 0; k < panel.keys.size(); ++k)
            EXPECT_EQ(Shown(panel.keys[k]), static_cast<int>(k) < s.maxCounter) << k;
        EXPECT_TRUE(Shown(panel.keysObj));
        for (int i = 0; i < s.maxCounter; ++i) panel.OnRewardClick(next++);
        EXPECT_EQ(GlobalValue::TotalKeysCollected(p.run.e()), 0);
    }
    // Three granted calls make 3; the tap without an ad and GiveKey(false) are not counted.
    EXPECT_EQ(panel.adCounter, 3);
}

TEST(KeyPanel, TheSniperShowsAtTheEighthAndEighteenthOpeningAndPaysNothing) {
    PanelRun p = OpenKeyPanel({{"Coins", 0}});
    p.run.em().reward = 0;  // only the boxes pay here
    std::vector<int> sniperAt;
    int coinsShown = 0;
    int opening = 0;
    // Twenty openings take three panels, with 9, 9 and 2 boxes opened. The eighth is box 7 of the
    // first panel and the eighteenth is box 8 of the second, so the expected positions hold only
    // if the count carries over between panels.
    for (int panelNo = 0; opening < 20; ++panelNo) {
        KeyManager& panel = *p.panel;
        for (int i = 0; i < 9 && opening < 20; ++i) {
            // The held keys open boxes 0 to 2, the first grant covers 3 to 5, and boxes 6, 7 and 8
            // take one grant each.
            if (panel.maxCounter == 0) panel.GiveKey(true);
            panel.OnRewardClick(i);
            ++opening;
            RewardBoxButton& box = *panel.Box(i);
            if (box.rewardIcon->sprite == panel.sniperIcon) {
                sniperAt.push_back(opening);
                EXPECT_FALSE(Shown(box.rewardObject));
                EXPECT_EQ(box.pendingCoins(), 0);
            } else {
                coinsShown += std::stoi(box.txtReward->text);
            }
        }
        if (panel.totalRewardBoxes == 0) {
            // All nine open: only Continue is left.
            EXPECT_FALSE(Shown(panel.keysObj));
            EXPECT_FALSE(Shown(panel.bottomObj));
            EXPECT_TRUE(Shown(panel.btnContinue));
        }
        p.run.For(4.5);
        if (opening >= 20) break;
        p.run.Tap("KeyPanelContinueButton");
        // Another panel: the counter is stored, the boxes are new.
        GlobalValue::SetTotalKeysCollected(p.run.e(), 3);
        p.run.em().LevelComplete();
        // Reset first, so that a failed search stops at the ASSERT instead of going on with the
        // previous round's panel.
        p.panel = nullptr;
        for (auto* k : p.run.e().FindObjectsOfType<KeyManager>())
            if (k->gameObject().activeInHierarchy()) p.panel = k;
        ASSERT_NE(p.panel, nullptr);
        p.run.For(0.1);
    }
    EXPECT_EQ(sniperAt, (std::vector<int>{8, 18}));
    EXPECT_EQ(p.run.Coins(), coinsShown) << "the sniper box pays nothing";
}

TEST(KeyPanel, ClosingWhileCoinsFlyCreditsThemOnceAndLeadsToTheLevelCompleteScreen) {
    PanelRun p = OpenKeyPanel({{"Coins", 10}});
    KeyManager& panel = *p.panel;
    const int reward = p.run.em().reward;
    panel.OnRewardClick(4);
    const int amount = std::stoi(panel.Box(4)->txtReward->text);
    // One second is shorter than the 1.5 s coin flight, so the payment is still pending when the
    // panel closes.
    p.run.For(1);
    p.run.Tap("KeyPanelCloseButton");
    EXPECT_EQ(p.run.Coins(), 10 + amount) << "credited at once, not lost with the hidden panel";
    EXPECT_TRUE(Shown(p.run.em().levelComplete));
    EXPECT_EQ(p.run.Count("design", "name", "MainMenu:Play:Level1:Complete"), 1);
    panel.OnCloseClick();  // a second close does nothing
    panel.GiveKey(true);   // nor does an ad answer after closing
    p.run.For(5);
    EXPECT_EQ(p.run.Count("design", "name", "MainMenu:Play:Level1:Complete"), 1);
    // Three held minus the one spent on box 4; a grant accepted after closing would show up here.
    EXPECT_EQ(GlobalValue::TotalKeysCollected(p.run.e()), 2);
    EXPECT_EQ(p.run.Coins(), 10 + amount + reward) << "the level reward still comes with its coin flight";
}

}  // namespace
}  // namespace rewards_test
