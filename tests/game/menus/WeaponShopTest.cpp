// The weapon screen: the detail panel's button for every gun state, buying and upgrading with
// their design events in order, the cards, sounds, and the gun records written on each refresh.
#include <cmath>

#include "MenuFixture.h"

namespace {

using namespace menutest;

/// A Glock record of five levels; upgrading from level 2 costs 300 coins.
Json Glock(int level, bool bought, bool selected) {
    // `level` is a zero-based index into the five-entry tables: level 2 reads magazine 14, damage
    // 46 and cost 300. Level 4 is the last one, so its cost of 0 has no level to pay for.
    return {{"isGun", true}, {"isCharacter", false}, {"gunUpgradedLevel", level}, {"gunName", "Glock"},
            {"characterName", ""}, {"comingSoon", false}, {"isBought", bought}, {"isUnlocked", true},
            {"isSelected", selected}, {"gunLevels", {0, 0, 0, 0, 0}}, {"magazineSize", {12, 13, 14, 15, 17}},
            {"accuracyAndZoom", {1, 1.5, 2, 2.5, 3}}, {"gunDamage", {35, 40, 46, 53, 60}},
            {"costToUpgrade", {100, 200, 300, 400, 0}}, {"gunPriceToUnlock", 0}, {"levelToUnlockAt", -1},
            {"unlockCondition", ""}, {"version", 1}};
}

/// The menu with the Glock record saved and the weapon screen open on the pistols.
Menu OpenShop(Json glock, int coins, Json prefs = Json::object()) {
    // A test that names no "UnlockedLevels" gets 1; one that does, such as 0 or 3, keeps its own
    // value.
    prefs["UnlockedLevels"] = prefs.value("UnlockedLevels", 1);
    prefs["ResetGunObjectsV4"] = 1;
    // Written after the caller's prefs, so the `coins` argument wins over a "Coins" entry in
    // `prefs`.
    prefs["Coins"] = coins;
    // Prefs and gun record go in together, before scene 0 starts, so the menu comes up with the
    // state under test instead of being changed afterwards.
    Menu m = StartMenu(prefs, {{"Glock_ProgressionData.json", glock.dump()}});
    m.For(1);
    m.Tap("WeaponTabButton");
    m.For(0.3);
    return m;
}

// The visibility of the five action buttons as one value. The defaulted comparison covers all the
// fields, so an extra visible button fails a case just as a missing one does.
struct Buttons {
    bool equip, maxed, upgrade, upgradeAd, buyAd;
    bool operator==(const Buttons&) const = default;
};
// Menu::Shown gives false both for an inactive object and for a name that is not found, so a
// renamed button reads as hidden here.
Buttons ShownButtons(Menu& m) {
    return {m.Shown("EquipButton"), m.Shown("MaxedButton"), m.Shown("UpgradeButton"), m.Shown("UpgradeWithAdButton"),
            m.Shown("BuyWithAdButton")};
}

TEST(WeaponShop, DetailPanelShowsTheOneButtonTheGunsStateAllows) {
    struct Case {
        const char* what;
        Json glock;
        int coins;
        Buttons expected;
    };
    // The 300 and 299 coin cases sit on either side of costToUpgrade[2] = 300: having exactly the
    // price is enough, and one coin less switches to the ad button. The last case has plenty of
    // coins, so the top level alone must bring up the maxed button.
    const Case cases[] = {
        {"not bought", Glock(2, false, false), 5000, {false, false, false, false, true}},
        {"bought, not equipped", Glock(2, true, false), 5000, {true, false, false, false, false}},
        {"equipped, 300 coins for a 300 upgrade", Glock(2, true, true), 300, {false, false, true, false, false}},
        {"equipped, 299 coins", Glock(2, true, true), 299, {false, false, false, true, false}},
        {"equipped at the last level", Glock(4, true, true), 5000, {false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own host and prefs, and both end with the loop pass, so no coins or
        // gun state reach the next case.
        Menu m = OpenShop(c.glock, c.coins);
        ASSERT_TRUE(m.Shown("WeaponScreen"));
        EXPECT_EQ(ShownButtons(m), c.expected);
        EXPECT_EQ(m.wm().gunTitleText->text, "GLOCK");
        // The label counts from one while the record counts from zero: stored level 2 is shown as
        // "Level 3".
        EXPECT_EQ(m.wm().gunLevelText->text, "Level " + std::to_string(c.glock["gunUpgradedLevel"].get<int>() + 1));
    }
}

TEST(WeaponShop, UpgradingForCoinsSpendsThemAfterTheRecordIsSaved) {
    Menu m = OpenShop(Glock(2, true, true), 300, {{"ForcedUpgrade", 1}});
    // Opening the shop leaves trace records of its own. Searching from this index on limits the
    // checks to what the tap causes.
    const std::size_t from = m.records().size();
    m.Tap("UpgradeButton");
    m.For(0.3);
    EXPECT_EQ(m.Int("Coins", -1), 0);
    EXPECT_EQ(m.wm().Pistols()[0].gunUpgradedLevel, 3);
    // OpenShop was given "ForcedUpgrade" 1, so reading 0 here means the upgrade cleared it; the -1
    // fallback would expose a missing key.
    EXPECT_EQ(m.Int("ForcedUpgrade", -1), 0);
    EXPECT_EQ(m.Names("design", from), (std::vector<std::string>{"Weapons:Pistol:Glock:Upgrade"}));
    // Level 3 reads gunDamage[3] = 53 and accuracyAndZoom[3] = 2.5, the latter shown in the fire
    // rate text. The bar is measured against the last level's damage of 60, so it fills to 53/60,
    // about 0.88.
    EXPECT_EQ(m.wm().damageText->text, "53");
    EXPECT_EQ(m.wm().fireRateText->text, "2.5");
    EXPECT_FLOAT_EQ(m.wm().damageFill->fillAmount, 53.0f / 60.0f) << "the bar has run its 0.25 s";
    // The record with the new level reaches the disk before the coins leave, so a crash between
    // the two never takes the coins alone.
    std::ptrdiff_t fileAt = -1, coinsAt = -1;
    // Keeps the first matching index of each kind; later writes of the same file or key do not
    // move it.
    for (std::size_t i = from; i < m.records().size(); ++i) {
        const auto& r = m.records()[i];
        if (fileAt < 0 && r.value("kind", "") == "file" && r.value("path", "") == "Glock_ProgressionData.json")
            fileAt = static_cast<std::ptrdiff_t>(i);
        if (coinsAt < 0 && r.value("kind", "") == "pref" && r.value("key", "") == "Coins")
            coinsAt = static_cast<std::ptrdiff_t>(i);
    }
    // Both must be found before they are compared: a `fileAt` left at -1 would pass the order
    // check below without any file record.
    ASSERT_GE(fileAt, 0);
    ASSERT_GE(coinsAt, 0);
    EXPECT_LT(fileAt, coinsAt);
    // Reads the record back through the storage, so the check covers the saved text and not just
    // the manager's copy in memory.
    auto text = m.e().Get<engine::Storage>()->files().ReadText("Glock_ProgressionData.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text)["gunUpgradedLevel"], 3) << "what the level's gun reads";
}

// Starts with 0 coins against a price of 300, which is what brings up the ad button instead of the
// coin one.
TEST(WeaponShop, RewardedUpgradeSendsItsEventsWhetherOrNotTheAdPlays) {
    Menu m = OpenShop(Glock(2, true, true), 0);
    std::size_t from = m.records().size();
    m.Tap("UpgradeWithAdButton");
    m.For(0.1);
    EXPECT_EQ(m.Names("design", from), (std::vector<std::string>{"Weapons:Pistol:Glock:UpgradeRewarded:Ad",
                                                                  "Weapons:Pistol:Glock:UpgradeRewarded"}));
    EXPECT_TRUE(m.Has("log", "User did not watch AD", from)) << "no ad can be shown here";
    EXPECT_EQ(m.wm().Pistols()[0].gunUpgradedLevel, 2);
    EXPECT_EQ(m.Int("Coins", -1), 0);

    from = m.records().size();
    // Reports a watched ad directly, as none can be played here. The earlier failed attempt must
    // not prevent this one from raising the level from 2 to 3.
    m.wm().HandleRewardResult(true);
    EXPECT_EQ(m.Names("design", from), (std::vector<std::string>{"Weapons:Pistol:Glock:UpgradeRewarded:Given"}));
    EXPECT_EQ(m.wm().Pistols()[0].gunUpgradedLevel, 3);
}

TEST(WeaponShop, BuyingThroughAnAdOwnsTheGunWithoutEquippingIt) {
    Menu m = OpenShop(Glock(0, false, false), 0);
    std::size_t from = m.records().size();
    m.Tap("BuyWithAdButton");
    m.For(0.1);
    EXPECT_EQ(m.Names("design", from), (std::vector<std::string>{"Weapons:Pistol:Glock:Buy"}));
    EXPECT_FALSE(m.wm().Pistols()[0].isBought) << "a failed ad changes nothing";
    EXPECT_TRUE(m.Shown("BuyWithAdButton"));

    m.wm().HandleRewardResult(true);
    // No frame runs between the calls and checks from here on, so the reward and the equip tap
    // must update both the record and the buttons at once.
    EXPECT_TRUE(m.wm().Pistols()[0].isBought);
    EXPECT_FALSE(m.wm().Pistols()[0].isSelected);
    EXPECT_TRUE(m.Shown("EquipButton"));
    m.Tap("EquipButton");
    EXPECT_TRUE(m.wm().Pistols()[0].isSelected);
    EXPECT_TRUE(m.Shown("UpgradeWithAdButton")) << "equipped with no coins for the next level";
}

TEST(WeaponShop, CardsShowPricesMaxedAndLockedStates) {
    // The second pistol owned at its top level, not equipped; the third is coming soon (the
    // flag travels in its saved record).
    Json second = Glock(4, true, false);
    // The copies differ from the Glock record in name and flags alone. The name also forms the
    // file name, where the space in "Desert Eagle" is kept.
    second["gunName"] = "Magnum";
    Json third = Glock(0, false, false);
    third["gunName"] = "Desert Eagle";
    third["comingSoon"] = true;
    third["isUnlocked"] = false;
    // OpenShop saves a single gun record, so this test starts the menu itself to put three in
    // place.
    Menu m = StartMenu({{"UnlockedLevels", 1}, {"ResetGunObjectsV4", 1}, {"Coins", 0}},
                       {{"Glock_ProgressionData.json", Glock(1, true, true).dump()},
                        {"Magnum_ProgressionData.json", second.dump()},
                        {"Desert Eagle_ProgressionData.json", third.dump()}});
    m.For(1);
    m.Tap("WeaponTabButton");
    m.For(0.1);
    auto& cards = m.wm().gunDetails;
    EXPECT_EQ(cards[1].gunPriceText->text, "MAXED!");
    EXPECT_TRUE(cards[1].priceObject->activeSelf());
    EXPECT_TRUE(cards[0].equippedObject->activeSelf());
    // The Glock is at level 1 here, so the next price is costToUpgrade[1] = 200.
    EXPECT_EQ(m.wm().gunPriceOnBtn->text, "200") << "the equipped gun's next upgrade";
    EXPECT_TRUE(cards[2].unlockedStatusObj->activeSelf());
    EXPECT_EQ(cards[2].unlockedStatusObj->GetComponentInChildren<engine::Text>()->text, "Coming Soon");
    EXPECT_EQ(cards[0].panelObj->sprite, m.wm().unlockedBG) << "the shown gun's card is highlighted";
    EXPECT_EQ(cards[1].panelObj->sprite, m.wm().lockedBG);
}

TEST(WeaponShop, TappingALockedGunKeepsShowingThePreviousOne) {
    Menu m = OpenShop(Glock(0, true, true), 0, {{"UnlockedLevels", 0}});
    const std::size_t from = m.records().size();
    m.Tap("GunCard1");  // the second pistol unlocks later
    // Card numbers start at 0, so GunCard1 would have selected index 1. Both the manager's field
    // and the stored pref have to stay at 0.
    EXPECT_EQ(m.wm().selectedGun, 0);
    EXPECT_EQ(m.Int("selectedGun", -1), 0);
    EXPECT_EQ(m.wm().gunTitleText->text, "GLOCK");
    EXPECT_EQ(m.Names("sound", from), (std::vector<std::string>{"comingSoon"}));
}

TEST(WeaponShop, SwitchingTypesIsSilentButTappingACardPlaysTheSelectionSound) {
    Menu m = OpenShop(Glock(0, true, true), 0, {{"UnlockedLevels", 3}});
    std::size_t from = m.records().size();
    m.Tap("SniperTab");
    EXPECT_EQ(m.Int("SniperSelected"), 1);
    EXPECT_EQ(m.Int("PistolSelected", -1), 0);
    EXPECT_TRUE(m.Names("sound", from).empty());
    EXPECT_TRUE(m.Has("design", "Weapons:Sniper", from));
    from = m.records().size();
    // The cards are shared by the gun types: after the switch above, card 0 stands for a sniper
    // and no longer for the Glock.
    m.Tap("GunCard0");  // the first sniper is unlocked at three completed levels
    EXPECT_EQ(m.Names("sound", from), (std::vector<std::string>{"gunSelected"}));
    EXPECT_EQ(m.wm().gunTitleText->text, "DESERT TECH SRS");
    EXPECT_TRUE(m.Shown("DesertTechSRSModel"));
    EXPECT_FALSE(m.Shown("GlockModel"));
    // Every refresh rewrites every gun's record.
    int written = 0;
    // Each comparison adds 0 or 1, so the sum counts file writes since the card was tapped.
    // Matching the number of guns also shows that one tap causes one refresh, not two.
    for (std::size_t i = from; i < m.records().size(); ++i)
        written += m.records()[i].value("kind", "") == "file" && m.records()[i].value("op", "") == "write";
    EXPECT_EQ(written, static_cast<int>(m.wm().Pistols().size() + m.wm().Snipers().size()));

    // Refreshes follow each other faster than the viewer starts, and the shown model still turns.
    m.Tap("GunCard0");
    engine::GameObject* model = m.e().Find("DesertTechSRSModel");
    ASSERT_TRUE(model);
    // A copy taken before the frames run; the model's own rotation moves on during the next
    // second.
    const engine::Quat before = model->transform().rotation();
    m.For(1);
    // For unit quaternions the absolute dot product is the cosine of half the angle between them,
    // and the sign is dropped because q and -q are the same turn. A value below 0.9999 means a
    // turn of more than about 1.6 degrees.
    EXPECT_LT(std::abs(glm::dot(before, model->transform().rotation())), 0.9999f) << "the idle spin runs";
}

TEST(WeaponShop, EventNamesDropTheWhiteSpaceOfTheGunsName) {
    EXPECT_EQ(game::WeaponManager::RemoveWhitespace("Desert Tech SRS"), "DesertTechSRS");
    EXPECT_EQ(game::WeaponManager::RemoveWhitespace(" a\tb\nc "), "abc");
}

}  // namespace
