/*
 * Tests the typed key-value store Prefs on a real SQLite file in a temporary directory. The usual
 * pattern is to write through one store, close it and open another on the same file, since reads
 * within one run can show values that never reached the disk. Raw SQL through a second connection
 * plants odd rows, foreign tables and triggers that make writes fail. Forked children stand in for
 * later launches and for processes killed in mid-write; they report back by pipe or exit status,
 * because assertions made in a child would not reach the parent's result.
 */
#include "engine/storage/Prefs.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Trace.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Prefs;
using ::testing::HasSubstr;

class PrefsTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir_.Path() / "prefs.sqlite3"; }

    // An empty path means the fixture's own file. As a failed open only records a failure, callers
    // have to check the pointer before using it.
    std::unique_ptr<Prefs> OpenStore(engine::Trace* trace = nullptr, const std::filesystem::path& file = {}) {
        std::string error;
        auto prefs = Prefs::Open(file.empty() ? File() : file, trace, &error);
        EXPECT_TRUE(prefs) << error;
        return prefs;
    }

    // Runs raw SQL against the store file, to fake what an older or damaged file may hold.
    void RawSql(const char* sql) {
        // Opens a connection of its own, so it also works beside a store opened with default
        // options. sqlite3_open creates a missing file, which lets a test start from a database
        // Prefs never touched.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        // On success the message is still null, which sqlite3_free accepts as a no-op.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    testsupport::TempDir dir_;
};

TEST_F(PrefsTest, AbsentKeyReadsTheDefaultAndZeroWithoutOne) {
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(prefs->HasKey("UnlockedLevels"));
    EXPECT_EQ(prefs->GetInt("UnlockedLevels"), 0);
    EXPECT_EQ(prefs->GetInt("PistolSelected", 1), 1);
    EXPECT_EQ(prefs->GetFloat("sfxVolume"), 0.0f);
    EXPECT_EQ(prefs->GetFloat("MusicVolume", 0.15f), 0.15f);
    EXPECT_EQ(prefs->GetString("InstallSource"), "");
    EXPECT_EQ(prefs->GetString("InstallSource", "undefined"), "undefined");
    // Reading with a default must not create the key: after the reads above the store is still
    // empty.
    EXPECT_EQ(prefs->Count(), 0u);
}

// A value read as another type than it was stored as reads as the default.
TEST_F(PrefsTest, ReadAsAnotherTypeGivesTheDefault) {
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    prefs->SetInt("i", 5);
    prefs->SetFloat("f", 2.5f);
    prefs->SetString("s", "7");
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        std::string asString;
    };
    // Where the types differ, the expected value is the default passed below. The string "7" is
    // not parsed as a number, and 2.5 is not cut to an int.
    for (const Case& c : {Case{"i", 5, -1.0f, "dflt"}, Case{"f", -1, 2.5f, "dflt"},
                          Case{"s", -1, -1.0f, "7"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(prefs->HasKey(c.key));
        EXPECT_EQ(prefs->GetInt(c.key, -1), c.asInt);
        EXPECT_EQ(prefs->GetFloat(c.key, -1.0f), c.asFloat);
        EXPECT_EQ(prefs->GetString(c.key, "dflt"), c.asString);
    }
}

TEST_F(PrefsTest, WritingAnotherTypeReplacesTheValue) {
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("k", 1);
        prefs->SetString("k", "text");
        // The old int is gone rather than hidden behind the string, so the default 9 comes back,
        // and the count of 1 shows there is a single entry per key.
        EXPECT_EQ(prefs->GetInt("k", 9), 9);
        EXPECT_EQ(prefs->GetString("k"), "text");
        EXPECT_EQ(prefs->Count(), 1u);
    }
    // Repeats the reads from the file, where the change of type must have replaced the old row
    // too.
    auto reopened = OpenStore();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetInt("k", 9), 9);
    EXPECT_EQ(reopened->GetString("k"), "text");
}

TEST_F(PrefsTest, KeysAreCaseSensitive) {
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    prefs->SetInt("Coins", 1);
    prefs->SetInt("coins", 2);
    EXPECT_EQ(prefs->GetInt("Coins"), 1);
    EXPECT_EQ(prefs->GetInt("coins"), 2);
    EXPECT_FALSE(prefs->HasKey("COINS"));
    prefs.reset();
    auto reopened = OpenStore();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetInt("Coins"), 1);
    EXPECT_EQ(reopened->GetInt("coins"), 2);
    EXPECT_EQ(reopened->Count(), 2u);
}

