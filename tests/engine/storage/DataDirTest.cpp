/*
 * Exercises DataDir against real files: text is written, read, replaced and deleted by relative
 * path, and the result is checked both through the object and straight on the file system. The
 * tests share a fixture whose data root sits one level below a temporary directory, so a path that
 * climbs out of the root lands where a test can look for it. Some tests prepare the disk before
 * opening, because opening is itself a step under test: it creates the root and clears leftovers
 * of interrupted writes. The last test forks a child and kills it during writes, then reopens the
 * directory to see what survived.
 */
#include "engine/storage/DataDir.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Trace.h"
#include "tests/support/TempDir.h"

namespace {

using engine::DataDir;
using ::testing::HasSubstr;

class DataDirTest : public ::testing::Test {
protected:
    // The directory does not exist until a test opens or creates it, which lets the tests see that
    // Open makes it.
    std::filesystem::path Root() const { return tmp_.Path() / "data"; }

    // A failed open is recorded here but does not stop the caller, which still gets a null
    // pointer. Tests therefore follow up with ASSERT_TRUE before using the result.
    std::unique_ptr<DataDir> OpenDir(engine::Trace* trace = nullptr) {
        std::string error;
        auto dir = DataDir::Open(Root(), trace, &error);
        EXPECT_TRUE(dir) << error;
        return dir;
    }

    // Looks for the temporary marker anywhere in a name, in subdirectories too. The directory must
    // exist, since the iterator throws otherwise.
    std::size_t TempFilesIn(const std::filesystem::path& where) const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(where)) {
            if (entry.path().filename().string().find(".qmtmp-") != std::string::npos) ++count;
        }
        return count;
    }

    testsupport::TempDir tmp_;
};

TEST_F(DataDirTest, WriteReadReplaceDelete) {
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(std::filesystem::is_directory(Root()));
    EXPECT_EQ(dir->Root(), Root());

    // Starts non-empty so that the check below proves ReadText clears the message when the file is
    // merely absent.
    std::string error = "stale";
    EXPECT_EQ(dir->ReadText("Glock_ProgressionData.json", &error), std::nullopt);
    EXPECT_EQ(error, "") << "an absent file is not an error";
    EXPECT_FALSE(dir->Exists("Glock_ProgressionData.json"));

    ASSERT_TRUE(dir->WriteText("Glock_ProgressionData.json", "{\"isGun\":true}", &error)) << error;
    EXPECT_TRUE(dir->Exists("Glock_ProgressionData.json"));
    EXPECT_EQ(dir->ReadText("Glock_ProgressionData.json"), "{\"isGun\":true}");
    // Empty text is a valid file content: the read must give an engaged optional holding "", not
    // the nullopt of an absent file.
    ASSERT_TRUE(dir->WriteText("Glock_ProgressionData.json", "", &error)) << error;
    EXPECT_EQ(dir->ReadText("Glock_ProgressionData.json"), "");
    // Nothing has created "chapters" at this point, so WriteText has to make the parent directory
    // itself.
    ASSERT_TRUE(dir->WriteText("chapters/Chapter1.json", "[1]", &error)) << error;
    EXPECT_EQ(dir->ReadText("chapters/Chapter1.json"), "[1]");
    EXPECT_EQ(TempFilesIn(Root()), 0u);

    EXPECT_TRUE(dir->Delete("Glock_ProgressionData.json", &error)) << error;
    EXPECT_FALSE(dir->Exists("Glock_ProgressionData.json"));
    EXPECT_TRUE(dir->Delete("Glock_ProgressionData.json", &error)) << "already gone is fine";

    // A second open of the same directory is a later launch: the files are still there.
    dir.reset();
    auto again = OpenDir();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadText("chapters/Chapter1.json"), "[1]");
}

