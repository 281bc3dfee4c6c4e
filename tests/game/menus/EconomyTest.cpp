// The shop, the progression rewards and the level list agree, and the prices follow the coins
// the levels pay: the content as it loads, through the host.
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/progression/ProgressionManager.h"
#include "kit/CharacterMotor.h"
#include "tests/game/menus/EconomyCurve.h"

namespace {

using economy::Content;
using game::ProgressionItems;

// Checks the economy data of the real scenes against itself: rewards, carried guns, upgrade tables
// and the simulated gate path are each compared with the shop's records. The content is read once,
// on the first call, and kept in a static that the tests share and must not change. If the read
// fails, the error is reported inside that first call and later tests get an empty Content, so
// loops over its lists then have nothing to check. The last test goes further: it equips two guns
// in a running menu, loads the level scene and compares the gun in the player's hand with the same
// records.
const Content& Project() {
    static const Content content = [] {
        std::string error;
        auto c = economy::Read({}, &error);
        EXPECT_TRUE(c) << error;
        return c ? *c : Content{};
    }();
    return content;
}

std::string NameOf(const ProgressionItems& item) { return item.isGun ? item.gunName : item.characterName; }

TEST(Economy, EveryProgressionRewardIsAShopItemWithTheShopsOwnData) {
    const Content& c = Project();
    ASSERT_FALSE(c.rewards.empty());
    for (const auto& r : c.rewards) {
        SCOPED_TRACE(NameOf(r));
        const ProgressionItems* shop = economy::ShopItem(c, NameOf(r));
        // Stops the whole test, since the checks below dereference the shop item.
        ASSERT_NE(shop, nullptr) << "the panel would save a record no screen shows";
        EXPECT_EQ(r.isGun, shop->isGun);
        EXPECT_EQ(r.isCharacter, shop->isCharacter);
        EXPECT_EQ(r.levelToUnlockAt, shop->levelToUnlockAt);
        // What follows compares gun tables and prices, so a character reward is finished here.
        if (!r.isGun) continue;
        EXPECT_EQ(r.isPistol, shop->isPistol);
        EXPECT_EQ(r.isSniper, shop->isSniper);
        // Both scenes write the same file: different tables would replace the shop's prices.
        EXPECT_EQ(r.gunLevels.size(), shop->gunLevels.size());
        EXPECT_EQ(r.gunDamage, shop->gunDamage);
        EXPECT_EQ(r.magazineSize, shop->magazineSize);
        EXPECT_EQ(r.accuracyAndZoom, shop->accuracyAndZoom);
        EXPECT_EQ(r.costToUpgrade, shop->costToUpgrade);
        EXPECT_EQ(r.gunPriceToUnlock, shop->gunPriceToUnlock);
    }
}

TEST(Economy, RewardsComeInUnlockOrderInsideTheLevelListAndCoverTheShop) {
    const Content& c = Project();
    // Starting at -1 lets the first reward unlock at index 0. The comparison is strict, so indexes
    // 0, 2, 2 would fail at the third reward.
    int previous = -1;
    for (const auto& r : c.rewards) {
        EXPECT_GT(r.levelToUnlockAt, previous) << NameOf(r) << ": each item fills from the one before it";
        // The unlock level is a zero-based index into the level list: with 40 levels, 39 is the
        // highest one accepted.
        EXPECT_LT(r.levelToUnlockAt, static_cast<int>(c.levels.size())) << NameOf(r) << " is never reached";
        previous = r.levelToUnlockAt;
    }
    // Every item the shop unlocks by progress is announced by the panel.
    for (const auto* list : {&c.pistols, &c.snipers, &c.characters})
        for (const auto& item : *list) {
            // A negative unlock level marks an item that progress does not unlock, so no reward
            // has to announce it.
            if (item.comingSoon || item.levelToUnlockAt < 0) continue;
            bool announced = false;
            for (const auto& r : c.rewards) announced = announced || NameOf(r) == NameOf(item);
            EXPECT_TRUE(announced) << NameOf(item);
        }
}

TEST(Economy, EveryShopGunIsCarriedIntoTheLevelUnderItsOwnName) {
    const Content& c = Project();
    for (const auto* list : {&c.pistols, &c.snipers})
        for (const auto& g : *list) {
            if (g.comingSoon) continue;
            SCOPED_TRACE(g.gunName);
            // Counted rather than flagged, so that a gun carried twice fails just like one that is
            // missing.
            int found = 0;
            for (const auto& carried : c.carried) {
                if (carried.itemName != g.gunName) continue;
                ++found;
                EXPECT_EQ(carried.pistol, g.isPistol);
                EXPECT_EQ(carried.sniper, g.isSniper);
                if (g.isSniper) {
                    EXPECT_TRUE(carried.hasHolster) << "the selected sniper shows on the back";
                }
            }
            EXPECT_EQ(found, 1);
        }
    // The reverse direction: a carried gun whose name matches no shop item would have no record to
    // read.
    for (const auto& carried : c.carried)
        EXPECT_NE(economy::ShopItem(c, carried.itemName), nullptr) << carried.itemName << " reads no record";
}

TEST(Economy, UpgradeTablesGrowLevelByLevelAndNoStepIsCheaperThanTheOneBefore) {
    const Content& c = Project();
    for (const auto* list : {&c.pistols, &c.snipers})
        for (const auto& g : *list) {
            SCOPED_TRACE(g.gunName);
            const std::size_t n = g.gunLevels.size();
            ASSERT_GE(n, 1u);
            // The loops below index all four tables with the same level, so a shorter table has to
            // end the test before it is read past its end.
            for (const auto* table : {&g.gunDamage, &g.magazineSize, &g.accuracyAndZoom, &g.costToUpgrade})
                ASSERT_EQ(table->size(), n);
            for (std::size_t l = 1; l < n; ++l) {
                EXPECT_GE(g.gunDamage[l], g.gunDamage[l - 1]) << "level " << l + 1;
                EXPECT_GE(g.magazineSize[l], g.magazineSize[l - 1]) << "level " << l + 1;
                EXPECT_GE(g.accuracyAndZoom[l], g.accuracyAndZoom[l - 1]) << "level " << l + 1;
            }
            // The cost at index l pays for the step from level l to l + 1, so the last entry buys
            // nothing and is not checked. With five levels, entries 0 to 3 are the steps.
            for (std::size_t l = 0; l + 1 < n; ++l) {
                EXPECT_GT(g.costToUpgrade[l], 0) << "step " << l + 1 << " is free";
                if (l > 0) {
                    EXPECT_GE(g.costToUpgrade[l], g.costToUpgrade[l - 1]) << "step " << l + 1;
                }
            }
            // The index is zero-based and the text one-based: index 4 must read "Unlocks at Level
            // 5". Guns that are not unlocked by progress, or are still coming soon, must have an
            // empty text.
            const std::string condition =
                g.levelToUnlockAt < 0 || g.comingSoon ? "" : "Unlocks at Level " + std::to_string(g.levelToUnlockAt + 1);
            EXPECT_EQ(g.unlockCondition, condition) << "the locked card tells the level it unlocks at";
        }
}

TEST(Economy, APlayerWhoWatchesNoAdAffordsEveryForcedUpgradeAtItsGate) {
    // Whichever owned gun the player favours: after the free sniper's claim the shop opens on
    // the snipers, so a player may well upgrade that one at every gate.
    const Content& c = Project();
    for (auto [favour, name] : {std::pair{economy::Favour::Cheapest, "the cheapest step"},
                                std::pair{economy::Favour::Pistol, "the pistol first"},
                                std::pair{economy::Favour::Sniper, "the sniper first"}}) {
        SCOPED_TRACE(name);
        const auto steps = economy::PlanGates(c, favour);
        // An empty plan would let the loop below pass without checking a single gate.
        ASSERT_FALSE(steps.empty());
        for (const auto& s : steps) {
            SCOPED_TRACE("before level " + std::to_string(s.unlockedLevels + 1));
            ASSERT_FALSE(s.gun.empty()) << "the gate asks for an upgrade and nothing owned can take one";
            EXPECT_TRUE(s.affordable) << s.gun << " to level " << s.toLevel << " costs " << s.cost << ", " << s.held
                                      << " coins held";
        }
    }
}

TEST(Economy, AGunEquippedInTheShopIsTheGunTheLevelFiresWithItsValues) {
    using namespace menutest;
    const Content& c = Project();
    ASSERT_GE(c.pistols.size(), 2u);
    ASSERT_GE(c.snipers.size(), 2u);
    const ProgressionItems& second = c.pistols[1];
    // One more than the later of the two unlock indexes, so both guns are past their unlock level:
    // indexes 3 and 6 give 7.
    Menu m = StartMenu({{"UnlockedLevels", std::max(second.levelToUnlockAt, c.snipers[1].levelToUnlockAt) + 1}});
    m.For(1);
    // The second pistol and the second sniper owned through the panel or an ad, then equipped here.
    for (auto* gun : {&m.mm().pistols[1], &m.mm().snipers[1]}) {
        gun->isBought = true;
        gun->SaveDataToFile(m.e());
    }
    m.Tap("WeaponTabButton");
    m.For(0.3);
    for (const char* tab : {"SniperTab", "PistolTab"}) {
        m.Tap(tab);
        // Cards count from zero, so this is the second gun of either tab, the same one that index
        // 1 picks in the lists above.
        m.Tap("GunCard1");
        ASSERT_TRUE(m.Shown("EquipButton")) << tab;
        m.Tap("EquipButton");
    }
    // Each problem the load returns becomes a failure of its own, and the test still goes on to
    // the checks below.
    for (const auto& problem : m.e().LoadSceneNow(m.e().SceneIndexOf("Level"))) ADD_FAILURE() << problem;
    m.For(0.5);
    auto* gm = game::GameManager::Instance;
    ASSERT_TRUE(gm && gm->Player);
    auto* motor = gm->Player->GetComponent<kit::CharacterMotor>();
    ASSERT_NE(motor, nullptr);
    kit::Gun* gun = motor->ActiveGun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->itemName, second.gunName);
    // The gun was bought but never upgraded, so level 0 applies. LevelDamage is used instead of
    // the raw table because a pistol's accuracy adds to its damage.
    EXPECT_FLOAT_EQ(gun->Damage, static_cast<float>(economy::LevelDamage(second, 0)));
    EXPECT_EQ(gun->magazineSize, static_cast<int>(second.magazineSize[0]));
    EXPECT_TRUE(gun->gameObject().activeInHierarchy());
    // The sniper on the back is the equipped one's.
    ASSERT_GE(motor->holsters.size(), 2u);
    // Holster 1 belongs to the second sniper, the one equipped above, so a level that ignored the
    // choice would point at another holster.
    EXPECT_EQ(game::EnemyManager::Instance->playerSniper.get(), motor->holsters[1].get());
}

}  // namespace
