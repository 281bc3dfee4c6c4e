/*
 * Keeps one unlockable item's state in step with its JSON file. SaveRecord turns the fields into
 * an ordered object and ApplySaveRecord checks and takes one back; SaveDataToFile and
 * LoadDataFromFile carry that text to and from the data directory. SetCurrentStats picks the
 * statistics for the upgrade level, may unlock the item, and saves, so calling it after changing a
 * flag also stores the change. Loading leaves the current statistics alone: a caller that needs
 * them fresh calls SetCurrentStats afterwards.
 */
#include "game/progression/ProgressionItems.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace {

engine::DataDir* Files(engine::Engine& engine) {
    auto* storage = engine.Get<engine::Storage>();
    return storage ? &storage->files() : nullptr;
}

// The double whose shortest text is the float's shortest text, so 0.1f is written "0.1".
double ForJson(float f) {
    // A direct cast of 0.1f to double would be written as 0.10000000149011612; going through the
    // text gives the double nearest to 0.1. The shortest form of a float takes far fewer than 32
    // characters, which leaves room for the terminator.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    *end = '\0';
    return ec == std::errc() ? std::strtod(buffer, nullptr) : static_cast<double>(f);
}

nlohmann::ordered_json Table(const std::vector<float>& values) {
    auto a = nlohmann::ordered_json::array();
    for (float v : values) a.push_back(ForJson(v));
    return a;
}

// Members are read through the engine's codecs, so a stored record follows the same number
// rules (range, whole numbers) and wording as scene data.
struct Reader {
    const engine::Json& json;
    std::string problem;

    template <class T>
    void Read(const char* name, T& out) {
        // The first problem sticks: later reads do nothing, so the message names the first bad
        // member in call order and the caller tests once at the end.
        if (!problem.empty()) return;
        auto it = json.find(name);
        if (it == json.end()) {
            problem = std::string("member \"") + name + "\" is missing";
            return;
        }
        engine::LoadContext ctx;
        // Decoded into a copy, so a value that fails halfway, such as a list with one bad entry,
        // leaves the target as it was.
        T value = out;
        engine::ReadValue(*it, value, ctx, name);
        if (!ctx.ok()) problem = ctx.errors().front();
        else out = std::move(value);
    }
    void Bool(const char* name, bool& out) { Read(name, out); }
    void Int(const char* name, int& out) { Read(name, out); }
    void String(const char* name, std::string& out) { Read(name, out); }
    void Float(const char* name, float& out) { Read(name, out); }
    void Floats(const char* name, std::vector<float>& out) { Read(name, out); }
};

}  // namespace

// The name is the item's identity on disk: two guns with the same gunName share one file, and a
// renamed item no longer finds its old record.
std::string ProgressionItems::FileName() const { return (isGun ? gunName : characterName) + "_ProgressionData.json"; }

nlohmann::ordered_json ProgressionItems::SaveRecord() const {
    nlohmann::ordered_json j;
    j["isGun"] = isGun;
    j["isCharacter"] = isCharacter;
    j["gunUpgradedLevel"] = gunUpgradedLevel;
    j["gunName"] = gunName;
    j["characterName"] = characterName;
    j["comingSoon"] = comingSoon;
    j["isBought"] = isBought;
    j["isUnlocked"] = isUnlocked;
    j["isSelected"] = isSelected;
    j["gunLevels"] = Table(gunLevels);
    j["magazineSize"] = Table(magazineSize);
    j["accuracyAndZoom"] = Table(accuracyAndZoom);
    j["gunDamage"] = Table(gunDamage);
    j["costToUpgrade"] = Table(costToUpgrade);
    j["gunPriceToUnlock"] = ForJson(gunPriceToUnlock);
    j["levelToUnlockAt"] = levelToUnlockAt;
    j["unlockCondition"] = unlockCondition;
    j["version"] = kSaveVersion;
    return j;
}