TEST_F(PrefsTest, ValuesSurviveCloseAndReopenExactly) {
    // The explicit length of 40 keeps the embedded NUL and the "tail" after it; built from the
    // bare literal, the string would end after 35 bytes. The quotes and the SQL text would break a
    // statement pasted together instead of bound.
    const std::string awkward = std::string("quote ' \" ; DROP TABLE prefs; --\n\xc3\xa9\0tail", 40);
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("max", INT_MAX);
        prefs->SetInt("min", INT_MIN);
        prefs->SetFloat("music", 0.15f);
        prefs->SetFloat("negZero", -0.0f);
        // This lies below the smallest normal float, about 1.18e-38, so it is lost if subnormal
        // values are flushed to zero on the way.
        prefs->SetFloat("tiny", 1e-38f);
        prefs->SetString("empty", "");
        prefs->SetString("awkward", awkward);
        // Uses the same bytes as a key, so keys need the same exact handling as values, embedded
        // NUL included.
        prefs->SetString(awkward, "key with SQL in it");
        // Back to an earlier value: the final write must reach the disk.
        prefs->SetInt("flip", 1);
        prefs->SetInt("flip", 2);
        prefs->SetInt("flip", 1);
    }
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetInt("max"), INT_MAX);
    EXPECT_EQ(prefs->GetInt("min"), INT_MIN);
    EXPECT_EQ(prefs->GetFloat("music"), 0.15f);
    // Since -0.0f equals 0.0f, a comparison would not notice a lost sign. The positive default
    // makes a missing key fail here as well.
    EXPECT_TRUE(std::signbit(prefs->GetFloat("negZero", 1.0f)));
    EXPECT_EQ(prefs->GetFloat("tiny"), 1e-38f);
    EXPECT_TRUE(prefs->HasKey("empty"));
    // The default "x" separates a stored empty string from an absent key.
    EXPECT_EQ(prefs->GetString("empty", "x"), "");
    EXPECT_EQ(prefs->GetString("awkward"), awkward);
    EXPECT_EQ(prefs->GetString(awkward), "key with SQL in it");
    EXPECT_EQ(prefs->GetInt("flip"), 1);
}

TEST_F(PrefsTest, DeletesSurviveReopen) {
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("a", 1);
        prefs->SetInt("b", 2);
        EXPECT_TRUE(prefs->DeleteKey("a"));
        // Deleting an absent key counts as success, because the state asked for already holds.
        EXPECT_TRUE(prefs->DeleteKey("never-there"));
        EXPECT_FALSE(prefs->HasKey("a"));
    }
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        EXPECT_FALSE(prefs->HasKey("a"));
        EXPECT_EQ(prefs->GetInt("b"), 2);
        EXPECT_TRUE(prefs->DeleteAll());
        EXPECT_EQ(prefs->Count(), 0u);
        // The store has to stay usable after DeleteAll, and this later write must not be swept
        // away with the old keys.
        prefs->SetInt("after", 3);
    }
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    EXPECT_FALSE(prefs->HasKey("b"));
    EXPECT_EQ(prefs->GetInt("after"), 3);
    EXPECT_EQ(prefs->Count(), 1u);
}

// Two launches of one installation: each sees what the one before it wrote.
TEST_F(PrefsTest, SequentialOpensOfOneDirectorySeeEachOthersWrites) {
    {
        auto first = OpenStore();
        ASSERT_TRUE(first);
        first->SetInt("SessionCount", 1);
        first->SetString("InstallSource", "organic");
    }
    {
        auto second = OpenStore();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->GetInt("SessionCount"), 1);
        EXPECT_EQ(second->GetString("InstallSource"), "organic");
        second->SetInt("SessionCount", 2);
    }
    // A separate process, as a real second launch is.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto third = Prefs::Open(File(), nullptr, nullptr);
        // The result travels in the exit status. _exit runs no destructors, so the new value has
        // to be in the file when SetInt returns and cannot wait for the store to close.
        bool ok = third && third->GetInt("SessionCount") == 2 && third->SetInt("SessionCount", 3);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto fourth = OpenStore();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->GetInt("SessionCount"), 3);
}

