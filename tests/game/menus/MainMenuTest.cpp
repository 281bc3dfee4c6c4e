// The main menu: the first-run path, the forced-upgrade gate, the chapter screen and its files,
// keys, settings and the gun records it prepares.
#include <unistd.h>

#include <filesystem>
#include <set>

#include "MenuFixture.h"
#include "engine/tween/Tween.h"
#include "game/level/ChapterData.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace {

using namespace menutest;
namespace fs = std::filesystem;

// Drives the main menu as a player would and checks what it shows, stores and reports. Each test
// starts its own menu from chosen preferences and files, lets it run for some seconds, taps
// buttons by name or calls the menu directly, then looks at visible objects, preferences and the
// host's records. Tests that tap from the chapter screen first run the menu for a second, because
// the loading screen covers the first 0.75 s. The records keep growing, so a test interested in
// one action notes their count beforehand and reads on from there.
TEST(MainMenu, FirstRunGoesStraightToTheLevelAfterBothLoadingScreens) {
    Menu m = StartMenu();
    m.For(3.2);
    // 0.75 s of loading screen, then Play's own 2 s loading screen, then the level scene.
    auto designs = m.Names("design");
    ASSERT_GE(designs.size(), 3u);
    EXPECT_EQ(designs[0], "LoadingScreen");
    EXPECT_TRUE(m.Has("design", "MainMenu:Play"));
    EXPECT_FALSE(m.Has("design", "MainMenu")) << "the chapter screen is never shown";
    // The sum is 2.767 s, so a load between 2.717 and 2.817 s passes, well inside the 3.2 s the
    // menu has run.
    EXPECT_NEAR(m.SceneLoadAt("Level"), 0.017 + 0.75 + 2.0, 0.05);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(m.Int("BeenToShop", -1), 0);
}

TEST(MainMenu, ForcedUpgradeGateStopsPlayOnlyAtItsLevels) {
    struct Case {
        int unlocked, forced;
        bool dialog;
    };
    // The levels that stop Play are tried beside close neighbours that do not: 10 against 11, 41
    // against 40, 47 against 46. The pair 10 and 0 shows that the level alone is not enough
    // without the ForcedUpgrade key.
    for (Case c : {Case{10, 1, true}, Case{11, 1, false}, Case{10, 0, false}, Case{41, 1, true}, Case{40, 1, false},
                   Case{47, 1, true}, Case{46, 1, false}, Case{5, 1, true}}) {
        SCOPED_TRACE("UnlockedLevels " + std::to_string(c.unlocked) + ", ForcedUpgrade " + std::to_string(c.forced));
        Menu m = StartMenu({{"UnlockedLevels", c.unlocked}, {"ForcedUpgrade", c.forced}});
        m.For(1);
        ASSERT_TRUE(m.Shown("PlayButton"));
        m.Tap("PlayButton");
        // Longer than Play's 2 s loading screen, so without the dialog the level scene has been
        // loaded by now.
        m.For(2.2);
        EXPECT_EQ(m.Shown("UpgradeDialog"), c.dialog);
        if (c.dialog) {
            EXPECT_FALSE(m.Shown("Footer"));
        }
        // Play writes this key in both cases: 1 when the gate stops it, 0 when it goes through.
        EXPECT_EQ(m.Int("BeenToShop", -1), c.dialog ? 1 : 0);
        EXPECT_EQ(m.SceneLoadAt("Level") > 0, !c.dialog);
    }
}

TEST(MainMenu, PlayAnywayFromTheDialogLoadsTheLevelWithoutTouchingTheGateKeys) {
    // Haptics are stored as off on purpose: the vibration checked at the end can only come if the
    // menu's start switched them back on.
    Menu m = StartMenu({{"UnlockedLevels", 10}, {"ForcedUpgrade", 1}, {"HapticsStatus", 0}});
    m.For(1);
    m.Tap("PlayButton");
    m.For(0.1);
    ASSERT_TRUE(m.Shown("UpgradeDialog"));
    // Taken after the Play tap, because that tap itself writes BeenToShop when the dialog opens
    // and would fail the check below.
    const std::size_t from = m.records().size();
    m.Tap("PlayAnywayButton");
    m.For(2.2);
    EXPECT_GT(m.SceneLoadAt("Level"), 0);
    for (std::size_t i = from; i < m.records().size(); ++i) {
        const auto& r = m.records()[i];
        // Only preference writes matter here. Other kinds of record are passed over.
        if (r.value("kind", "") != "pref") continue;
        EXPECT_NE(r.value("key", ""), "BeenToShop");
        EXPECT_NE(r.value("key", ""), "ForcedUpgrade");
    }
    bool rigid = false;
    for (std::size_t i = from; i < m.records().size(); ++i)
        rigid |= m.records()[i].value("kind", "") == "haptic" && m.records()[i].value("preset", "") == "RigidImpact";
    EXPECT_TRUE(rigid) << "the menu's start turned haptics on";
}

