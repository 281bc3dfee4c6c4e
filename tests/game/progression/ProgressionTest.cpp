// Saved progress: a fresh installation's defaults, the stored-keys table, GlobalValue, the item
// save record (exact text, round trip, file name), unlocking by progress, and save files that
// are broken, which are refused whole without losing the item.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/progression/GlobalValue.h"
#include "game/progression/ProgressionItems.h"
#include "game/progression/StoredKeys.h"

namespace fs = std::filesystem;
using namespace game;
using engine::Json;

namespace {

// Each test runs on its own temporary directory with a real store in it. Calling Launch again in a
// test acts as a restart of the game on the same saved data.
class ProgressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        std::string pattern = (fs::temp_directory_path() / "qm-progression-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        Launch();
    }
    void TearDown() override {
        // The engine holds the open store, so it is released before the directory is removed.
        e.reset();
        fs::remove_all(dir);
    }
    // Closes the running engine and opens a new one on the same directory. The trace starts empty
    // again, so log and file checks after a call see the new run alone. A failed ASSERT in here
    // ends this helper, not the calling test.
    void Launch() {
        // Without this the old engine would live until the assignment below, as the new one is
        // built first.
        e.reset();
        e = std::make_unique<engine::Engine>();
        e->trace().KeepInMemory(true);
        std::string error;
        // The store reports into this engine's trace, so the engine has to exist before the store
        // is opened.
        auto storage = engine::Storage::Open(dir, &e->trace(), &error);
        ASSERT_TRUE(storage) << error;
        e->AddSubsystem<engine::Storage>(std::move(*storage));
    }
    // A file that cannot be opened gives an empty string, the same as an empty file; tests that
    // care check for existence separately.
    std::string FileText(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes straight to the directory, past the storage, so it leaves no "file" record in the
    // trace and can put down text that the game itself would not save.
    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::vector<Json> Records(const std::string& kind) {
        std::vector<Json> out;
        for (auto& r : e->trace().Records())
            if (r["kind"] == kind) out.push_back(r);
        return out;
    }
    std::vector<std::string> Logs(const std::string& level) {
        std::vector<std::string> out;
        for (auto& r : Records("log"))
            if (r["level"] == level) out.push_back(r["text"]);
        return out;
    }

    // The designer's record that tests load saves over: four upgrade levels, so valid indexes are
    // 0 to 3. The `current` members are left unset for SetCurrentStats to fill, and 35.5 shows
    // whether a fraction survives.
    static ProgressionItems Glock() {
        ProgressionItems g;
        g.isGun = true;
        g.isPistol = true;
        g.gunName = "Glock";
        g.levelToUnlockAt = 4;
        g.unlockCondition = "Complete level 5";
        g.gunLevels = {0, 0, 0, 0};
        g.magazineSize = {12, 14, 16, 18};
        g.accuracyAndZoom = {0.5f, 0.6f, 0.7f, 0.8f};
        g.gunDamage = {20, 25, 30, 35.5f};
        g.costToUpgrade = {100, 250, 500, 1000};
        g.gunPriceToUnlock = 1500;
        return g;
    }

    fs::path dir;
    std::unique_ptr<engine::Engine> e;
};

TEST_F(ProgressionTest, AFreshInstallationReadsTheTableDefaults) {
    std::set<std::string> names;
    for (auto& entry : StoredKeys::All()) {
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate key " << entry.name;
        // Formatted keys are name patterns and presence-only keys have no value to read, so
        // neither has a default to check.
        if (entry.formatted || entry.presenceOnly) continue;
        auto* p = StoredKeys::Store(*e);
        switch (entry.type) {
            case StoredType::Int:
                // Among the plain integer keys "PistolSelected" alone may default to 1; another
                // nonzero default in the table fails here.
                EXPECT_EQ(p->GetInt(entry.name, entry.intDefault), std::string(entry.name) == "PistolSelected" ? 1 : 0)
                    << entry.name;
                break;
            // The table's own default is passed in and expected back, which shows that nothing is
            // stored under the key. The named checks after the loop pin actual values such as
            // 0.15.
            case StoredType::Float: EXPECT_EQ(StoredKeys::Get(*e, FloatKey{entry.name, entry.floatDefault}), entry.floatDefault); break;
            case StoredType::String: EXPECT_EQ(StoredKeys::Get(*e, StringKey{entry.name, entry.stringDefault}), "undefined"); break;
        }
    }
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::UnlockedLevels), 0);
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::PistolSelected), 1);
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::MusicVolume), 0.15f);
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::sfxVolume), 1.0f);
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::InstallSource), "undefined");
    // This key carries its meaning by being there at all, so the test asks for its presence
    // instead of a value.
    EXPECT_FALSE(StoredKeys::Has(*e, StoredKeys::ShowAppOpenAfterwards));
    EXPECT_EQ(GlobalValue::SessionCount(*e), 0);
    EXPECT_EQ(GlobalValue::CurrentCharacterCustomization(*e), 0);
    // Pins the size of the table, so adding or removing a key also means changing this test.
    EXPECT_EQ(StoredKeys::All().size(), 33u);
}