TEST_F(DataDirTest, PathsThatLeaveTheDirectoryAreRefused) {
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    // Covers empty and absolute paths, climbs out of the root, and names that mean a directory
    // rather than a file: "sub/.." is the root itself. "a/../../escaped.json" begins inside but
    // resolves to "../escaped.json", so looking at the first component is not enough. The last
    // name carries the marker of temporary files.
    for (const char* path : {"", "/etc/passwd", "/tmp/escaped.json", "../escaped.json",
                             "a/../../escaped.json", "sub/..", ".", "sub/", "x.json.qmtmp-abc"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(dir->WriteText(path, "x", &error));
        EXPECT_THAT(error, HasSubstr("refused path '" + std::string(path) + "'"));
        // Emptied so that the next match can be satisfied by the message from ReadText alone.
        error.clear();
        EXPECT_EQ(dir->ReadText(path, &error), std::nullopt);
        EXPECT_THAT(error, HasSubstr("refused path"));
        EXPECT_FALSE(dir->Exists(path));
        EXPECT_FALSE(dir->Delete(path, &error));
    }
    // Both climbing paths resolve to this place, one level above the root.
    EXPECT_FALSE(std::filesystem::exists(tmp_.Path() / "escaped.json"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.json"));
}

// A link inside the directory would carry a write (or a read) outside it.
TEST_F(DataDirTest, SymbolicLinksInsideTheDirectoryAreNotFollowed) {
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    const auto outside = tmp_.Path() / "outside";
    std::filesystem::create_directories(outside);
    { std::ofstream(outside / "secret.json") << "{}"; }
    std::filesystem::create_directory_symlink(outside, Root() / "linked");
    std::filesystem::create_directories(Root() / "real");
    // Puts the link in the second component, below a real directory, so a check of the first
    // component alone would miss it.
    std::filesystem::create_directory_symlink(outside, Root() / "real" / "deeper");
    // Here the last component is the link, with no linked directory on the way.
    std::filesystem::create_symlink(outside / "secret.json", Root() / "file.json");
    for (const char* path : {"linked/save.json", "linked/secret.json", "real/deeper/save.json", "file.json"}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(dir->WriteText(path, "x", &error));
        EXPECT_THAT(error, HasSubstr("symbolic links inside the data directory are not followed"));
        EXPECT_EQ(dir->ReadText(path, &error), std::nullopt);
        EXPECT_THAT(error, HasSubstr("symbolic links"));
        EXPECT_FALSE(dir->Delete(path, &error));
    }
    // Both "linked/save.json" and "real/deeper/save.json" would have created this one file.
    EXPECT_FALSE(std::filesystem::exists(outside / "save.json"));
    // A delete that followed "linked/secret.json" would have removed this file.
    EXPECT_TRUE(std::filesystem::exists(outside / "secret.json"));
    EXPECT_TRUE(dir->WriteText("real/save.json", "{}", nullptr)) << "a real subdirectory is fine";
}

TEST_F(DataDirTest, ReservedNamesAreRefused) {
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    dir->Reserve({"prefs.sqlite3", "prefs.sqlite3-wal"});
    // "./prefs.sqlite3" names the same file as the first entry, so the path has to be normalised
    // before it is compared with the reserved names.
    for (const char* path : {"prefs.sqlite3", "./prefs.sqlite3", "prefs.sqlite3-wal"}) {
        std::string error;
        EXPECT_FALSE(dir->WriteText(path, "text", &error)) << path;
        EXPECT_THAT(error, HasSubstr("reserved for the preference store"));
    }
    EXPECT_FALSE(std::filesystem::exists(Root() / "prefs.sqlite3"));
    EXPECT_TRUE(dir->WriteText("sub/prefs.sqlite3", "text", nullptr)) << "only the top-level names are the store's";
}

TEST_F(DataDirTest, FailedWriteNamesTheFileKeepsNothingHalfDone) {
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    // A directory under the target name: the rename cannot replace it.
    std::filesystem::create_directories(Root() / "save.json" / "inside");
    std::string error;
    EXPECT_FALSE(dir->WriteText("save.json", "new", &error));
    // The message carries the full path of the target, not the relative name the caller passed.
    EXPECT_THAT(error, HasSubstr((Root() / "save.json").string()));
    // The text had to go somewhere before the rename failed; that temporary file must be cleaned
    // up on the failure path as well.
    EXPECT_EQ(TempFilesIn(Root()), 0u);

    error.clear();
    // Something exists under the name but is not readable as text, so unlike an absent file this
    // gives nullopt together with an error.
    EXPECT_EQ(dir->ReadText("save.json", &error), std::nullopt);
    EXPECT_THAT(error, HasSubstr((Root() / "save.json").string()));
}

TEST_F(DataDirTest, OpenCreatesMissingParentsAndNamesAnUnusableRoot) {
    std::string error;
    auto nested = DataDir::Open(tmp_.Path() / "a" / "b" / "c", nullptr, &error);
    ASSERT_TRUE(nested) << error;
    EXPECT_TRUE(std::filesystem::is_directory(tmp_.Path() / "a" / "b" / "c"));

    // The stream is a temporary object, closed at the end of the statement, so a regular file
    // stands where the root directory would have to be.
    std::ofstream(tmp_.Path() / "plain") << "x";
    EXPECT_FALSE(DataDir::Open(tmp_.Path() / "plain", nullptr, &error));
    EXPECT_THAT(error, HasSubstr((tmp_.Path() / "plain").string()));
}

TEST_F(DataDirTest, OpenRemovesTemporaryFilesOfInterruptedWrites) {
    // The tree is built by hand before the first open, as a process that died while writing would
    // leave it. One leftover lies in a subdirectory, so the cleanup has to descend, and
    // "save.json" shows that ordinary files are spared.
    std::filesystem::create_directories(Root() / "sub");
    std::ofstream(Root() / ".save.json.qmtmp-Ab12Cd") << "half";
    std::ofstream(Root() / "sub" / ".x.json.qmtmp-Zz99Yy") << "half";
    std::ofstream(Root() / "save.json") << "kept";
    auto dir = OpenDir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(TempFilesIn(Root()), 0u);
    EXPECT_EQ(dir->ReadText("save.json"), "kept");
}

TEST_F(DataDirTest, WritesAndDeletesAreTracedWithRelativePaths) {
    engine::Trace trace;
    trace.KeepInMemory(true);
    auto dir = OpenDir(&trace);
    ASSERT_TRUE(dir);
    std::string error;
    // The leading "./" must be gone in the record, which holds the normalised relative path.
    ASSERT_TRUE(dir->WriteText("./Glock_ProgressionData.json", "{}", &error)) << error;
    ASSERT_TRUE(dir->WriteText("sub/levels.json", "{}", &error)) << error;
    ASSERT_TRUE(dir->Delete("sub/levels.json", &error)) << error;
    ASSERT_TRUE(dir->Delete("sub/levels.json", &error)) << error;  // nothing deleted: no record
    EXPECT_FALSE(dir->WriteText("../x.json", "{}", &error));      // refused: no record

    const auto& records = trace.Records();
    // Five calls give three records: the second delete succeeds without removing anything, and the
    // refused write never touches a file.
    ASSERT_EQ(records.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"write", "Glock_ProgressionData.json"}, {"write", "sub/levels.json"}, {"delete", "sub/levels.json"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["kind"], "file");
        EXPECT_EQ(records[i]["op"], expected[i].first);
        EXPECT_EQ(records[i]["path"], expected[i].second);
    }
}

// A repeated save of the text already on the device skips the disk but is still a traced
// write; a file changed or replaced behind the directory's back is written again.
TEST_F(DataDirTest, RepeatedSameTextIsKeptUnlessTheFileChangedMeanwhile) {
    engine::Trace trace;
    trace.KeepInMemory(true);
    auto dir = OpenDir(&trace);
    ASSERT_TRUE(dir);
    std::string error;
    const std::string name = "Glock_ProgressionData.json";
    const auto path = Root() / name;
    // The inode tells whether the file was replaced or left alone: a rename puts another file
    // under the name, while a skipped write keeps the old one.
    auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_ino;
    };
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":1}", &error)) << error;
    const auto first = inode();
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":1}", &error)) << error;
    EXPECT_EQ(inode(), first) << "the same text: the file was left as it was";
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":2}", &error)) << error;
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number.
    EXPECT_NE(inode(), first) << "new text: replaced";
    EXPECT_EQ(dir->ReadText(name), "{\"a\":2}");

    // Edited in place by someone else, with the same length.
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "{\"a\":3}"; }
    // The outside edit kept both length and inode, so neither reveals it. Had WriteText trusted
    // its memory of the last text, {"a":2}, it would have skipped the disk and the read below
    // would give {"a":3}.
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":2}", &error)) << error;
    EXPECT_EQ(dir->ReadText(name), "{\"a\":2}");
    // Removed behind its back, or through it.
    std::filesystem::remove(path);
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":2}", &error)) << error;
    EXPECT_EQ(dir->ReadText(name), "{\"a\":2}");
    ASSERT_TRUE(dir->Delete(name, &error)) << error;
    // Delete must also end the memory of the last text, or this save of the same text would be
    // skipped and leave no file.
    ASSERT_TRUE(dir->WriteText(name, "{\"a\":2}", &error)) << error;
    EXPECT_EQ(dir->ReadText(name), "{\"a\":2}");

    std::size_t writes = 0;
    for (const auto& r : trace.Records()) writes += r["op"] == "write" ? 1 : 0;
    // The six are the first save, the skipped repeat, the new text, and the saves after the edit,
    // the removal and the delete. The delete has its own op and is not counted.
    EXPECT_EQ(writes, 6u) << "every save is in the trace";
}