// Works in stages that can each refuse: parse, object check, the members, then the gun tables. The
// changes gather in a copy that replaces the item in the last step.
bool ProgressionItems::ApplySaveRecord(const std::string& text, ProgressionItems& item, std::string* problem) {
    auto fail = [&](const std::string& what) {
        if (problem) *problem = what;
        return false;
    };
    std::string parseError;
    auto parsed = engine::ParseJson(text, "record", &parseError);
    // Drops the parser's leading label, up to and including the first colon and space, as the
    // callers name the file themselves.
    if (!parsed) return fail(parseError.substr(parseError.find(": ") + 2));
    const engine::Json& json = *parsed;
    if (!json.is_object()) return fail("expected a JSON object");
    ProgressionItems next = item;  // all or nothing
    Reader r{json, {}};
    r.Bool("isGun", next.isGun);
    r.Bool("isCharacter", next.isCharacter);
    r.Int("gunUpgradedLevel", next.gunUpgradedLevel);
    r.String("gunName", next.gunName);
    r.String("characterName", next.characterName);
    r.Bool("comingSoon", next.comingSoon);
    r.Bool("isBought", next.isBought);
    r.Bool("isUnlocked", next.isUnlocked);
    r.Bool("isSelected", next.isSelected);
    r.Floats("gunLevels", next.gunLevels);
    r.Floats("magazineSize", next.magazineSize);
    r.Floats("accuracyAndZoom", next.accuracyAndZoom);
    r.Floats("gunDamage", next.gunDamage);
    r.Floats("costToUpgrade", next.costToUpgrade);
    r.Float("gunPriceToUnlock", next.gunPriceToUnlock);
    r.Int("levelToUnlockAt", next.levelToUnlockAt);
    r.String("unlockCondition", next.unlockCondition);
    // "version" is written but not required to be 1: every other member is read as it is, so
    // a record from another version keeps its upgrades.
    if (!r.problem.empty()) return fail(r.problem);
    // Characters skip these checks, so their tables may be empty. For a gun with 5 gunLevels, a
    // 4-entry gunDamage is refused while 6 entries pass. This lets SetCurrentStats index the four
    // tables at an accepted level.
    if (next.isGun) {
        const std::size_t levels = next.gunLevels.size();
        for (auto [name, table] : {std::pair{"magazineSize", &next.magazineSize},
                                   std::pair{"accuracyAndZoom", &next.accuracyAndZoom},
                                   std::pair{"gunDamage", &next.gunDamage},
                                   std::pair{"costToUpgrade", &next.costToUpgrade}})
            if (table->size() < levels)
                return fail(std::string("member \"") + name + "\" has " + std::to_string(table->size()) +
                            " entries, fewer than the " + std::to_string(levels) + " upgrade levels");
        // With 5 levels, 0 to 4 are accepted. A gun with no levels is refused even at 0.
        if (next.gunUpgradedLevel < 0 || static_cast<std::size_t>(next.gunUpgradedLevel) >= levels)
            return fail("gunUpgradedLevel " + std::to_string(next.gunUpgradedLevel) + " is outside the " +
                        std::to_string(levels) + " upgrade levels");
    }
    item = std::move(next);
    return true;
}

void ProgressionItems::SetCurrentStats(engine::Engine& engine) {
    if (isGun) {
        const auto i = static_cast<std::size_t>(gunUpgradedLevel);
        if (gunUpgradedLevel >= 0 && i < magazineSize.size() && i < accuracyAndZoom.size() && i < gunDamage.size() &&
            i < costToUpgrade.size()) {
            currentMagazineSize = magazineSize[i];
            currentAccuracyAndZoom = accuracyAndZoom[i];
            currentGunDamage = gunDamage[i];
            currentCostToUpgrade = costToUpgrade[i];
        } else {
            // A level outside one of the four tables keeps the previous statistics, yet the unlock
            // test and the save below still run.
            engine::Log::Error(gunName + ": gunUpgradedLevel " + std::to_string(gunUpgradedLevel) +
                               " is outside its statistics tables; current statistics unchanged");
        }
    }
    // An item with levelToUnlockAt 2 opens once UnlockedLevels is 3. The test can just turn the
    // flag on, so an item unlocked some other way stays unlocked when the stored count is lower.
    if (StoredKeys::Get(engine, StoredKeys::UnlockedLevels) >= levelToUnlockAt + 1 && !comingSoon) isUnlocked = true;
    SaveDataToFile(engine);
}