TEST_F(ProgressionTest, GlobalValueWritesThroughAndSurvivesARestart) {
    GlobalValue::SetCurrentChapter(*e, 2);
    GlobalValue::SetTotalKeysCollected(*e, 3);
    GlobalValue::SetCurrentCharacter(*e, 1);
    GlobalValue::SetCharacterCustomization(*e, 2, 5);
    // The restart shows that the values reached the disk. It also empties the trace, so the key
    // logged by SetCharacterCustomization is gone and the two keys expected below come from the
    // two reads.
    Launch();
    EXPECT_EQ(GlobalValue::CurrentChapter(*e), 2);
    EXPECT_EQ(GlobalValue::TotalKeysCollected(*e), 3);
    // Reads by the literal key: existing saves hold this exact name, so renaming it would lose the
    // stored number.
    EXPECT_EQ(StoredKeys::Store(*e)->GetInt("TotalKeysCollectedString"), 3);
    EXPECT_EQ(GlobalValue::CurrentCharacter(*e), 1);
    EXPECT_EQ(GlobalValue::GetCharacterCustomization(*e, 2, 5), 1);
    // The order of the two numbers matters: (5, 2) forms a different key from (2, 5) and was never
    // set.
    EXPECT_EQ(GlobalValue::GetCharacterCustomization(*e, 5, 2), 0);
    EXPECT_EQ(StoredKeys::Store(*e)->GetInt("CharacterCustomizationString_2_5"), 1);
    // Both operations log the key first, at error level.
    EXPECT_EQ(Logs("error"), (std::vector<std::string>{"CharacterCustomizationString_2_5", "CharacterCustomizationString_5_2"}));
    EXPECT_EQ(StoredKeys::LockKey(3, 1), "Lock_L3_W1");
}

TEST_F(ProgressionTest, NewPlaythroughResetsChapterAndLevelThenCountsInThatOrder) {
    StoredKeys::Set(*e, StoredKeys::UnlockedLevels, 40);
    StoredKeys::Set(*e, StoredKeys::CurrentChapter, 7);
    StoredKeys::Set(*e, StoredKeys::PlaythroughNumber, 1);
    StoredKeys::Set(*e, StoredKeys::Coins, 900);
    // Drops the records of the setup writes, so the list below holds just what StartNewPlaythrough
    // stores.
    e->trace().ClearRecords();
    StartNewPlaythrough(*e);
    std::vector<std::pair<std::string, int>> writes;
    for (auto& r : Records("pref")) writes.emplace_back(r["key"], r["value"]);
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{
                          {"CurrentChapter", 0}, {"UnlockedLevels", 0}, {"PlaythroughNumber", 2}}));
    // Coins carry over to the new playthrough; neither their value nor a write of them may appear
    // in the change.
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::Coins), 900);
}