// The flushed store keeps its file to itself while open: a second launch that starts before the
// first has closed waits for it, then reads what the first wrote.
TEST_F(PrefsTest, ALaunchWhileAFlushedStoreIsOpenWaitsForItToClose) {
    const engine::PrefsOptions flushed{engine::PrefsOptions::Sync::Full};
    // The second launch is forked before the first opens: a process must not inherit a live
    // connection's state.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // If the child kept its copy of the write end, its read below could never see end of file
        // when the parent closes the pipe without sending.
        close(fds[1]);
        char opened = 0;
        if (read(fds[0], &opened, 1) != 1) _exit(4);
        auto second = Prefs::Open(File(), nullptr, nullptr, flushed);
        // The value 2 is written just before the first store closes. A second launch that did not
        // wait would find 1 and exit with status 1.
        bool ok = second && second->GetInt("SessionCount") == 2 && second->SetInt("SessionCount", 3);
        _exit(ok ? 0 : 1);
    }
    close(fds[0]);
    std::string error;
    auto first = Prefs::Open(File(), nullptr, &error, flushed);
    // Expected and not asserted, so that after a failure the parent still goes on to signal and
    // reap the child.
    EXPECT_TRUE(first && first->SetInt("SessionCount", 1)) << error;
    char opened = 1;
    EXPECT_EQ(write(fds[1], &opened, 1), 1);
    close(fds[1]);
    usleep(200'000);  // the second launch is now waiting on the file
    if (first) {
        EXPECT_TRUE(first->SetInt("SessionCount", 2));
    }
    // Closing releases the file and has to come before waitpid; otherwise the parent would wait
    // for a child that is itself waiting for this store.
    first.reset();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    auto third = Prefs::Open(File(), nullptr, &error, flushed);
    ASSERT_TRUE(third) << error;
    EXPECT_EQ(third->GetInt("SessionCount"), 3);
}

TEST_F(PrefsTest, UnusableFileGivesAnErrorNamingIt) {
    std::filesystem::create_directories(dir_.Path() / "isdir");
    {
        std::ofstream(dir_.Path() / "notafile") << "plain";
    }
    {
        // Long enough to be read as database pages, but without the SQLite header, so the failure
        // comes from the content and not from a short file.
        std::ofstream(File(), std::ios::binary) << std::string(8192, 'x');
    }
    struct Case {
        std::filesystem::path file;
        const char* problem;
    };
    // The three cases fail at different stages: reading the content, opening a directory as a
    // file, and creating a parent directory below a plain file.
    for (const Case& c : {Case{File(), "not a database"},
                          Case{dir_.Path() / "isdir", "is a directory"},
                          Case{dir_.Path() / "notafile" / "prefs.sqlite3", "cannot create its directory"}}) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(Prefs::Open(c.file, nullptr, &error));
        EXPECT_THAT(error, HasSubstr(c.file.string()));
        EXPECT_THAT(error, HasSubstr(c.problem));
    }
    // A failed open leaves the file as it was.
    std::ifstream in(File(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, std::string(8192, 'x'));
}