void ProgressionItems::SaveDataToFile(engine::Engine& engine) {
    engine::DataDir* files = Files(engine);
    if (!files) {
        engine::Log::Error("Failed to save data: no data directory");
        return;
    }
    std::string error;
    if (!files->WriteText(FileName(), SaveRecord().dump(), &error)) engine::Log::Error("Failed to save data: " + error);
}

void ProgressionItems::LoadDataFromFile(engine::Engine& engine) {
    engine::DataDir* files = Files(engine);
    if (!files) {
        engine::Log::Error("Failed to read data file: no data directory");
        return;
    }
    const std::string name = FileName();
    std::string error;
    auto resolved = files->Resolve(name, &error);
    if (!resolved) {
        engine::Log::Error("Failed to read data file: " + error);
        return;
    }
    const std::string path = resolved->string();
    // Read first, then tell absent (no error) from unreadable: a directory or an unreadable
    // file under the record's name is an error, not a missing record.
    auto text = files->ReadText(name, &error);
    if (!text && error.empty()) {
        engine::Log::Warning("Data file not found at " + path + ". Using default values.");
        return;
    }
    if (!text) {
        engine::Log::Error("Failed to read data file: " + error);
        return;
    }
    std::string problem;
    // The record is applied to this object itself; keeping the current values on failure relies on
    // ApplySaveRecord changing nothing when it refuses.
    if (!ApplySaveRecord(*text, *this, &problem))
        engine::Log::Error("Failed to read data file: " + path + ": " + problem +
                           "; keeping the current values, the next save replaces the file");
}

void ProgressionItems::ResetData(engine::Engine& engine) {
    if (engine::DataDir* files = Files(engine)) {
        std::string error;
        // A failed delete does not stop the reset: the save inside SetCurrentStats writes over the
        // same name.
        if (!files->Delete(FileName(), &error)) engine::Log::Error("Failed to delete data file: " + error);
    }
    gunUpgradedLevel = 0;
    isBought = false;
    // Cleared before SetCurrentStats, which never turns the flag off: an item whose level is
    // already reached, and that is not coming soon, is locked here and unlocked again at once.
    isUnlocked = false;
    isSelected = false;
    SetCurrentStats(engine);
}

// The current statistics are not listed, since SetCurrentStats overwrites them from the tables.
// The pictures and the isPistol and isSniper flags are read here but not held by the save record,
// so a load leaves them alone.
void ProgressionItems::Reflect(engine::RecordBuilder<ProgressionItems>& b) {
    b.Field("isGun", &ProgressionItems::isGun)
        .Field("isCharacter", &ProgressionItems::isCharacter)
        .Field("gunName", &ProgressionItems::gunName)
        .Field("characterName", &ProgressionItems::characterName)
        .Field("comingSoon", &ProgressionItems::comingSoon)
        .Field("isBought", &ProgressionItems::isBought)
        .Field("isUnlocked", &ProgressionItems::isUnlocked)
        .Field("isSelected", &ProgressionItems::isSelected)
        .Field("levelToUnlockAt", &ProgressionItems::levelToUnlockAt)
        .Field("unlockCondition", &ProgressionItems::unlockCondition)
        .Field("lockedImg", &ProgressionItems::lockedImg)
        .Field("unlockedImg", &ProgressionItems::unlockedImg)
        .Field("gunUpgradedLevel", &ProgressionItems::gunUpgradedLevel)
        .Field("gunLevels", &ProgressionItems::gunLevels)
        .Field("magazineSize", &ProgressionItems::magazineSize)
        .Field("accuracyAndZoom", &ProgressionItems::accuracyAndZoom)
        .Field("gunDamage", &ProgressionItems::gunDamage)
        .Field("costToUpgrade", &ProgressionItems::costToUpgrade)
        .Field("gunPriceToUnlock", &ProgressionItems::gunPriceToUnlock)
        .Field("isPistol", &ProgressionItems::isPistol)
        .Field("isSniper", &ProgressionItems::isSniper);
}

}  // namespace game