// A kill at any write of the new playthrough leaves the finished playthrough as it was.
TEST_F(ProgressionTest, NewPlaythroughIsOneTransactionAKillLosesNothing) {
    StoredKeys::Set(*e, StoredKeys::UnlockedLevels, 3);
    StoredKeys::Set(*e, StoredKeys::CurrentChapter, 1);
    StoredKeys::Set(*e, StoredKeys::PlaythroughNumber, 4);
    // Each pass kills the child at a different one of the three writes. The stored values must be
    // the old ones after each, which is why the setup above is done once and not per pass.
    for (const char* killAt : {"CurrentChapter", "UnlockedLevels", "PlaythroughNumber"}) {
        SCOPED_TRACE(killAt);
        // The parent closes its store before the fork, so the child does not inherit an open one
        // and two processes never share it.
        e.reset();  // the child opens the store itself
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Launch();
            std::string key = killAt;
            // The listener is called when the record for the chosen key is added, in the middle of
            // the playthrough change. SIGKILL cannot be caught, so no destructor or rollback code
            // gets to run, as in a sudden crash. The key is copied into the lambda.
            e->trace().AddListener([key](const Json& r) {
                if (r["kind"] == "pref" && r["key"] == key) raise(SIGKILL);
            });
            StartNewPlaythrough(*e);
            // Reached just when no kill happened. _exit leaves without running the test program's
            // exit handlers in the child, and the normal exit then fails the WIFSIGNALED check in
            // the parent.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Without this check a child that never met the chosen key could go unnoticed as the cause
        // of a later mismatch.
        ASSERT_TRUE(WIFSIGNALED(status));
        Launch();
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::UnlockedLevels), 3);
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::CurrentChapter), 1);
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::PlaythroughNumber), 4);
    }
    // After three interrupted attempts an uninterrupted one still has to work, taking the number
    // from 4 to 5, and the restart below shows it was committed.
    StartNewPlaythrough(*e);
    Launch();
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::UnlockedLevels), 0);
    EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::PlaythroughNumber), 5);
}

TEST_F(ProgressionTest, AStoredLevelOutsideTheListIsRepairedWithOneWarning) {
    // With three levels the valid stored values are 0, 1 and 2.
    constexpr int kLevels = 3;
    // A value of 3 or more counts as a finished list: the level goes to 0 and the playthrough
    // number rises from 2 to 3. A negative value restarts the same playthrough, so the number
    // stays 2. INT_MAX and INT_MIN try the same two branches at the ends of the integer range.
    struct Case {
        std::optional<int> stored;
        int unlocked, playthrough;  // afterwards
        const char* warning;        // null: left alone
    } cases[] = {
        {std::nullopt, 0, 2, nullptr},
        {2, 2, 2, nullptr},
        {3, 0, 3, "Stored level 3 is past the end of the level list (3 levels): starting a new playthrough"},
        {INT_MAX, 0, 3, "Stored level 2147483647 is past the end"},
        {-5, 0, 2, "Stored level -5 is not in the level list (3 levels): starting this playthrough over at level 1"},
        {INT_MIN, 0, 2, "Stored level -2147483648 is not in the level list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        // Clears what the previous case stored, so the first kind of case really has no level key
        // instead of a leftover one.
        e->Get<engine::Storage>()->prefs().DeleteAll();
        if (c.stored) StoredKeys::Set(*e, StoredKeys::UnlockedLevels, *c.stored);
        StoredKeys::Set(*e, StoredKeys::CurrentChapter, 1);
        StoredKeys::Set(*e, StoredKeys::PlaythroughNumber, 2);
        e->trace().ClearRecords();
        EXPECT_EQ(RepairStoredLevel(*e, kLevels), c.warning != nullptr);
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::UnlockedLevels), c.unlocked);
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::PlaythroughNumber), c.playthrough);
        // Both kinds of repair put the chapter back to 0; a level left alone keeps its chapter 1.
        EXPECT_EQ(StoredKeys::Get(*e, StoredKeys::CurrentChapter), c.warning ? 0 : 1);
        auto warnings = Logs("warning");
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            // rfind with position 0 can match at the start alone, so this tests for a prefix and
            // the table may give just the beginning of a message.
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
            // The first call stored a valid level, so a second one finds nothing to do.
            EXPECT_FALSE(RepairStoredLevel(*e, kLevels)) << "repaired once";
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

