// The storage subsystem: preference store and data directory under one root, and built-in text
// resources read from the content directory (never from outside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/storage/Storage.h"

namespace fs = std::filesystem;

namespace {

struct Dir {
    Dir() {
        std::string tmpl = (fs::temp_directory_path() / "qm-storage-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~Dir() { fs::remove_all(path); }
    fs::path path;
};

TEST(Storage, OpensPrefsAndFilesUnderOneRoot) {
    Dir dir;
    engine::Engine e({.contentDir = dir.path});
    std::string error;
    auto storage = engine::Storage::Open(dir.path / "data", &e.trace(), &error);
    ASSERT_TRUE(storage) << error;
    storage->prefs().SetInt("UnlockedLevels", 3);
    ASSERT_TRUE(storage->files().WriteText("a.json", "{}", &error)) << error;
    EXPECT_TRUE(fs::exists(dir.path / "data" / "prefs.sqlite3"));
    EXPECT_TRUE(fs::exists(dir.path / "data" / "a.json"));
}

TEST(Storage, ResourceTextComesFromTheContentDirectoryOnly) {
    Dir dir;
    fs::create_directories(dir.path / "resources" / "ChapterData");
    std::ofstream(dir.path / "resources" / "ChapterData" / "Chapter1.json") << R"({"levels": 5})";
    std::ofstream(dir.path / "outside.txt") << "secret";
    engine::Engine e({.contentDir = dir.path});
    EXPECT_EQ(engine::Storage::LoadResourceText(e, "ChapterData/Chapter1"), R"({"levels": 5})");
    EXPECT_EQ(engine::Storage::LoadResourceText(e, "ChapterData/Chapter1.json"), R"({"levels": 5})");
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "ChapterData/Missing"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "../outside"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, "/etc/passwd"));
    EXPECT_FALSE(engine::Storage::LoadResourceText(e, ""));
}

}  // namespace