// A child rewrites a large file over and over and is killed at a random moment. Whatever the
// moment, the file under the target name holds one complete version.
TEST_F(DataDirTest, KillMidWriteNeverLeavesAPartialFile) {
    // Four MiB of filler makes a write long enough for a kill to land inside it. Both versions
    // have the same length, 4194318 bytes with their markers, so the whole content is compared and
    // not just the size.
    constexpr std::size_t kSize = 4 << 20;
    auto version = [&](char fill) {
        return std::string("BEGIN-") + fill + "\n" + std::string(kSize, fill) + "\nEND-" + fill;
    };
    const std::string versionA = version('a');
    const std::string versionB = version('b');
    {
        // Seeds a complete version, so a kill during the child's very first write still has an old
        // file to fall back on. The scope closes this object before the fork.
        auto dir = OpenDir();
        ASSERT_TRUE(dir);
        std::string error;
        ASSERT_TRUE(dir->WriteText("big.json", versionA, &error)) << error;
    }

    // The fixed seed repeats the same delays on each run, though where the kill lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    int killedMidWrite = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // The child leaves through _exit, with a distinct status for each failure, so it does
            // not run the parent's destructors or the test framework's exit handling.
            auto dir = DataDir::Open(Root(), nullptr, nullptr);
            if (!dir) _exit(2);
            for (int i = 0;; ++i) {
                // Tell the parent a write is starting, so the kill lands inside the loop.
                if (i == 0 && write(fds[1], "s", 1) != 1) _exit(4);
                // Alternating the versions, B first over the seeded A, makes each write carry new
                // text; repeating one text would skip the disk.
                if (!dir->WriteText("big.json", i % 2 ? versionA : versionB, nullptr)) _exit(3);
            }
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below return 0 instead of blocking forever.
        close(fds[1]);
        char started = 0;
        ASSERT_EQ(read(fds[0], &started, 1), 1);
        close(fds[0]);
        // Waits from 0 to 39999 microseconds, so the kill falls at varying points of the write
        // loop.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: status " << status;

        // Must be counted before the directory is reopened, because Open removes these files. The
        // number is reported and not asserted, as timing decides it.
        if (TempFilesIn(Root()) > 0) ++killedMidWrite;
        auto dir = OpenDir();
        ASSERT_TRUE(dir);
        auto content = dir->ReadText("big.json");
        ASSERT_TRUE(content);
        // Compared inside ASSERT_TRUE so that a failure prints the short summary below and not
        // megabytes of text.
        ASSERT_TRUE(*content == versionA || *content == versionB)
            << "partial file of " << content->size() << " bytes, starting "
            << content->substr(0, 8);
    }
    RecordProperty("killedMidWrite", killedMidWrite);
}

}  // namespace