TEST_F(ProgressionTest, SetCurrentStatsUnlocksAfterTheLevelIsCompletedAndNeverWhenComingSoon) {
    // Glock has levelToUnlockAt 4, and the stored count must be greater than that: 4 leaves it
    // locked and 5 unlocks it. Coming soon overrides even a count of 9.
    struct Case {
        int unlockedLevels;
        bool comingSoon;
        bool unlocked;
    } cases[] = {{3, false, false}, {4, false, false}, {5, false, true}, {9, false, true}, {9, true, false}};
    for (auto& c : cases) {
        StoredKeys::Set(*e, StoredKeys::UnlockedLevels, c.unlockedLevels);
        // A fresh record in each pass. SetCurrentStats saves to the file but does not read it, so
        // an unlock from one case cannot leak into the next.
        ProgressionItems g = Glock();
        g.comingSoon = c.comingSoon;
        g.SetCurrentStats(*e);
        EXPECT_EQ(g.isUnlocked, c.unlocked) << c.unlockedLevels << (c.comingSoon ? " coming soon" : "");
    }
    // Nothing in it ever locks an item again.
    StoredKeys::Set(*e, StoredKeys::UnlockedLevels, 0);
    // The count is back at 0, below the condition, so a plain recomputation of the flag would give
    // false here.
    ProgressionItems g = Glock();
    g.isUnlocked = true;
    g.SetCurrentStats(*e);
    EXPECT_TRUE(g.isUnlocked);
}

TEST_F(ProgressionTest, TheSaveRecordHasItsMembersInOrderWithoutIndentation) {
    ProgressionItems g = Glock();
    g.gunUpgradedLevel = 2;
    // Does two jobs: it fills the `current` members from the tables and saves the record to its
    // file.
    g.SetCurrentStats(*e);
    // The whole text is compared, so a change of order, spacing or number format shows up.
    // `isPistol` is true in this record and the `current` members are filled, yet none of them
    // belongs to the saved text.
    EXPECT_EQ(FileText("Glock_ProgressionData.json"),
              R"({"isGun":true,"isCharacter":false,"gunUpgradedLevel":2,"gunName":"Glock","characterName":"",)"
              R"("comingSoon":false,"isBought":false,"isUnlocked":false,"isSelected":false,"gunLevels":[0.0,0.0,0.0,0.0],)"
              R"("magazineSize":[12.0,14.0,16.0,18.0],"accuracyAndZoom":[0.5,0.6,0.7,0.8],"gunDamage":[20.0,25.0,30.0,35.5],)"
              R"("costToUpgrade":[100.0,250.0,500.0,1000.0],"gunPriceToUnlock":1500.0,"levelToUnlockAt":4,)"
              R"("unlockCondition":"Complete level 5","version":1})");
    // Index 2 of each table: 16 rounds, 0.7, damage 30 and cost 500.
    EXPECT_EQ(g.currentMagazineSize, 16);
    EXPECT_EQ(g.currentAccuracyAndZoom, 0.7f);
    EXPECT_EQ(g.currentGunDamage, 30);
    EXPECT_EQ(g.currentCostToUpgrade, 500);
    auto files = Records("file");
    // One call must cause one write, with no second save on the way.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], "Glock_ProgressionData.json");
}

TEST_F(ProgressionTest, LoadAfterSaveRoundTripsEveryMemberAndTheFileWinsOverDesignerData) {
    ProgressionItems saved = Glock();
    saved.isBought = saved.isUnlocked = saved.isSelected = true;
    saved.gunUpgradedLevel = 3;
    // Differs from the designer's 4, as the texts and prices below differ too, so a loader that
    // kept designer data would be caught. The quotes in the condition check escaping, and 0.1 and
    // 0.3 check that floats come back exactly.
    saved.levelToUnlockAt = 6;
    saved.unlockCondition = "Reach \"level\" 7";
    saved.costToUpgrade = {1.25f, 2.5f, 0.1f, 1e6f};
    saved.gunPriceToUnlock = 0.3f;
    saved.SaveDataToFile(*e);
    Launch();  // a new run: the designer's record again
    ProgressionItems loaded = Glock();
    loaded.LoadDataFromFile(*e);
    // The records cover just the saved members; the `current` ones are not loaded and are worked
    // out below from level 3, giving 18, 35.5 and 1e6.
    EXPECT_EQ(loaded.SaveRecord(), saved.SaveRecord());
    EXPECT_EQ(loaded.costToUpgrade, saved.costToUpgrade);
    loaded.SetCurrentStats(*e);
    EXPECT_EQ(loaded.currentMagazineSize, 18);
    EXPECT_EQ(loaded.currentGunDamage, 35.5f);
    EXPECT_EQ(loaded.currentCostToUpgrade, 1e6f);
}

