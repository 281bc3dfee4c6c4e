// The autoplay bot in the main menu: it presses Play, and at a gate level visits the shop,
// upgrades, comes back and plays, all by the menu's buttons.
#include "MenuFixture.h"
#include "tests/support/ScenarioHost.h"

namespace {

using namespace menutest;

TEST(MenuBot, ForcedUpgradeVisitsTheShopThenPlays) {
    Json sc = {{"prefs", {{"UnlockedLevels", 10}, {"ForcedUpgrade", 1}, {"Coins", 1000}, {"StartCutScene", 6676}}},
               {"autoplay", true}};
    std::string error;
    Menu m{testsupport::StartScenario(sc, "bot.json", &error)};
    ASSERT_TRUE(m.host) << error;
    const int cost = static_cast<int>(m.mm().pistols.front().costToUpgrade.front());
    for (int i = 0; i < 60 * 12 && m.SceneLoadAt("Level") < 0; ++i) m.host->Frame();

    auto designs = m.Names("design");
    auto at = [&](const std::string& name) {
        auto it = std::find(designs.begin(), designs.end(), name);
        return it == designs.end() ? -1 : static_cast<int>(it - designs.begin());
    };
    const int upgrade = at("Weapons:Pistol:Glock:Upgrade");
    ASSERT_GE(at("MainMenu:Play"), 0);
    ASSERT_GE(upgrade, 0) << "the bot upgraded in the shop";
    EXPECT_LT(at("MainMenu:Play"), at("Weapons"));
    EXPECT_EQ(m.Int("Coins"), 1000 - cost) << "one upgrade of the first pistol, not more";
    EXPECT_EQ(m.Int("ForcedUpgrade", -1), 0);
    EXPECT_EQ(m.Int("BeenToShop", -1), 0) << "the second Play is a normal one";
    EXPECT_GT(m.SceneLoadAt("Level"), 0) << "and the level loads";
}

}  // namespace