TEST(MainMenu, UpgradeDialogLeadsToTheWeaponScreenWithTheFooter) {
    Menu m = StartMenu({{"UnlockedLevels", 10}, {"ForcedUpgrade", 1}});
    m.For(1);
    m.Tap("PlayButton");
    // The dialog opens without Play's 2 s loading screen, so a short wait is enough.
    m.For(0.1);
    m.Tap("UpgradeNowButton");
    m.For(0.1);
    EXPECT_TRUE(m.Shown("WeaponScreen"));
    EXPECT_TRUE(m.Shown("Footer"));
    EXPECT_FALSE(m.Shown("UpgradeDialog"));
    EXPECT_TRUE(m.Shown("TutorialHand")) << "the shop points at the upgrade while it is forced";
}

TEST(MainMenu, OutOfRangeChapterOrNoCompletedLevelResetsTheCurrentChapter) {
    struct Case {
        int unlocked, chapter, expected;
    };
    // The menu holds eight chapters: 7 is the last, 8 one past it.
    for (Case c : {Case{1, 8, 0}, Case{1, 7, 7}, Case{1, 1, 1}, Case{0, 1, 0}}) {
        SCOPED_TRACE("UnlockedLevels " + std::to_string(c.unlocked) + ", CurrentChapter " + std::to_string(c.chapter));
        Menu m = StartMenu({{"UnlockedLevels", c.unlocked}, {"CurrentChapter", c.chapter}});
        m.mm().InitChapters();
        EXPECT_EQ(m.Int("CurrentChapter", -1), c.expected);
    }
}