TEST_F(ProgressionTest, ACharacterIsSavedUnderItsNameAndKeepsItsStatistics) {
    StoredKeys::Set(*e, StoredKeys::UnlockedLevels, 2);
    ProgressionItems c;
    c.isCharacter = true;
    c.characterName = "Ranger";
    // Set to show that a character's file name comes from characterName even when a gun name is
    // present.
    c.gunName = "ignored";
    c.levelToUnlockAt = 1;
    c.currentGunDamage = 77;  // nothing recomputes a character's statistics
    // The count of 2 is above levelToUnlockAt 1, so this also unlocks the character. Its empty
    // tables must not be indexed on the way.
    c.SetCurrentStats(*e);
    EXPECT_TRUE(fs::exists(dir / "Ranger_ProgressionData.json"));
    EXPECT_FALSE(fs::exists(dir / "ignored_ProgressionData.json"));
    EXPECT_TRUE(c.isUnlocked);
    EXPECT_EQ(c.currentGunDamage, 77);
    EXPECT_EQ(Json::parse(FileText("Ranger_ProgressionData.json"))["version"], 1);
}

TEST_F(ProgressionTest, AMissingFileKeepsTheRecordWithAWarning) {
    ProgressionItems g = Glock();
    // A first run has no file yet, so this is logged as a warning and not an error, and the record
    // stays as the designer made it.
    g.LoadDataFromFile(*e);
    EXPECT_EQ(g.SaveRecord(), Glock().SaveRecord());
    EXPECT_EQ(Logs("warning"), (std::vector<std::string>{"Data file not found at " +
                                                         (dir / "Glock_ProgressionData.json").string() +
                                                         ". Using default values."}));
}

TEST_F(ProgressionTest, ARecordOfAnotherVersionOrWithoutOneKeepsItsUpgrades) {
    ProgressionItems good = Glock();
    good.gunUpgradedLevel = 2;
    good.isBought = true;
    // The null value is a marker for leaving the member out altogether, not for writing a null
    // version.
    for (Json version : {Json(2), Json(0), Json()}) {
        auto j = good.SaveRecord();
        if (version.is_null()) j.erase("version");
        else j["version"] = version;
        WriteFile("Glock_ProgressionData.json", j.dump());
        ProgressionItems item = Glock();
        item.LoadDataFromFile(*e);
        EXPECT_EQ(item.gunUpgradedLevel, 2) << version;
        EXPECT_TRUE(item.isBought) << version;
        // The trace is not cleared between passes, so an error from an earlier version would still
        // be found here.
        EXPECT_TRUE(Logs("error").empty()) << version;
    }
}

TEST_F(ProgressionTest, ADirectoryUnderTheRecordNameIsAnErrorNotAMissingRecord) {
    // A directory makes the path exist without being readable as a file. Treating that as a
    // missing record would hide the trouble behind the default values.
    fs::create_directories(dir / "Glock_ProgressionData.json");
    ProgressionItems item = Glock();
    item.LoadDataFromFile(*e);
    EXPECT_TRUE(Logs("warning").empty());
    auto errors = Logs("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Glock_ProgressionData.json': cannot read"), std::string::npos) << errors[0];
}

