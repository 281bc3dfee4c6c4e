#pragma once
// Chapter records, read by the main menu's chapter screen and the level-complete progress bar.
// Each chapter can be saved as "<chapterName>.json" in the data directory (indented, members in
// a fixed order) and falls back to the built-in text resource "ChapterData/<chapterName>".
//
// A chapter name is a file-name stem: one that would name another folder (a separator, "..",
// empty) is refused, so no chapter reads or writes outside the data directory. A file that does
// not parse, or lacks a member, is refused whole with one error naming it; the record keeps its
// current values and the next save replaces the file.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace game {

struct LevelDetails {
    bool isBoss = false;
    /// Sprite name of the picture shown for the level.
    std::string levelImage;
    /// One-based number of the level in the whole game.
    int levelNumber = 0;
    int levelReward = 0;
    /// Enemies shown as the level's target.
    int totalTarget = 0;

    static void Reflect(engine::RecordBuilder<LevelDetails>& b) {
        b.Field("isBoss", &LevelDetails::isBoss);
        b.Field("levelImage", &LevelDetails::levelImage);
        b.Field("levelNumber", &LevelDetails::levelNumber);
        b.Field("levelReward", &LevelDetails::levelReward);
        b.Field("totalTarget", &LevelDetails::totalTarget);
    }
};

struct ChapterData {
    /// Internal name and the file-name stem of the chapter's save file. Not displayed.
    std::string chapterName;
    std::string chapterDescription;
    std::string location;
    std::string mission;
    /// Zero-based index of the chapter's first level in the level list.
    int startingIndexForLevel = 0;
    /// Sprite name of the chapter's boss (not saved).
    std::string bossImage;
    std::vector<game::LevelDetails> levelDetails;

    /// The save record, members in file order.
    nlohmann::ordered_json SaveRecord() const;
    /// Copies a record's members (not the boss image) when every member is present and of its
    /// type; otherwise changes nothing and says why.
    static bool ApplyLoadedData(const nlohmann::json& record, ChapterData& chapter, std::string* problem);
    /// "<chapterName>.json" relative to the data directory; nullopt (and why) for a name that
    /// is not a plain file-name stem.
    std::optional<std::string> GetPersistentFilePath(std::string* problem = nullptr) const;

    /// Writes the save file and logs "Chapter data saved to: <path>" (errors are logged).
    void SaveToJson(engine::Engine& engine) const;
    /// The save file when present, else the built-in resource, else the current values; each
    /// with its log line.
    void LoadFromJson(engine::Engine& engine);

    static void Reflect(engine::RecordBuilder<ChapterData>& b) {
        b.Field("chapterName", &ChapterData::chapterName);
        b.Field("chapterDescription", &ChapterData::chapterDescription);
        b.Field("location", &ChapterData::location);
        b.Field("mission", &ChapterData::mission);
        b.Field("startingIndexForLevel", &ChapterData::startingIndexForLevel);
        b.Field("bossImage", &ChapterData::bossImage);
        b.Field("levelDetails", &ChapterData::levelDetails);
    }
};

/// True when `name` can be used as a file-name stem inside the data directory: not empty, no
/// path separator, not "." or "..". Otherwise false and why.
bool IsPlainFileStem(const std::string& name, std::string* problem);

}  // namespace game