TEST(MainMenu, ChapterScreenMarksTheLevelsDoneAndHighlightsTheNext) {
    // A saved chapter file wins over the built-in resource.
    Json chapter = {{"chapterName", "Chapter2"}, {"chapterDescription", "Five levels"}, {"location", "Docks"},
                    {"mission", "Hold"}, {"startingIndexForLevel", 9}, {"levelDetails", Json::array()}};
    // Numbers run from 10 to 14, rewards from 100 to 500 and targets from 1 to 5. No two levels
    // share a value, so a screen reading the wrong entry shows a wrong text.
    for (int i = 0; i < 5; ++i)
        chapter["levelDetails"].push_back({{"isBoss", i == 4}, {"levelImage", "brick"}, {"levelNumber", 10 + i},
                                           {"levelReward", 100 * (i + 1)}, {"totalTarget", i + 1}});
    // Twelve levels done minus the chapter's start at 9 gives position 3: the fourth entry, with
    // level number 13, target 4 and reward 400.
    Menu m = StartMenu({{"UnlockedLevels", 12}, {"CurrentChapter", 1}}, {{"Chapter2.json", chapter.dump()}});
    m.For(1);
    ASSERT_TRUE(m.Shown("ChapterScreen"));
    EXPECT_TRUE(m.Has("log", "Chapter data loaded from: " + (m.host->dataDir() / "Chapter2.json").string()));
    // Chapter 1 has no saved file in this run, so the same start also covers the fallback to the
    // built-in resource.
    EXPECT_TRUE(m.Has("log", "Chapter data loaded from Resources: Chapter1.json"));
    auto& w = m.mm().chaptersItemsForInspector;
    EXPECT_EQ(w.txtName->text, "Level 13");
    EXPECT_EQ(w.txtDescription->text, "Five levels");
    EXPECT_EQ(w.txtTarget->text, "4") << "level 13 is the fourth of the chapter";
    EXPECT_EQ(w.txtReward->text, "400");
    ASSERT_EQ(m.mm().chapterLevelBarObj.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        engine::GameObject* seg = m.mm().chapterLevelBarObj[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(seg);
        // The first child of a segment is its done mark. Levels 10 to 12 are complete, so segments
        // 0 to 2 show it and the next level's segment does not.
        EXPECT_EQ(seg->transform().GetChild(0)->gameObject().activeSelf(), i < 3) << "done mark of segment " << i;
    }
    EXPECT_TRUE(engine::Tween::IsTweening(&m.mm().chapterLevelBarObj[3]->transform().GetChild(1)->gameObject()))
        << "the next level's highlight pulses";
    EXPECT_FALSE(engine::Tween::IsTweening(&m.mm().chapterLevelBarObj[4]->transform().GetChild(1)->gameObject()));
}

// Each of the campaign's chapters shows its own texts, picture and boss on the chapter screen,
// from its built-in record.
TEST(MainMenu, EveryChapterShowsItsOwnTextsPictureAndBoss) {
    // The list is copied because the menu it comes from is a temporary that ends with this
    // statement.
    std::vector<game::ChapterData> chapters = StartMenu({{"UnlockedLevels", 1}}).mm().chapters;
    ASSERT_EQ(chapters.size(), 8u);
    // One set each for location, description, mission and picture, filled with one entry per
    // chapter.
    std::set<std::string> seen[4];
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        const game::ChapterData& chapter = chapters[c];
        SCOPED_TRACE(chapter.chapterName);
        ASSERT_FALSE(chapter.levelDetails.empty());
        // The first level of the chapter is next.
        Menu m = StartMenu({{"UnlockedLevels", chapter.startingIndexForLevel}, {"CurrentChapter", static_cast<int>(c)}});
        m.mm().InitChapters();
        auto& w = m.mm().chaptersItemsForInspector;
        ASSERT_TRUE(w.txtLocation && w.txtDescription && w.txtMission && w.bossImage && w.imgChapter);
        EXPECT_EQ(w.txtLocation->text, chapter.location);
        EXPECT_EQ(w.txtDescription->text, chapter.chapterDescription);
        EXPECT_EQ(w.txtMission->text, chapter.mission);
        // Sprites count from 1 and chapters from 0, so chapter 0 shows "boss1".
        EXPECT_EQ(w.bossImage->sprite, "boss" + std::to_string(c + 1));
        EXPECT_EQ(w.txtTarget->text, std::to_string(chapter.levelDetails[0].totalTarget));
        EXPECT_EQ(m.mm().chapterLevelBarObj.size(), chapter.levelDetails.size());
        // Checked separately because a single empty text would still count as a distinct entry in
        // its set.
        for (const std::string* text : {&w.txtLocation->text, &w.txtDescription->text, &w.txtMission->text, &w.imgChapter->sprite})
            EXPECT_FALSE(text->empty());
        seen[0].insert(w.txtLocation->text);
        seen[1].insert(w.txtDescription->text);
        seen[2].insert(w.txtMission->text);
        seen[3].insert(w.imgChapter->sprite);
    }
    // A set drops repeats, so two chapters sharing a text would leave seven entries for eight
    // chapters.
    for (auto& texts : seen) EXPECT_EQ(texts.size(), chapters.size()) << "no two chapters share a text or picture";
}

TEST(MainMenu, ChapterFileThatDoesNotParseKeepsTheBuiltInDataUntilTheNextSave) {
    // The object is never closed, so the parser rejects the whole text before any field is looked
    // at.
    Menu m = StartMenu({{"UnlockedLevels", 1}}, {{"Chapter1.json", "{\"chapterName\": 3"}});
    EXPECT_EQ(m.ErrorsMentioning("Chapter1.json"), 1);
    game::ChapterData& c = m.mm().chapters[0];
    EXPECT_EQ(c.location, "Quillmoor Harbour") << "the built-in resource";
    // The save writes the built-in values over the broken file. Reading it back below shows that
    // the text is valid again and that no level was lost.
    c.SaveToJson(m.e());
    auto text = m.e().Get<engine::Storage>()->files().ReadText("Chapter1.json");
    ASSERT_TRUE(text);
    game::ChapterData reread;
    std::string problem;
    EXPECT_TRUE(game::ChapterData::ApplyLoadedData(Json::parse(*text), reread, &problem)) << problem;
    EXPECT_EQ(reread.location, "Quillmoor Harbour");
    EXPECT_EQ(reread.levelDetails.size(), c.levelDetails.size());
}