TEST_F(ProgressionTest, ABrokenSaveFileIsRefusedWholeNamedAndReplacedAtTheNextSave) {
    ProgressionItems good = Glock();
    good.gunUpgradedLevel = 1;
    good.isBought = true;
    const std::string record = good.SaveRecord().dump();
    // This helper and `with` alter one member of a valid record, so each case built with them has
    // a single fault and its message can be tied to that fault.
    auto without = [&](const char* member) {
        auto j = good.SaveRecord();
        j.erase(member);
        return j.dump();
    };
    auto with = [&](const char* member, Json value) {
        auto j = good.SaveRecord();
        j[member] = value;
        return j.dump();
    };
    // `problem` is a part of the expected message. The level cases 4 and -1 lie just outside 0 to
    // 3. The number 1e300 fits a double but not a float, and 4294967297 is 2^32 + 1, which would
    // turn into the valid level 1 if it were cut to 32 bits.
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {"", "line 1, column 1: malformed JSON"},
        {record.substr(0, record.size() / 2), "malformed JSON"},
        {"[1,2]", "expected a JSON object"},
        {without("isBought"), "member \"isBought\" is missing"},
        {with("isBought", "yes"), "isBought: expected a boolean, found a string"},
        {with("gunUpgradedLevel", 1.5), "gunUpgradedLevel: expected an integer, found a number"},
        {with("gunDamage", Json::parse(R"([1,"two",3,4])")), "gunDamage[1]: expected a number, found a string"},
        {with("gunPriceToUnlock", 1e300), "gunPriceToUnlock: number 1e+300 is out of range for a float"},
        {with("gunName", 5), "gunName: expected a string, found an integer"},
        {with("gunUpgradedLevel", 4), "gunUpgradedLevel 4 is outside the 4 upgrade levels"},
        {with("gunUpgradedLevel", -1), "gunUpgradedLevel -1 is outside the 4 upgrade levels"},
        {with("costToUpgrade", Json::parse("[1,2]")), "member \"costToUpgrade\" has 2 entries, fewer than the 4"},
        {with("gunUpgradedLevel", 4294967297.0), "gunUpgradedLevel: integer 4294967297.0 is out of range"},
    };
    const std::string path = (dir / "Glock_ProgressionData.json").string();
    for (auto& c : cases) {
        WriteFile("Glock_ProgressionData.json", c.text);
        // Keeps the count of errors below to this case alone.
        e->trace().ClearRecords();
        ProgressionItems item = Glock();
        // The file says false here, while it has isBought true and level 1 where the item has
        // false and 0. A partly applied file would therefore change at least one of these and fail
        // the comparison below.
        item.isSelected = true;  // state of this run that must survive
        ProgressionItems before = item;
        item.LoadDataFromFile(*e);
        EXPECT_EQ(item.SaveRecord(), before.SaveRecord()) << c.problem;
        auto errors = Logs("error");
        ASSERT_EQ(errors.size(), 1u) << c.problem;
        EXPECT_EQ(errors[0].rfind("Failed to read data file: " + path + ": ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.problem), std::string::npos) << errors[0];
        // The next save replaces the broken file with the record as it stands.
        item.SaveDataToFile(*e);
        // A new record starts with isSelected false, so a true after loading can have come from
        // the replaced file alone.
        ProgressionItems reread = Glock();
        reread.LoadDataFromFile(*e);
        EXPECT_TRUE(reread.isSelected) << c.problem;
    }
}

TEST_F(ProgressionTest, ResetDeletesTheFileAndMayUnlockAgainAtOnce) {
    StoredKeys::Set(*e, StoredKeys::UnlockedLevels, 5);
    ProgressionItems g = Glock();
    g.gunUpgradedLevel = 3;
    g.isBought = g.isSelected = true;
    // Puts a file in place first, so that the reset has something to delete.
    g.SaveDataToFile(*e);
    e->trace().ClearRecords();
    // The reset clears level, ownership and selection, then works out the statistics and saves
    // again. That explains the trace below, a delete followed by a write, and the unlock, since 5
    // is above levelToUnlockAt 4.
    g.ResetData(*e);
    EXPECT_EQ(g.gunUpgradedLevel, 0);
    EXPECT_FALSE(g.isBought);
    EXPECT_FALSE(g.isSelected);
    EXPECT_TRUE(g.isUnlocked);  // level 5 already completed
    EXPECT_EQ(g.currentMagazineSize, 12);
    auto files = Records("file");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["op"], "delete");
    EXPECT_EQ(files[1]["op"], "write");
    EXPECT_EQ(Json::parse(FileText("Glock_ProgressionData.json"))["gunUpgradedLevel"], 0);
}

TEST_F(ProgressionTest, SaveFailuresAndBadTablesAreLoggedNotFatal) {
    ProgressionItems escape = Glock();
    // The name becomes part of the file name, so this one points to the parent of the data
    // directory. The save must be refused with one error and leave no file out there.
    escape.gunName = "../outside";
    escape.SaveDataToFile(*e);
    auto errors = Logs("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to save data: ", 0), 0u) << errors[0];
    EXPECT_FALSE(fs::exists(dir.parent_path() / "outside_ProgressionData.json"));

    ProgressionItems designerMistake = Glock();
    // The tables have four entries, so index 9 does not exist. SetCurrentStats must leave
    // currentGunDamage at its earlier value of 1 instead of reading past the end.
    designerMistake.gunUpgradedLevel = 9;
    designerMistake.currentGunDamage = 1;
    designerMistake.SetCurrentStats(*e);
    EXPECT_EQ(designerMistake.currentGunDamage, 1);
    // The trace still holds the failed save from above, so two in total means one new error for
    // the bad level.
    EXPECT_EQ(Logs("error").size(), 2u);
}

}  // namespace