TEST_F(PrefsTest, ForeignDatabaseGivesAnErrorNamingItAndStaysAsItWas) {
    // The table has the store's name but other columns than key, type and value, so finding a
    // table called "prefs" is not enough to accept a file.
    RawSql("CREATE TABLE prefs(name TEXT, data BLOB)");
    auto bytes = [&] {
        std::ifstream in(File(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    std::string error;
    EXPECT_FALSE(Prefs::Open(File(), nullptr, &error));
    EXPECT_THAT(error, HasSubstr(File().string()));
    EXPECT_THAT(error, HasSubstr("is not a preference store"));
    // Switching a database to write-ahead logging rewrites its header and can leave a "-wal" file
    // beside it, so the store has to recognise a foreign file before it makes that switch.
    EXPECT_EQ(bytes(), before) << "the header was rewritten";
    EXPECT_FALSE(std::filesystem::exists(File().string() + "-wal"));
}

// A write the file refused is retried by the next Set or DeleteKey of that key, even when the
// value asked for is the one the run already reads (a game writes the same value every frame).
TEST_F(PrefsTest, AFailedWriteIsRetriedBySettingTheSameValueAgain) {
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("gone", 1);
    }
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    // The triggers are added while the store is open, so loading succeeds and the later writes
    // fail. ABORT passes its text on as the SQLite error, which is how it ends up in LastError.
    RawSql("CREATE TRIGGER refuse BEFORE INSERT ON prefs BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"
           "CREATE TRIGGER keep BEFORE DELETE ON prefs BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    EXPECT_FALSE(prefs->SetInt("UnlockedLevels", 4));
    EXPECT_THAT(prefs->LastError(), HasSubstr("disk says no"));
    EXPECT_EQ(prefs->GetInt("UnlockedLevels"), 4) << "still visible in this run";
    EXPECT_FALSE(prefs->DeleteKey("gone"));
    // The run already reads 4, so comparing with the value in memory would wrongly report success.
    // The store has to remember that this key is not yet on disk.
    EXPECT_FALSE(prefs->SetInt("UnlockedLevels", 4)) << "not reported stored while the file refuses it";
    RawSql("DROP TRIGGER refuse; DROP TRIGGER keep");
    EXPECT_TRUE(prefs->SetInt("UnlockedLevels", 4));
    // The earlier failed delete is also still owed to the file and must be carried out now,
    // although the caller asks for nothing new.
    EXPECT_TRUE(prefs->DeleteKey("gone"));
    prefs.reset();
    auto reopened = OpenStore();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetInt("UnlockedLevels"), 4);
    EXPECT_FALSE(reopened->HasKey("gone"));
}

// A row this store never writes (hand-edited, or a value out of range) reads as absent, is
// reported, and does not stop the rest from loading.
TEST_F(PrefsTest, UnreadableRowReadsAsAbsentAndIsReported) {
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("good", 4);
    }
    // 99999999999 exceeds INT_MAX, 'wrong' holds text under an int type, 'bool' is no type of this
    // store, and 1e300 exceeds the largest float, about 3.4e38. The literal 9e999 overflows to
    // infinity in SQLite, which a float can represent.
    RawSql("INSERT INTO prefs(key, type, value) VALUES('huge', 'int', 99999999999),"
           "('wrong', 'int', 'text'), ('odd', 'bool', 1), ('far', 'float', 1e300), ('inf', 'float', 9e999)");
    engine::Trace trace;
    trace.KeepInMemory(true);
    auto prefs = OpenStore(&trace);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetInt("good"), 4);
    EXPECT_EQ(prefs->GetInt("huge", -1), -1);
    EXPECT_FALSE(prefs->HasKey("wrong"));
    EXPECT_FALSE(prefs->HasKey("odd"));
    EXPECT_FALSE(prefs->HasKey("far"));
    EXPECT_EQ(prefs->GetFloat("inf"), INFINITY) << "an infinity is a float";
    int warnings = 0;
    for (const auto& record : trace.Records()) {
        if (record["kind"] == "log" && record["level"] == "warning") {
            ++warnings;
            EXPECT_THAT(record["text"].get<std::string>(), HasSubstr(File().string()));
        }
    }
    // One warning each for "huge", "wrong", "odd" and "far"; the infinity is accepted and gives
    // none.
    EXPECT_EQ(warnings, 4);
}

TEST_F(PrefsTest, ATransactionLandsWholeOrNotAtAll) {
    {
        auto prefs = OpenStore();
        ASSERT_TRUE(prefs);
        prefs->SetInt("UnlockedLevels", 3);
        prefs->SetInt("PlaythroughNumber", 0);
        // Committed together, nested transactions joining the outer one.
        EXPECT_TRUE(prefs->Transaction([&] {
            prefs->SetInt("CurrentChapter", 0);
            // The inner call reports success without committing on its own: its write becomes
            // durable together with the outer transaction.
            EXPECT_TRUE(prefs->Transaction([&] { prefs->SetInt("UnlockedLevels", 0); }));
            EXPECT_EQ(prefs->GetInt("UnlockedLevels", -1), 0) << "reads inside see the new value";
            prefs->SetInt("PlaythroughNumber", 1);
        }));
        // An exception rolls the disk back.
        EXPECT_THROW(prefs->Transaction([&] {
            prefs->SetInt("UnlockedLevels", 2);
            throw std::runtime_error("interrupted");
        }),
                     std::runtime_error);
    }
    {
        auto prefs = OpenStore();
        // The 0 comes from the committed nested transaction, not the 2 set before the exception.
        // The default of -1 would expose a row that is missing altogether.
        EXPECT_EQ(prefs->GetInt("UnlockedLevels", -1), 0);
        EXPECT_EQ(prefs->GetInt("PlaythroughNumber", -1), 1);
    }
    // A kill between the writes of one transaction: none of them is on disk.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto prefs = Prefs::Open(File(), nullptr, nullptr);
        if (!prefs) _exit(2);
        // No store is open in the parent at the fork, so the child works on a connection entirely
        // its own.
        prefs->Transaction([&] {
            prefs->SetInt("UnlockedLevels", 7);
            prefs->SetInt("CurrentChapter", 2);
            raise(SIGKILL);
        });
        // Reached only if the signal did not end the child; the WIFSIGNALED check would then fail.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto prefs = OpenStore();
    // Both keys keep the 0 of the earlier commit. A 7 or a 2 here would mean that part of the
    // killed transaction had reached the file.
    EXPECT_EQ(prefs->GetInt("UnlockedLevels", -1), 0);
    EXPECT_EQ(prefs->GetInt("CurrentChapter", -1), 0);
}

