// The storage subsystem: preference store and data directory under one root, and built-in text
// resources read from the content directory (never from outside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/storage/Storage.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Storage is handed the engine's trace, and its files lie inside dir. Locals are destroyed in
// reverse order, so storage goes first, then the engine, then the directory.
TEST(Storage, OpensPrefsAndFilesUnderOneRoot) {
    testsupport::TempDir dir;
    engine::Engine e({.contentDir = dir.Path()});
    std::string error;
    // Nothing creates the data folder beforehand, so storage has to make it. A failed open gives a
    // false value, with the reason in error.
    auto storage = engine::Storage::Open(dir.Path() / "data", &e.trace(), &error);
    ASSERT_TRUE(storage) << error;
    storage->prefs().SetInt("UnlockedLevels", 3);
    ASSERT_TRUE(storage->files().WriteText("a.json", "{}", &error)) << error;
    EXPECT_TRUE(fs::exists(dir.Path() / "data" / "prefs.sqlite3"));
    EXPECT_TRUE(fs::exists(dir.Path() / "data" / "a.json"));
}

TEST(Storage, ResourceTextComesFromTheContentDirectoryOnly) {
    testsupport::TempDir dir;
    fs::create_directories(dir.Path() / "resources" / "ChapterData");
    std::ofstream(dir.Path() / "resources" / "ChapterData" / "Chapter1.json") << R"({"levels": 5})";
    std::ofstream(dir.Path() / "outside.txt") << "secret";
    engine::Engine e({.contentDir = dir.Path()});
    // Names are relative to the resources folder, and the .json extension is optional: both
    // spellings reach the same Chapter1.json.
    EXPECT_EQ(engine::Storage::LoadResourceText(e, "ChapterData/Chapter1"), R"({"levels": 5})");
    EXPECT_EQ(engine::Storage::LoadResourceText(e, "ChapterData/Chapter1.json"), R"({"levels": 5})");
    // A missing name, a path that climbs out, an absolute path and an empty name give no text at
    // all, not an empty string.
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "ChapterData/Missing"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "../outside"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "/etc/passwd"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, ""));
}

}  // namespace