TEST(MainMenu, ChapterNamesNeverLeaveTheDataDirectory) {
    // Covers a step to the parent, a subdirectory, the bare parent name, an empty name and a
    // backslash, which is a path separator on some platforms.
    for (const char* name : {"../outside", "sub/inner", "..", "", "a\\b"}) {
        std::string problem;
        EXPECT_FALSE(game::IsPlainFileStem(name, &problem)) << name;
        EXPECT_FALSE(problem.empty());
    }
    // A space is allowed, and the caller may pass null when it does not need the reason.
    EXPECT_TRUE(game::IsPlainFileStem("Chapter 1", nullptr));
    Menu m = StartMenu({{"UnlockedLevels", 1}});
    game::ChapterData evil;
    evil.chapterName = "../evil";
    evil.SaveToJson(m.e());
    evil.LoadFromJson(m.e());
    EXPECT_EQ(m.ErrorsMentioning("\"../evil\""), 2) << "one for the save, one for the load";
    // This is where the name would lead if it were simply joined to the data directory.
    EXPECT_FALSE(fs::exists(m.host->dataDir().parent_path() / "evil.json"));
}

TEST(MainMenu, KeyButtonShowsFromFourCompletedLevels) {
    // The two sides of the limit: hidden at 3, shown at 4.
    for (auto [unlocked, shown] : {std::pair{3, false}, std::pair{4, true}}) {
        Menu m = StartMenu({{"UnlockedLevels", unlocked}});
        m.For(0.1);
        EXPECT_EQ(m.Shown("KeyButton"), shown) << unlocked;
    }
}

TEST(MainMenu, KeysShowTheirIconsAndOpenTheBoxPanelFromThree) {
    // Four levels make the key button visible, and two keys are one short of what opens the box
    // panel.
    Menu m = StartMenu({{"UnlockedLevels", 4}, {"TotalKeysCollectedString", 2}});
    m.For(1);
    EXPECT_TRUE(m.Shown("Key0"));
    EXPECT_TRUE(m.Shown("Key1"));
    EXPECT_FALSE(m.Shown("Key2"));
    m.Tap("KeyButton");
    EXPECT_TRUE(m.Shown("FindMoreKeysPanel"));
    // The panel is looked at 0.6 s and 0.8 s after the tap, on either side of its 0.7 s.
    m.For(0.6);
    EXPECT_TRUE(m.Shown("FindMoreKeysPanel"));
    m.For(0.2);
    EXPECT_FALSE(m.Shown("FindMoreKeysPanel")) << "hidden again after 0.7 s";

    m.mm().GiveKey();
    EXPECT_EQ(m.Int("TotalKeysCollectedString"), 3);
    EXPECT_TRUE(m.Shown("Key2"));
    m.mm().GiveKey();
    EXPECT_EQ(m.Int("TotalKeysCollectedString"), 3) << "three keys at most";
    m.Tap("KeyButton");
    m.For(0.1);
    EXPECT_TRUE(m.Shown("KeyPanel"));
    EXPECT_FALSE(m.Shown("FindMoreKeysPanel"));

    // The level's reward-box panel, opened from the menu: a box takes a key and the menu's key row
    // follows; its coins land in the balance after the flight.
    const int coins = m.Int("Coins");
    m.Tap("RewardBoxClose1");
    EXPECT_EQ(m.Int("TotalKeysCollectedString"), 2);
    EXPECT_FALSE(m.Shown("Key2"));
    m.For(4.5);
    // The payout is not a fixed sum: anything from 20 to 49 coins is accepted, both ends included.
    EXPECT_GE(m.Int("Coins") - coins, 20);
    EXPECT_LE(m.Int("Coins") - coins, 49);
}

TEST(MainMenu, EveryStartTurnsEffectsAndHapticsOnAndMusicDown) {
    // Each stored value differs from the one the start must write, so a start that left one alone
    // would fail. The sliders are checked as well, since they have to show the new values.
    Menu m = StartMenu({{"UnlockedLevels", 1}, {"sfxVolume", 0.4}, {"MusicVolume", 0.9}, {"HapticsStatus", 0}});
    EXPECT_FLOAT_EQ(m.prefs().GetFloat("sfxVolume", 0), 1.0f);
    EXPECT_FLOAT_EQ(m.prefs().GetFloat("MusicVolume", 0), 0.15f);
    EXPECT_EQ(m.Int("HapticsStatus"), 1);
    EXPECT_FLOAT_EQ(m.mm().sfxSlider->value, 1.0f);
    EXPECT_FLOAT_EQ(m.mm().soundSlider->value, 0.15f);
}

