/*
 * Keeps one gun record in step with its own JSON file: the upgrade level indexes the per-level
 * tables, the entries found there become the current statistics, and the methods that change the
 * record write it back at once. The gun's name decides the file, so nothing is read, written or
 * deleted unless that name passes the plain-stem check. A load fills a copy and swaps it in only
 * when the whole file is sound, so a half-read record is never left behind. The current statistics
 * are not in the file, so a load must be followed by SetCurrentStats before they match the loaded
 * level.
 */
#include "game/menus/CharacterData.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/level/ChapterData.h"

namespace game {

namespace {

// Null when the engine has no Storage service; each caller tests for it before touching a file.
engine::DataDir* Files(engine::Engine& e) {
    auto* storage = e.Get<engine::Storage>();
    return storage ? &storage->files() : nullptr;
}

// An index outside the table gives 0 instead of reading past the end: level 3 of a three-entry
// table yields 0.
float At(const std::vector<float>& t, int i) {
    return i >= 0 && i < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(i)] : 0.0f;
}

// Fills out only after every element has proved to be a number, so a missing member, a non-array
// or one stray string leaves it untouched. An empty array is accepted and empties the table.
bool Floats(const nlohmann::json& j, const char* name, std::vector<float>& out) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_array()) return false;
    std::vector<float> values;
    for (auto& v : *it) {
        if (!v.is_number()) return false;
        values.push_back(v.get<float>());
    }
    out = std::move(values);
    return true;
}

}  // namespace

// Worked out on each call, because gunName is a public member and a load can replace it.
std::optional<std::string> CharacterData::FileName() const {
    if (!IsPlainFileStem(gunName, nullptr)) return std::nullopt;
    return gunName + "_GunData.json";
}

// ordered_json keeps the members in the order they are assigned here; plain nlohmann::json would
// sort them by key.
nlohmann::ordered_json CharacterData::SaveRecord() const {
    nlohmann::ordered_json j;
    j["characterUpgradedLevel"] = characterUpgradedLevel;
    j["gunName"] = gunName;
    j["comingSoon"] = comingSoon;
    j["isBought"] = isBought;
    j["isUnlocked"] = isUnlocked;
    j["isSelected"] = isSelected;
    j["gunLevels"] = gunLevels;
    j["magazineSize"] = magazineSize;
    j["accuracyAndZoom"] = accuracyAndZoom;
    j["gunDamage"] = gunDamage;
    j["costToUpgrade"] = costToUpgrade;
    j["gunPriceToUnlock"] = gunPriceToUnlock;
    j["levelToUnlockAt"] = levelToUnlockAt;
    j["unlockCondition"] = unlockCondition;
    j["version"] = 1;
    return j;
}

// The four tables share one index but may differ in length; a short one zeroes only its own
// statistic.
void CharacterData::SetCurrentStats(engine::Engine& engine) {
    currentMagazineSize = At(magazineSize, characterUpgradedLevel);
    currentAccuracyAndZoom = At(accuracyAndZoom, characterUpgradedLevel);
    curentGunDamage = At(gunDamage, characterUpgradedLevel);
    currentCostToUpgrade = At(costToUpgrade, characterUpgradedLevel);
    SaveGunDataToFile(engine);
}

void CharacterData::SaveGunDataToFile(engine::Engine& engine) const {
    engine::DataDir* files = Files(engine);
    auto name = FileName();
    if (!files || !name) {
        engine::Log::Error("Gun record \"" + gunName + "\" not saved: " + (files ? "not a plain file name" : "no data directory"));
        return;
    }
    std::string error;
    if (!files->WriteText(*name, SaveRecord().dump(), &error)) engine::Log::Error("Gun record not saved: " + error);
}

