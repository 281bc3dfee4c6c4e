// The character screen: unlock texts and locks, the rewarded unlock, choosing, and the older
// character records' shared file.
#include "MenuFixture.h"
#include "engine/render/Render.h"
#include "game/menus/Character.h"

namespace {

using namespace menutest;

// Gives the menu a second to settle before tapping the tab, and a short moment afterwards for the
// screen to open. The argument is the number of completed levels, so level index n counts as
// completed from n + 1.
Menu OpenAgents(int unlocked) {
    Menu m = StartMenu({{"UnlockedLevels", unlocked}});
    m.For(1);
    m.Tap("AgentTabButton");
    m.For(0.1);
    return m;
}

TEST(CharacterScreen, ACharacterUnlocksOnceItsLevelIsCompleted) {
    // The third character unlocks at level index 18, shown as level 19.
    for (auto [unlocked, locked] : {std::pair{18, true}, std::pair{19, false}}) {
        // With 18 levels completed the last one done has index 17, so the character stays locked;
        // 19 includes index 18 and opens it.
        SCOPED_TRACE(unlocked);
        Menu m = OpenAgents(unlocked);
        EXPECT_EQ(m.cm().unlockTexts[2]->text, "Unlocks at Level 19");
        EXPECT_EQ(m.cm().characters[2].isUnlocked, !locked);
        EXPECT_EQ(m.cm().lockStatus[2]->activeSelf(), locked);
        // Just over the one-second refresh, so the buttons have been updated at least once since
        // the screen opened.
        m.For(1.1);
        EXPECT_EQ(m.cm().selectionButtons[2]->interactable, !locked) << "buttons follow the locks after 1 s";
    }
}

TEST(CharacterScreen, AnUnlockedCharacterIsGotForAnAdThenChosen) {
    Menu m = OpenAgents(7);  // the second character unlocks at level index 6
    EXPECT_EQ(m.cm().agentName->text, "Cole") << "the screen opens on the chosen character";
    // The character in view is already owned and chosen, so there is nothing to unlock or select
    // and both buttons stay hidden.
    EXPECT_FALSE(m.Shown("UnlockCharacterButton"));
    EXPECT_FALSE(m.Shown("SelectCharacterButton"));
    m.Tap("CharacterButton1");
    EXPECT_EQ(m.cm().agentName->text, "Vex");
    EXPECT_TRUE(m.Shown("VexModel"));
    EXPECT_FALSE(m.Shown("ColeModel"));
    EXPECT_TRUE(m.Shown("UnlockCharacterButton"));
    EXPECT_FALSE(m.Shown("SelectCharacterButton"));

    m.Tap("UnlockCharacterButton");
    m.For(0.1);
    EXPECT_FALSE(m.cm().characters[1].isBought) << "no ad can be shown here";

    // Reports a watched ad directly, which lets the test follow the path after the reward although
    // no ad can run.
    m.cm().HandleRewardResult(true);
    EXPECT_TRUE(m.cm().characters[1].isBought);
    EXPECT_FALSE(m.Shown("UnlockCharacterButton"));
    ASSERT_TRUE(m.Shown("SelectCharacterButton"));
    m.Tap("SelectCharacterButton");
    EXPECT_EQ(m.Int("selectedCharacter"), 1);
    EXPECT_TRUE(m.cm().selectedUI[1]->activeSelf());
    EXPECT_FALSE(m.cm().selectedUI[0]->activeSelf());
    EXPECT_FALSE(m.Shown("SelectCharacterButton"));

    // Closing and reopening views the chosen one, from the saved records.
    m.Tap("PlayTabButton");
    // Clears the flag in memory while the screen is closed. Without this the last checks could
    // pass on the old value and would not show that reopening reads the saved record.
    m.cm().characters[1].isSelected = false;
    m.Tap("AgentTabButton");
    EXPECT_EQ(m.cm().agentName->text, "Vex");
    EXPECT_TRUE(m.cm().characters[1].isSelected);
    EXPECT_TRUE(m.e().Get<engine::Storage>()->files().Exists("Vex_ProgressionData.json"));
}

TEST(CharacterScreen, TheLevelPlaysTheChosenCharacter) {
    for (auto [chosen, texture] : {std::pair{0, "camo_desert"}, std::pair{2, "camo_urban"}}) {
        Menu m = StartMenu({{"UnlockedLevels", 1}, {"selectedCharacter", chosen}});
        // Each loading problem is added as a failure of its own, so all of them are listed before
        // the player is looked for.
        for (const auto& problem : m.e().LoadSceneNow(m.e().SceneIndexOf("Level"))) ADD_FAILURE() << problem;
        engine::GameObject* player = m.e().FindWithTag("Player");
        ASSERT_TRUE(player);
        ASSERT_TRUE(player->GetComponent<engine::MeshRenderer>());
        EXPECT_EQ(player->GetComponent<engine::MeshRenderer>()->texture, texture) << chosen;
    }
}

TEST(CharacterScreen, OlderCharacterRecordsShareOneFileAndTheLastSaveWins) {
    Menu m = StartMenu({{"UnlockedLevels", 3}});
    game::Character a, b, read;
    a.unlocksAtLevel = 1;
    b.unlocksAtLevel = 5;
    // Loaded before anything is saved, to take the path where no file exists yet.
    read.LoadFromJson(m.e());
    EXPECT_TRUE(m.Has("log", "No save file found. Using default character settings."));
    // With three levels completed, a (level 1) unlocks and b (level 5) does not. The later save of
    // b then decides what read gets: level 5, bought.
    a.UnlockCharacter(m.e());
    b.UnlockCharacter(m.e());
    EXPECT_TRUE(a.isUnlocked);
    EXPECT_FALSE(b.isUnlocked) << "five levels are not completed yet";
    b.isBought = true;
    b.SaveToJson(m.e());
    read.LoadFromJson(m.e());
    EXPECT_EQ(read.unlocksAtLevel, 5);
    EXPECT_TRUE(read.isBought);
    EXPECT_TRUE(m.Has("log", "Character data loaded successfully."));
    // Valid JSON but a list and not a record, so the load must report one error and keep the
    // earlier values.
    m.e().Get<engine::Storage>()->files().WriteText("character_data.json", "[1]", nullptr);
    read.LoadFromJson(m.e());
    EXPECT_EQ(read.unlocksAtLevel, 5) << "a file that is no record changes nothing";
    EXPECT_EQ(m.ErrorsMentioning("Failed to load character data: "), 1);
}

}  // namespace