TEST(MainMenu, SettingsOpenedFromTheWeaponScreenReportTheirWayBack) {
    Menu m = StartMenu({{"UnlockedLevels", 1}});
    m.For(1);
    m.Tap("WeaponTabButton");
    // Leaves out the design events of the start and of the weapon tab, so the list at the end can
    // be compared whole.
    const std::size_t from = m.records().size();
    m.Tap("SettingsButton");
    EXPECT_TRUE(m.Shown("SettingsScreen"));
    EXPECT_FALSE(m.Shown("Header"));
    EXPECT_FALSE(m.Shown("WeaponScreen"));
    m.Tap("HapticsOffButton");
    EXPECT_EQ(m.Int("HapticsStatus", -1), 0);
    EXPECT_TRUE(m.Shown("HapticsOnButton"));
    EXPECT_FALSE(m.Shown("HapticsOffButton"));
    // Called directly because the two buttons only stand for on and off. The value 2 is stored as
    // it is and the visible button stays the one from the tap before.
    m.mm().ToggleHaptics(2);
    EXPECT_EQ(m.Int("HapticsStatus", -1), 2);
    EXPECT_TRUE(m.Shown("HapticsOnButton")) << "any other value only writes the key";
    m.mm().soundSlider->SetValue(0.5f);
    EXPECT_FLOAT_EQ(m.prefs().GetFloat("MusicVolume", 0), 0.5f);
    m.Tap("CloseSettingsButton");
    // Closing leads to the chapter screen even though the settings were opened from the weapon
    // screen. Only the design events tell where the player came from.
    EXPECT_TRUE(m.Shown("ChapterScreen"));
    EXPECT_TRUE(m.Shown("Header"));
    auto designs = m.Names("design", from);
    EXPECT_EQ(designs, (std::vector<std::string>{"Weapons:Settings", "Weapons:Settings:Home", "MainMenu"}));
}

TEST(MainMenu, SettingsMrecNeedsItsGapOverAndTheRemoteSwitch) {
    Menu m = StartMenu({{"UnlockedLevels", 1}});
    m.For(1);
    auto* ads = QuillmoorMonetization::AdsManagement::AdsManager::Instance;
    ASSERT_TRUE(ads);
    // Lists the MREC ad calls recorded since the given index as "name location", in call order, so
    // one comparison covers which calls were made, where and in what sequence.
    auto mrecCalls = [&](std::size_t from) {
        std::vector<std::string> calls;
        for (std::size_t i = from; i < m.records().size(); ++i) {
            const auto& r = m.records()[i];
            if (r.value("kind", "") == "ad_call" && r.value("name", "").find("Mrec") != std::string::npos)
                calls.push_back(r.value("name", "") + " " + r.value("location", ""));
        }
        return calls;
    };
    // The flag is set by hand to test both states without waiting for the gap to run out.
    ads->mrecGapOver = false;
    std::size_t from = m.records().size();
    m.mm().SettingsScreen();
    m.mm().CloseSettingsScreen();
    EXPECT_TRUE(mrecCalls(from).empty()) << "the MREC gap is not over";
    ads->mrecGapOver = true;
    from = m.records().size();
    m.mm().SettingsScreen();
    m.mm().CloseSettingsScreen();
    // Opening the settings shows the ad and closing them hides it. A missing hide would leave it
    // over the chapter screen.
    EXPECT_EQ(mrecCalls(from), (std::vector<std::string>{"ShowMrec Settings", "HideMrec None"}));
}

TEST(MainMenu, RewardedCoinsComeOnlyWithAWatchedAd) {
    Menu m = StartMenu({{"UnlockedLevels", 1}, {"Coins", 20}});
    m.For(1);
    m.Tap("FreeCoinsButton");
    m.For(0.5);
    EXPECT_EQ(m.Int("Coins"), 20) << "no ad can be shown here";
    // Hands the menu the result of a watched ad directly, as none can play here: 20 coins plus the
    // 1000 reward make 1020.
    m.mm().RewardedCoinsResult(true);
    EXPECT_EQ(m.Int("Coins"), 1020);
}

