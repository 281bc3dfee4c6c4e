#pragma once
// The older stand-alone gun record, saved to "<gunName>_GunData.json" in the data directory
// (one JSON object, no indentation). Kept for its file format; the weapon screen works on
// ProgressionItems.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace game {

struct CharacterData {
    float currentMagazineSize = 0, currentAccuracyAndZoom = 0, curentGunDamage = 0, currentCostToUpgrade = 0;  // not saved
    int characterUpgradedLevel = 0;
    std::string gunName;
    std::vector<float> gunLevels, magazineSize, accuracyAndZoom, gunDamage, costToUpgrade;
    bool comingSoon = false, isBought = false, isUnlocked = false, isSelected = false;
    std::string lockedImg, unlockedImg;  // not saved
    float gunPriceToUnlock = 0;
    int levelToUnlockAt = 0;
    std::string unlockCondition;
    bool isPistol = false, isSniper = false;  // not saved

    /// The current statistics at characterUpgradedLevel, then a save.
    void SetCurrentStats(engine::Engine& engine);
    void SaveGunDataToFile(engine::Engine& engine) const;
    /// Copies every member but the version from the file when it exists and is sound; a file
    /// that is not is logged once, naming it, and left for the next save to replace.
    void LoadGunDataFromFile(engine::Engine& engine);
    /// Deletes the file, then level 0, not bought, unlocked or selected, and SetCurrentStats.
    void ResetGunData(engine::Engine& engine);
    /// One level up while below the top, then a save.
    void UpgradeGun(engine::Engine& engine);
    void BuyGun(engine::Engine& engine);

    /// "<gunName>_GunData.json", or nullopt for a name that is not a plain file stem.
    std::optional<std::string> FileName() const;
    nlohmann::ordered_json SaveRecord() const;

    static void Reflect(engine::RecordBuilder<CharacterData>& b);
};

}  // namespace game
