#pragma once
// The older stand-alone character record. Every record saves into the one file
// "character_data.json" in the data directory (indented), so the last save wins; the main menu
// loads each record from it at start.
#include <string>

#include "engine/core/Engine.h"

namespace game {

struct Character {
    static constexpr const char* SAVE_PATH = "/character_data.json";

    bool isUnlocked = false;
    bool isBought = false;
    bool isSelected = false;
    int unlocksAtLevel = 0;

    /// Unlocks and saves when "UnlockedLevels" >= unlocksAtLevel (no + 1 here).
    void UnlockCharacter(engine::Engine& engine);
    /// Logs "Character data saved successfully at <path>", or the failure.
    void SaveToJson(engine::Engine& engine) const;
    /// Overwrites the members from the shared file. No file: a warning and the record stays; a
    /// file that does not parse or lacks a member changes nothing and is logged as an error.
    void LoadFromJson(engine::Engine& engine);

    static void Reflect(engine::RecordBuilder<Character>& b) {
        b.Field("isUnlocked", &Character::isUnlocked);
        b.Field("isBought", &Character::isBought);
        b.Field("isSelected", &Character::isSelected);
        b.Field("unlocksAtLevel", &Character::unlocksAtLevel);
    }
};

}  // namespace game