TEST_F(PrefsTest, AFailedTransactionStoresNoneAndRetriesEachKey) {
    auto prefs = OpenStore();
    ASSERT_TRUE(prefs);
    prefs->SetInt("a", 1);
    // The trigger refuses "b" alone, so "a" is accepted first and then has to be undone with the
    // rest of the transaction.
    RawSql("CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'b' BEGIN SELECT RAISE(ABORT, 'no b'); END;");
    // The callback ignores what the Set calls return, so Transaction itself has to notice the
    // failed write and return false.
    EXPECT_FALSE(prefs->Transaction([&] {
        prefs->SetInt("a", 2);
        prefs->SetInt("b", 2);
    }));
    EXPECT_EQ(prefs->GetInt("a"), 2) << "still visible in this run";
    RawSql("DROP TRIGGER refuse");
    // Same values again: both reach the disk this time.
    EXPECT_TRUE(prefs->Transaction([&] {
        // Memory already holds 2 while the file still has 1. Although its own write had been
        // accepted, "a" must be marked for retry because the rollback undid it.
        prefs->SetInt("a", 2);
        prefs->SetInt("b", 2);
    }));
    prefs.reset();
    auto reopened = OpenStore();
    EXPECT_EQ(reopened->GetInt("a"), 2);
    EXPECT_EQ(reopened->GetInt("b"), 2);
}

TEST_F(PrefsTest, EveryWriteIsTraced) {
    engine::Trace trace;
    trace.KeepInMemory(true);
    auto prefs = OpenStore(&trace);
    ASSERT_TRUE(prefs);
    prefs->SetInt("Coins", 1000);
    prefs->SetFloat("MusicVolume", 0.15f);
    prefs->SetString("InstallSource", "organic");
    prefs->SetInt("Coins", 1000);  // unchanged, still a write the game made
    const auto& records = trace.Records();
    ASSERT_EQ(records.size(), 4u);
    // The expected 0.15 is a double, while 0.15f widened to double is about 0.150000006, so the
    // trace has to record the short decimal form of the float.
    engine::Json expected[] = {
        {{"kind", "pref"}, {"key", "Coins"}, {"type", "int"}, {"value", 1000}},
        {{"kind", "pref"}, {"key", "MusicVolume"}, {"type", "float"}, {"value", 0.15}},
        {{"kind", "pref"}, {"key", "InstallSource"}, {"type", "string"}, {"value", "organic"}},
        {{"kind", "pref"}, {"key", "Coins"}, {"type", "int"}, {"value", 1000}},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Walks the expected fields alone, so a record may carry further fields without failing
        // the test.
        for (auto& [field, value] : expected[i].items()) {
            EXPECT_EQ(records[i][field], value) << "record " << i << " field " << field;
        }
    }
}

// Reads every whole int that arrives on `fd` until EOF, or until `stopAt` have arrived.
void ReadAcks(int fd, std::vector<int>* acks, std::size_t stopAt) {
    std::string pending;
    char buffer[4096];
    while (acks->size() < stopAt) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file and a read error both end the collection, and the values gathered so far are
        // kept.
        if (got <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(got));
        // A read may stop in the middle of an int. With four-byte ints, 10 bytes give two values,
        // and the other 2 bytes stay in pending until the next read completes them.
        while (pending.size() >= sizeof(int)) {
            int value;
            std::memcpy(&value, pending.data(), sizeof value);
            acks->push_back(value);
            pending.erase(0, sizeof value);
        }
    }
}