TEST(MainMenu, ReturnFromALevelToTheShopOpensTheAskedScreen) {
    for (auto [charShop, screen] : {std::pair{0, "WeaponScreen"}, std::pair{1, "AgentScreen"}}) {
        Menu m = StartMenu({{"UnlockedLevels", 2}, {"GoToShop", 1}, {"CharShop", charShop}});
        // A tenth of a second is far less than the usual loading screen, so the shop must open
        // without it.
        m.For(0.1);
        EXPECT_TRUE(m.Shown(screen)) << charShop;
        EXPECT_FALSE(m.Shown("ChapterScreen"));
        EXPECT_FALSE(m.Shown("LoadingScreen"));
        // The request is used up once it is served. Left at 1, it would send the next start to the
        // shop as well.
        EXPECT_EQ(m.Int("GoToShop", -1), 0);
    }
}

TEST(MainMenu, SettingsFromTheCharacterScreenReturnToTheChapterScreenAlone) {
    Menu m = StartMenu({{"UnlockedLevels", 1}});
    m.For(1);
    m.Tap("AgentTabButton");
    m.Tap("SettingsButton");
    m.Tap("CloseSettingsButton");
    EXPECT_TRUE(m.Shown("ChapterScreen"));
    EXPECT_FALSE(m.Shown("AgentScreen"));
}

TEST(MainMenu, GunResetRunsOnceAndOwnsOnlyTheFirstPistol) {
    // The process id keeps test runs at the same time apart, and clearing the directory first
    // removes what an earlier run with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("menus-reset-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        // Runs in a block of its own so that this menu is gone before the second one starts in the
        // same directory.
        Menu m = StartMenu({{"UnlockedLevels", 0}}, Json::object(), dir.string());
        EXPECT_EQ(m.Int("ResetGunObjectsV4"), 1);
        const auto& p = m.mm().pistols;
        const auto& s = m.mm().snipers;
        ASSERT_GE(p.size(), 2u);
        EXPECT_TRUE(p[0].isUnlocked && p[0].isBought && p[0].isSelected);
        for (std::size_t i = 1; i < p.size(); ++i) EXPECT_FALSE(p[i].isUnlocked || p[i].isBought || p[i].isSelected);
        for (const auto& g : s) EXPECT_FALSE(g.isUnlocked || g.isBought || g.isSelected) << g.gunName;
        // The reset must leave a file for each gun, not only for the one it hands to the player.
        for (const auto* list : {&p, &s})
            for (const auto& g : *list) EXPECT_TRUE(fs::exists(dir / g.FileName())) << g.FileName();
        // An upgrade made in this run...
        auto& glock = m.mm().pistols[0];
        glock.gunUpgradedLevel = 2;
        // The second start can only see level 2 if this call writes the record to its file.
        glock.SetCurrentStats(m.e());
    }
    {
        // ...is what the next start loads: no second reset.
        Menu m = StartMenu({}, Json::object(), dir.string());
        EXPECT_EQ(m.mm().pistols[0].gunUpgradedLevel, 2);
    }
    fs::remove_all(dir);
}

TEST(MainMenu, GunRecordThatDoesNotParseKeepsTheDesignerValuesAndIsReplaced) {
    // The reset is marked as done, so the broken file is met by the normal load and not simply
    // overwritten by a reset.
    Menu m = StartMenu({{"UnlockedLevels", 1}, {"ResetGunObjectsV4", 1}}, {{"Glock_ProgressionData.json", "{\"isGun\": tru"}});
    EXPECT_EQ(m.ErrorsMentioning("Glock_ProgressionData.json"), 1);
    const auto& glock = m.mm().pistols[0];
    EXPECT_EQ(glock.gunUpgradedLevel, 0);
    auto text = m.e().Get<engine::Storage>()->files().ReadText("Glock_ProgressionData.json");
    ASSERT_TRUE(text);
    // Only asks whether the text parses as JSON, not which values it holds.
    EXPECT_TRUE(Json::accept(*text)) << "the refresh after loading wrote a sound record";
}

}  // namespace
