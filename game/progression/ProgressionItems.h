#pragma once
// One unlockable item, a gun or a character, shared by every screen and scene for the whole run.
// The designer authors one record per item; the game changes its state fields and saves them to
// "<name>_ProgressionData.json" in the data directory (name = gunName for a gun, else
// characterName), one JSON object, members in a fixed order, no indentation.
//
// Once saved, the per-level tables come from the file, not the designer's data, until a reset.
// A file that is not valid JSON, lacks a member, holds one of the wrong type, or breaks the
// tables' invariants is refused whole: the record keeps its current values, the error names the
// file, and the next save overwrites it.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Reflection.h"

namespace engine {
class Engine;
}

namespace game {

struct ProgressionItems {
    bool isGun = false;
    bool isCharacter = false;
    std::string gunName;
    std::string characterName;
    /// Shown as "Coming Soon"; never unlocks.
    bool comingSoon = false;
    bool isBought = false;
    /// Available to buy or claim. Only a reset or a load turns it false again.
    bool isUnlocked = false;
    bool isSelected = false;
    /// Zero-based level whose completion unlocks the item.
    int levelToUnlockAt = 0;
    std::string unlockCondition;
    /// Content paths of the card pictures (not saved).
    std::string lockedImg, unlockedImg;
    /// 0 .. gunLevels.size() - 1.
    int gunUpgradedLevel = 0;
    /// Its length is the number of upgrade levels; the values are not used.
    std::vector<float> gunLevels;
    /// One entry per upgrade level (accuracy for pistols, zoom for snipers in the middle one).
    std::vector<float> magazineSize, accuracyAndZoom, gunDamage;
    /// Coin price of upgrading from that level to the next.
    std::vector<float> costToUpgrade;
    float gunPriceToUnlock = 0;
    bool isPistol = false, isSniper = false;  // not saved
    /// The tables read at gunUpgradedLevel; recomputed by SetCurrentStats (not saved).
    float currentMagazineSize = 0, currentAccuracyAndZoom = 0, currentGunDamage = 0, currentCostToUpgrade = 0;

    static constexpr int kSaveVersion = 1;

    // Each of these works on `engine`'s preference store and data directory.
    /// Guns: the current statistics at gunUpgradedLevel. Then unlocks the item when
    /// "UnlockedLevels" >= levelToUnlockAt + 1 and it is not coming soon, and saves.
    void SetCurrentStats(engine::Engine& engine);
    /// Writes the save file (atomically). A failure is logged ("Failed to save data: ...") and
    /// changes nothing.
    void SaveDataToFile(engine::Engine& engine);
    /// Replaces the saved fields from the save file when it exists and is sound.
    void LoadDataFromFile(engine::Engine& engine);
    /// Deletes the save file, clears the upgrade level and the bought, unlocked and selected
    /// flags, then SetCurrentStats (which may unlock it again and writes a fresh file).
    void ResetData(engine::Engine& engine);

    /// "<name>_ProgressionData.json", relative to the data directory.
    std::string FileName() const;
    /// The save record, members in file order.
    nlohmann::ordered_json SaveRecord() const;
    /// Copies a save record's members into `item` when every member is present, of its type,
    /// and the tables are consistent; otherwise leaves `item` as it is and says why.
    static bool ApplySaveRecord(const std::string& text, ProgressionItems& item, std::string* problem);

    /// Designer data (scene or content records), by field name.
    static void Reflect(engine::RecordBuilder<ProgressionItems>& b);
};

}  // namespace game
