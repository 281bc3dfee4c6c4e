/*
 * Gives typed access to the preference store and keeps a constant table that describes its keys.
 * Each accessor asks Store for the preferences again at every call, so an engine without storage
 * gives defaults on reads and an error log on writes. The int overloads pass through GetInt and
 * SetInt, which also serve names built at run time. The two functions at the end reset level
 * progress and group their writes with Together.
 */
#include "game/progression/StoredKeys.h"

#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/storage/Storage.h"

namespace game {

namespace StoredKeys {

namespace {

// Takes name and default from the key constant itself, so a row cannot disagree with what Get
// returns. The default fields of the other types are filled with 0 and "".
constexpr Entry Int(const IntKey& k, const char* meaning) {
    return {k.name, StoredType::Int, k.defaultValue, 0, "", false, false, meaning};
}
constexpr Entry Float(const FloatKey& k, const char* meaning) {
    return {k.name, StoredType::Float, 0, k.defaultValue, "", false, false, meaning};
}

// Rows in braces are those the two helpers cannot express: name patterns, presence keys and the
// string key. The two flags are presenceOnly, then formatted. Key constants do not register
// themselves, so a new one needs its row added here.
constexpr Entry kTable[] = {
    Int(UnlockedLevels, "Zero-based index of the next level to play: levels completed in this playthrough"),
    Int(CurrentChapter, "Zero-based chapter of the next level"),
    Int(PlaythroughNumber, "Times the whole level list has been completed"),
    Int(Coins, "The player's coin balance"),
    Int(selectedGun, "Highlighted gun within the weapon shop's shown list"),
    Int(PistolSelected, "1 when the weapon shop shows the pistol list"),
    Int(SniperSelected, "1 when the weapon shop shows the sniper list"),
    Int(selectedCharacter, "Index of the character the player plays"),
    Int(ResetGunObjectsV4, "1 once the one-time reset of all gun records has run"),
    Int(GoToShop, "1 asks the next main-menu start to open the shop directly"),
    Int(CharShop, "Shop opened directly: 1 the character screen, 0 the weapon screen"),
    Int(ForcedUpgrade, "1 while the game pushes the player to upgrade a gun"),
    Int(BeenToShop, "1 when the player was sent to the upgrade dialog before the current level"),
    Int(TotalKeysCollectedString, "Keys held, 0 to 3"),
    Int(TotalKeysRewardCollectedString, "Reward boxes opened in the current cycle"),
    {"Lock_L{0}_W{1}", StoredType::Int, 0, 0, "", false, true,
     "1 once the key object of that wave (zero-based level and wave) has been shot"},
    Float(sfxVolume, "Sound-effects volume 0..1, also of one-shot effects"),
    Float(MusicVolume, "Music volume 0..1"),
    Int(HapticsStatus, "1 = vibration feedback on"),
    Int(StartCutScene, "6676 once the opening cut scene has been played or skipped"),
    Int(tutorialFirstStep, "1 once the first tutorial step is done"),
    Int(tutorialSecondStep, "1 once the second tutorial step (the sniper shot) is done"),
    Int(SessionCount, "Sessions started"),
    Int(CurrentCharacterString, "Current character index"),
    Int(CurrentCharacterCustomizationString, "Current customization index"),
    {"CharacterCustomizationString_{0}_{1}", StoredType::Int, 0, 0, "", false, true,
     "1 once that customization (character id, customization id) is owned"},
    Int(TotalPlayTime, "Seconds played since installation"),
    Int(UserTransactionCountSoFar, "Currency transactions since installation"),
    {FirstTime_QM_EventsTrackerRun.name, StoredType::Int, 0, 0, "", true, false,
     "Present once the first-launch analytics have been sent"},
    {InstallSource.name, StoredType::String, 0, 0, InstallSource.defaultValue, false, false,
     "Install source reported as a user property"},
    Int(InterGapOver, "1 once the first interstitial waiting gap has elapsed"),
    Int(ConsentAcquired, "1 once the advertising consent flow has finished"),
    {ShowAppOpenAfterwards.name, StoredType::Int, 0, 0, "", true, false,
     "Present after the first query: app-open ads may show from then on"},
};

// Shared by the setters' branch without a store: the write is dropped and reported, and the caller
// carries on.
void LostWrite(const char* name) {
    engine::Log::Error(std::string("No preference store: \"") + name + "\" was not saved");
}

}  // namespace

// LockKey(2, 0) gives "Lock_L2_W0". The text must keep matching the pattern row in the table, and
// a changed format would no longer find values already stored.
std::string LockKey(int level, int wave) { return "Lock_L" + std::to_string(level) + "_W" + std::to_string(wave); }

// The underscore between the ids keeps pairs apart: (1, 23) ends in "_1_23" and (12, 3) in
// "_12_3".
std::string CharacterCustomizationKey(int charId, int customId) {
    return "CharacterCustomizationString_" + std::to_string(charId) + "_" + std::to_string(customId);
}

std::span<const Entry> All() { return kTable; }

// Compares whole names, so a formatted key is found by its pattern "Lock_L{0}_W{1}" and not by a
// built name such as "Lock_L2_W0". The result points into the static table and stays valid; an
// unknown name gives null.
const Entry* Find(std::string_view name) {
    for (auto& e : kTable)
        if (name == e.name) return &e;
    return nullptr;
}

engine::Prefs* Store(engine::Engine& engine) {
    auto* storage = engine.Get<engine::Storage>();
    return storage ? &storage->prefs() : nullptr;
}

int Get(engine::Engine& engine, const IntKey& key) { return GetInt(engine, key.name, key.defaultValue); }

float Get(engine::Engine& engine, const FloatKey& key) {
    auto* p = Store(engine);
    return p ? p->GetFloat(key.name, key.defaultValue) : key.defaultValue;
}

std::string Get(engine::Engine& engine, const StringKey& key) {
    auto* p = Store(engine);
    return p ? p->GetString(key.name, key.defaultValue) : key.defaultValue;
}

// Only the key's existence counts, not its value. Without a store the answer is false.
bool Has(engine::Engine& engine, const PresenceKey& key) {
    auto* p = Store(engine);
    return p && p->HasKey(key.name);
}

void Set(engine::Engine& engine, const IntKey& key, int value) { SetInt(engine, key.name, value); }

void Set(engine::Engine& engine, const FloatKey& key, float value) {
    if (auto* p = Store(engine)) p->SetFloat(key.name, value);
    else LostWrite(key.name);
}

void Set(engine::Engine& engine, const StringKey& key, std::string_view value) {
    if (auto* p = Store(engine)) p->SetString(key.name, value);
    else LostWrite(key.name);
}

// The 1 is just a placeholder, since Has tests presence alone.
void Mark(engine::Engine& engine, const PresenceKey& key) {
    if (auto* p = Store(engine)) p->SetInt(key.name, 1);
    else LostWrite(key.name);
}

int GetInt(engine::Engine& engine, const std::string& name, int defaultValue) {
    auto* p = Store(engine);
    return p ? p->GetInt(name, defaultValue) : defaultValue;
}

void SetInt(engine::Engine& engine, const std::string& name, int value) {
    if (auto* p = Store(engine)) p->SetInt(name, value);
    else LostWrite(name.c_str());
}

// The callback must not be empty, because calling an empty std::function throws. Without a store
// it still runs, directly.
bool Together(engine::Engine& engine, const std::function<void()>& writes) {
    if (auto* p = Store(engine)) return p->Transaction(writes);
    writes();  // each write logs that it was lost
    return false;
}

}  // namespace StoredKeys

void StartNewPlaythrough(engine::Engine& engine) {
    StoredKeys::Together(engine, [&engine] {
        StoredKeys::Set(engine, StoredKeys::CurrentChapter, 0);
        StoredKeys::Set(engine, StoredKeys::UnlockedLevels, 0);
        const int played = StoredKeys::Get(engine, StoredKeys::PlaythroughNumber);
        // At the largest int the count stays where it is, since adding 1 would be signed overflow,
        // which is undefined.
        StoredKeys::Set(engine, StoredKeys::PlaythroughNumber,
                        played < std::numeric_limits<int>::max() ? played + 1 : played);
    });
}

// With 40 levels the valid values are 0 to 39. A stored 40 starts a new playthrough and raises its
// count; a stored -1 only goes back to the first level.
bool RepairStoredLevel(engine::Engine& engine, int levelCount) {
    // Without this check an empty list would make even a stored 0 look past the end, and each call
    // would count another playthrough.
    if (levelCount <= 0) return false;
    const int stored = StoredKeys::Get(engine, StoredKeys::UnlockedLevels);
    if (stored >= 0 && stored < levelCount) return false;
    const std::string list = " (" + std::to_string(levelCount) + " levels)";
    if (stored >= levelCount) {
        engine::Log::Warning("Stored level " + std::to_string(stored) + " is past the end of the level list" + list +
                             ": starting a new playthrough");
        StartNewPlaythrough(engine);
    } else {
        engine::Log::Warning("Stored level " + std::to_string(stored) + " is not in the level list" + list +
                             ": starting this playthrough over at level 1");
        // PlaythroughNumber is left alone here: a negative level is no sign that the list was
        // completed.
        StoredKeys::Together(engine, [&engine] {
            StoredKeys::Set(engine, StoredKeys::CurrentChapter, 0);
            StoredKeys::Set(engine, StoredKeys::UnlockedLevels, 0);
        });
    }
    return true;
}

}  // namespace game