// Without a file the record silently keeps the values it has, which is the normal case before the
// first save.
void CharacterData::LoadGunDataFromFile(engine::Engine& engine) {
    engine::DataDir* files = Files(engine);
    auto name = FileName();
    if (!files || !name || !files->Exists(*name)) return;
    std::string error;
    auto text = files->ReadText(*name, &error);
    // With exceptions turned off, bad JSON comes back as a discarded value, and unreadable text
    // becomes a null value. Neither is an object, so both fail the first test of ok.
    nlohmann::json j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    // Starting from a copy carries over what the file does not hold: the images, the isPistol and
    // isSniper flags and the current statistics.
    CharacterData next = *this;
    auto str = [&](const char* k, std::string& out) {
        auto it = j.find(k);
        if (it == j.end() || !it->is_string()) return false;
        out = *it;
        return true;
    };
    auto flag = [&](const char* k, bool& out) {
        auto it = j.find(k);
        if (it == j.end() || !it->is_boolean()) return false;
        out = *it;
        return true;
    };
    // Takes integers only: 3 passes, while 3.0 is parsed as a floating-point number and is
    // refused.
    auto whole = [&](const char* k, int& out) {
        auto it = j.find(k);
        if (it == j.end() || !it->is_number_integer()) return false;
        out = *it;
        return true;
    };
    // Stops at the first member that is missing or of the wrong type. contains comes before the []
    // lookup because [] on a non-const object would insert a null member.
    bool ok = j.is_object() && whole("characterUpgradedLevel", next.characterUpgradedLevel) &&
              str("gunName", next.gunName) && flag("comingSoon", next.comingSoon) && flag("isBought", next.isBought) &&
              flag("isUnlocked", next.isUnlocked) && flag("isSelected", next.isSelected) &&
              Floats(j, "gunLevels", next.gunLevels) && Floats(j, "magazineSize", next.magazineSize) &&
              Floats(j, "accuracyAndZoom", next.accuracyAndZoom) && Floats(j, "gunDamage", next.gunDamage) &&
              Floats(j, "costToUpgrade", next.costToUpgrade) && j.contains("gunPriceToUnlock") &&
              j["gunPriceToUnlock"].is_number() && whole("levelToUnlockAt", next.levelToUnlockAt) &&
              str("unlockCondition", next.unlockCondition);
    if (!ok) {
        engine::Log::Error("Gun record " + (files->Root() / *name).string() +
                           " cannot be used; keeping the current values, the next save replaces it");
        return;
    }
    next.gunPriceToUnlock = j["gunPriceToUnlock"].get<float>();
    *this = std::move(next);
}

// Only the level and the three flags go back. The tables and the price stay as they are in memory,
// including values an earlier load brought in, and SetCurrentStats writes a fresh file in place of
// the deleted one.
void CharacterData::ResetGunData(engine::Engine& engine) {
    if (engine::DataDir* files = Files(engine))
        if (auto name = FileName()) files->Delete(*name);
    characterUpgradedLevel = 0;
    isBought = isUnlocked = isSelected = false;
    SetCurrentStats(engine);
}

void CharacterData::UpgradeGun(engine::Engine& engine) {
    // With five gunLevels the top is level 4, so 3 goes to 4 and 4 stays. The cast to int matters
    // for an empty list: 0 >= -1 returns, whereas the unsigned size minus 1 would wrap to a huge
    // number.
    if (characterUpgradedLevel >= static_cast<int>(gunLevels.size()) - 1) return;
    ++characterUpgradedLevel;
    SetCurrentStats(engine);
    SaveGunDataToFile(engine);
}

// Marks ownership only: no price is taken here and isUnlocked is left alone.
void CharacterData::BuyGun(engine::Engine& engine) {
    if (isBought) return;
    isBought = true;
    SaveGunDataToFile(engine);
}

void CharacterData::Reflect(engine::RecordBuilder<CharacterData>& b) {
    b.Field("characterUpgradedLevel", &CharacterData::characterUpgradedLevel);
    b.Field("gunName", &CharacterData::gunName);
    b.Field("gunLevels", &CharacterData::gunLevels);
    b.Field("magazineSize", &CharacterData::magazineSize);
    b.Field("accuracyAndZoom", &CharacterData::accuracyAndZoom);
    b.Field("gunDamage", &CharacterData::gunDamage);
    b.Field("costToUpgrade", &CharacterData::costToUpgrade);
    b.Field("comingSoon", &CharacterData::comingSoon);
    b.Field("isBought", &CharacterData::isBought);
    b.Field("isUnlocked", &CharacterData::isUnlocked);
    b.Field("isSelected", &CharacterData::isSelected);
    b.Field("lockedImg", &CharacterData::lockedImg);
    b.Field("unlockedImg", &CharacterData::unlockedImg);
    b.Field("gunPriceToUnlock", &CharacterData::gunPriceToUnlock);
    b.Field("levelToUnlockAt", &CharacterData::levelToUnlockAt);
    b.Field("unlockCondition", &CharacterData::unlockCondition);
    b.Field("isPistol", &CharacterData::isPistol);
    b.Field("isSniper", &CharacterData::isSniper);
}

}  // namespace game