// Built with += : GCC 12 at -O3 gives a false -Wrestrict on "v" + std::string.
std::string BurstText(int i) {
    std::string text = "v";
    text += std::to_string(i);
    return text;
}

// Rounds 0 to 5 share one file, so the round is part of the key; without it a row from an earlier
// round could pass for a lost write. Round 2, write 17 gives "burst_2_17".
std::string BurstKey(int round, int i) { return "burst_" + std::to_string(round) + "_" + std::to_string(i); }

// A child writes a long burst of keys, reporting each write after Set returned; it is killed
// part-way. Every reported write must be there on the next open.
TEST_F(PrefsTest, EveryAcknowledgedWriteSurvivesSigkill) {
    // Three kills at each sync level on one file; the flushed store restarts its log every few
    // hundred writes, so its kills land across checkpoints and restarts. Then three kills of a
    // flushed store in a file of its own, which it creates with its own (smaller) pages.
    const std::filesystem::path flushedFile = dir_.Path() / "flushed.sqlite3";
    for (int round = 0; round < 9; ++round) {
        // Rounds 0 to 2 use normal sync and 3 to 5 full sync on the shared file; 6 to 8 use full
        // sync on the separate one.
        const auto sync = round < 3 ? engine::PrefsOptions::Sync::Normal : engine::PrefsOptions::Sync::Full;
        const std::filesystem::path file = round < 6 ? File() : flushedFile;
        SCOPED_TRACE("round " + std::to_string(round) + (round < 3 ? " (normal sync)" : " (full sync)") +
                     (round < 6 ? "" : " (its own file)"));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            auto prefs = Prefs::Open(file, nullptr, nullptr, {sync});
            if (!prefs) _exit(2);
            // The bound is far beyond what the parent waits for, so the child is expected to be
            // killed long before the loop ends.
            for (int i = 0; i < 100'000'000; ++i) {
                std::string key = BurstKey(round, i);
                // Rotates through the three types by index: 3 is stored as an int, 4 as the float
                // 4.5 and 5 as the string "v5". The checks after the kill use the same rule.
                bool stored = i % 3 == 0   ? prefs->SetInt(key, i)
                              : i % 3 == 1 ? prefs->SetFloat(key, static_cast<float>(i) + 0.5f)
                                           : prefs->SetString(key, BurstText(i));
                if (!stored) _exit(3);
                // The index is sent only after the store reported success, so a number in the pipe
                // stands for a write that was acknowledged. A full pipe blocks the child until the
                // parent reads.
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
            }
            _exit(0);
        }
        // Needed for the second ReadAcks below: while the parent held a write end open, end of
        // file would never arrive.
        close(fds[1]);
        std::vector<int> acks;
        // Waits for at least 200, 500 or 800 writes, depending on the round within its group of
        // three, so the kills fall at different depths of the burst.
        ReadAcks(fds[0], &acks, 200 + 300 * static_cast<std::size_t>(round % 3));
        kill(pid, SIGKILL);
        // Bytes already in the pipe outlive the child. Reading to end of file collects these late
        // reports, which are the writes closest to the kill.
        ReadAcks(fds[0], &acks, SIZE_MAX);  // what was reported before the kill landed
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: status " << status;
        ASSERT_FALSE(acks.empty());

        // Opens with default options even when the child used full sync, so the file must be
        // readable across sync levels.
        auto prefs = OpenStore(nullptr, file);
        ASSERT_TRUE(prefs);
        // Checks acknowledged writes only. One further write may have been stored before its
        // report was sent, and that is allowed.
        for (int i : acks) {
            std::string key = BurstKey(round, i);
            ASSERT_TRUE(prefs->HasKey(key)) << key << " of " << acks.size() << " acknowledged";
            if (i % 3 == 0) {
                EXPECT_EQ(prefs->GetInt(key), i);
            } else if (i % 3 == 1) {
                // Exact comparison holds because the child computed the value with this same
                // expression, so any rounding is the same on both sides.
                EXPECT_EQ(prefs->GetFloat(key), static_cast<float>(i) + 0.5f);
            } else {
                EXPECT_EQ(prefs->GetString(key), BurstText(i));
            }
        }
    }
}

}  // namespace
