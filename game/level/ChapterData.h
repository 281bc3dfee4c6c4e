#pragma once
// Chapter records as the level-complete screen reads them: the levels of each chapter and the
// chapter's boss picture. The main menu owns their saving and text resources.
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace game {

struct LevelDetails {
    int levelNumber = 0;
    int totalTarget = 0;
    int levelReward = 0;
    bool isBoss = false;

    static void Reflect(engine::RecordBuilder<LevelDetails>& b) {
        b.Field("levelNumber", &LevelDetails::levelNumber);
        b.Field("totalTarget", &LevelDetails::totalTarget);
        b.Field("levelReward", &LevelDetails::levelReward);
        b.Field("isBoss", &LevelDetails::isBoss);
    }
};

struct ChapterData {
    std::string chapterName;
    /// Zero-based index of the chapter's first level in the level list.
    int startingIndexForLevel = 0;
    std::vector<game::LevelDetails> LevelDetails;
    /// Sprite name of the chapter's boss.
    std::string bossImage;

    /// Writes the record to the data directory as "<chapterName>.json" (logged on failure).
    void SaveToJson(engine::Engine& engine) const;

    static void Reflect(engine::RecordBuilder<ChapterData>& b) {
        b.Field("chapterName", &ChapterData::chapterName);
        b.Field("startingIndexForLevel", &ChapterData::startingIndexForLevel);
        b.Field("LevelDetails", &ChapterData::LevelDetails);
        b.Field("bossImage", &ChapterData::bossImage);
    }
};

}  // namespace game
