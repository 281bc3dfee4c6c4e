#pragma once
// The one table of every preference-store key the game and its monetization library use: name,
// type, default and meaning. Code reads and writes keys through these constants so a name or a
// default lives in one place:
//
//     int level = game::StoredKeys::Get(engine(), game::StoredKeys::UnlockedLevels);
//     game::StoredKeys::Set(engine(), game::StoredKeys::Coins, coins + reward);
//
// Every layer reads these keys through this table (the kit through kit::SettingsPort, which
// GameManager answers from it), so a key's name and default exist once. The monetization
// library cannot see the game: the keys it writes itself are rows of its own table
// (monetization/MonetizationKeys.h), and the rows here take their names and defaults from it.
//
// Level and chapter numbers in stored values are zero-based unless a key says otherwise. Every
// write goes to the store at once (and is traced by it); the game never deletes a key.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "monetization/MonetizationKeys.h"

namespace engine {
class Engine;
class Prefs;
}

namespace game {

enum class StoredType { Int, Float, String };

// The same key shapes as the monetization library's, so its rows are rows of this table too.
using IntKey = QuillmoorMonetization::MonetizationKeys::IntKey;
using StringKey = QuillmoorMonetization::MonetizationKeys::StringKey;
using PresenceKey = QuillmoorMonetization::MonetizationKeys::PresenceKey;
struct FloatKey {
    const char* name;
    float defaultValue;
};

namespace StoredKeys {

// Keys the monetization library keeps itself: their names and defaults come from its table.
namespace M = QuillmoorMonetization::MonetizationKeys;

/// Next level to play (zero-based) = levels completed in the current playthrough.
inline constexpr IntKey UnlockedLevels{"UnlockedLevels", 0};
/// Chapter of the next level (zero-based).
inline constexpr IntKey CurrentChapter{"CurrentChapter", 0};
/// Times the whole level list has been completed; 0 during the first playthrough.
inline constexpr IntKey PlaythroughNumber{"PlaythroughNumber", 0};
inline constexpr IntKey Coins{"Coins", 0};
/// Highlighted gun within the weapon shop's shown list.
inline constexpr IntKey selectedGun{"selectedGun", 0};
/// 1 when the shop shows the pistol list; kept complementary to SniperSelected.
inline constexpr IntKey PistolSelected{"PistolSelected", 1};
inline constexpr IntKey SniperSelected{"SniperSelected", 0};
inline constexpr IntKey selectedCharacter{"selectedCharacter", 0};
/// 1 once the one-time reset of all gun records has run.
inline constexpr IntKey ResetGunObjectsV4{"ResetGunObjectsV4", 0};
/// 1 asks the next main-menu start to open the shop directly.
inline constexpr IntKey GoToShop{"GoToShop", 0};
/// When the shop opens directly: 1 the character screen, 0 the weapon screen.
inline constexpr IntKey CharShop{"CharShop", 0};
/// 1 while the game pushes the player to upgrade a gun.
inline constexpr IntKey ForcedUpgrade{"ForcedUpgrade", 0};
/// 1 when the player was sent to the upgrade dialog before the current level.
inline constexpr IntKey BeenToShop{"BeenToShop", 0};
/// Keys held, 0 to 3.
inline constexpr IntKey TotalKeysCollectedString{"TotalKeysCollectedString", 0};
/// Reward boxes opened in the current cycle of boxes.
inline constexpr IntKey TotalKeysRewardCollectedString{"TotalKeysRewardCollectedString", 0};
/// Sound-effects volume 0..1, also of every one-shot effect. 1 where a default is given.
inline constexpr FloatKey sfxVolume{"sfxVolume", 1.0f};
inline constexpr FloatKey MusicVolume{"MusicVolume", 0.15f};
/// 1 = vibration feedback on.
inline constexpr IntKey HapticsStatus{"HapticsStatus", 0};
/// 6676 once the opening cut scene has been played or skipped.
inline constexpr IntKey StartCutScene{"StartCutScene", 0};
inline constexpr int kCutScenePlayed = 6676;
inline constexpr IntKey tutorialFirstStep{"tutorialFirstStep", 0};
inline constexpr IntKey tutorialSecondStep{"tutorialSecondStep", 0};
/// Sessions started (kept by the events tracker).
inline constexpr IntKey SessionCount = M::SessionCount;
inline constexpr IntKey CurrentCharacterString{"CurrentCharacterString", 0};
inline constexpr IntKey CurrentCharacterCustomizationString{"CurrentCharacterCustomizationString", 0};
/// Seconds played since installation.
inline constexpr IntKey TotalPlayTime = M::TotalPlayTime;
/// Currency transactions since installation.
inline constexpr IntKey UserTransactionCountSoFar = M::UserTransactionCountSoFar;
/// Present once the first-launch analytics have been sent.
inline constexpr PresenceKey FirstTime_QM_EventsTrackerRun = M::FirstTime_QM_EventsTrackerRun;
inline constexpr StringKey InstallSource = M::InstallSource;
/// 1 once the first interstitial waiting gap has elapsed.
inline constexpr IntKey InterGapOver = M::InterGapOver;
/// 1 once the advertising consent flow has finished.
inline constexpr IntKey ConsentAcquired = M::ConsentAcquired;
/// Present after the first query of QM_Extensions::ShowAppOpenAfterwards.
inline constexpr PresenceKey ShowAppOpenAfterwards = M::ShowAppOpenAfterwards;

/// "Lock_L{level}_W{wave}" (zero-based): 1 once that wave's key object has been shot.
std::string LockKey(int level, int wave);
/// "CharacterCustomizationString_{charId}_{customId}": 1 once that customization is owned.
std::string CharacterCustomizationKey(int charId, int customId);

/// One row of the table. Formatted keys show their pattern as the name.
struct Entry {
    const char* name;
    StoredType type;
    int intDefault;
    float floatDefault;
    const char* stringDefault;
    bool presenceOnly;
    bool formatted;
    const char* meaning;
};
/// Every key, in table order. The analytics key names configured in the ads settings
/// ("SoundToggle", "MusicToggle", "HapticsToggle", "Level"; "Coins" is above) are not rows:
/// their names come from data.
std::span<const Entry> All();
const Entry* Find(std::string_view name);

/// The engine's preference store; null when the engine has no storage.
engine::Prefs* Store(engine::Engine& engine);
/// Reads with the key's default. Without a store, the default.
int Get(engine::Engine& engine, const IntKey& key);
float Get(engine::Engine& engine, const FloatKey& key);
std::string Get(engine::Engine& engine, const StringKey& key);
bool Has(engine::Engine& engine, const PresenceKey& key);
/// Writes at once. Without a store the write is lost and logged as an error.
void Set(engine::Engine& engine, const IntKey& key, int value);
void Set(engine::Engine& engine, const FloatKey& key, float value);
void Set(engine::Engine& engine, const StringKey& key, std::string_view value);
void Mark(engine::Engine& engine, const PresenceKey& key);
/// Runs `writes` (Set calls) so that they reach the store together: after a crash either all of
/// them are stored or none. False when they could not be stored (logged by the store).
bool Together(engine::Engine& engine, const std::function<void()>& writes);
/// Formatted keys (LockKey, CharacterCustomizationKey) with default 0.
int GetInt(engine::Engine& engine, const std::string& name, int defaultValue = 0);
void SetInt(engine::Engine& engine, const std::string& name, int value);

}  // namespace StoredKeys

/// After the last level of the list: "CurrentChapter" = 0, "UnlockedLevels" = 0, then
/// "PlaythroughNumber" + 1, in that order and in one transaction, so a crash never leaves the
/// reset half done. Coins, items, keys and settings stay. The caller then loads the main menu
/// scene.
void StartNewPlaythrough(engine::Engine& engine);

/// At the start of a level scene: a stored "UnlockedLevels" outside the `levelCount` levels of
/// the list (a crash between finishing the last level and the new playthrough, or a value no
/// version writes) is repaired with one warning, so the save always plays again: at or past the
/// end, a new playthrough starts; below zero, the current playthrough starts over at level 1.
/// True when it repaired something.
bool RepairStoredLevel(engine::Engine& engine, int levelCount);

}  // namespace game
