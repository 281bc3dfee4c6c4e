/*
 * Maps named game values onto integer entries of the engine's preference store. The plain pairs
 * pass a key from StoredKeys to its Get and Set; the customization pair builds its key from two
 * ids and reads or writes that entry directly. The plain getters give no default here, so what an
 * absent entry reads as is settled in StoredKeys.
 */
#include "game/progression/GlobalValue.h"

#include "engine/core/Log.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace K = StoredKeys;

// The K:: prefix is needed: inside these methods a bare SessionCount names the accessor itself,
// and a bare CurrentCharacterString names the class's own text constant.
int GlobalValue::SessionCount(engine::Engine& e) { return K::Get(e, K::SessionCount); }
void GlobalValue::SetSessionCount(engine::Engine& e, int value) { K::Set(e, K::SessionCount, value); }
int GlobalValue::CurrentChapter(engine::Engine& e) { return K::Get(e, K::CurrentChapter); }
void GlobalValue::SetCurrentChapter(engine::Engine& e, int value) { K::Set(e, K::CurrentChapter, value); }
int GlobalValue::TotalKeysCollected(engine::Engine& e) { return K::Get(e, K::TotalKeysCollectedString); }
void GlobalValue::SetTotalKeysCollected(engine::Engine& e, int value) { K::Set(e, K::TotalKeysCollectedString, value); }
int GlobalValue::TotalKeysRewardCollected(engine::Engine& e) { return K::Get(e, K::TotalKeysRewardCollectedString); }
void GlobalValue::SetTotalKeysRewardCollected(engine::Engine& e, int value) { K::Set(e, K::TotalKeysRewardCollectedString, value); }
int GlobalValue::CurrentCharacter(engine::Engine& e) { return K::Get(e, K::CurrentCharacterString); }
void GlobalValue::SetCurrentCharacter(engine::Engine& e, int value) { K::Set(e, K::CurrentCharacterString, value); }
int GlobalValue::CurrentCharacterCustomization(engine::Engine& e) { return K::Get(e, K::CurrentCharacterCustomizationString); }
void GlobalValue::SetCurrentCharacterCustomization(engine::Engine& e, int value) { K::Set(e, K::CurrentCharacterCustomizationString, value); }

// Ids 2 and 5 mark the entry CharacterCustomizationString_2_5; this class has no call that takes
// the mark away.
void GlobalValue::SetCharacterCustomization(engine::Engine& e, int charId, int customId) {
    std::string key = K::CharacterCustomizationKey(charId, customId);
    engine::Log::Error(key);
    K::SetInt(e, key, 1);
}

int GlobalValue::GetCharacterCustomization(engine::Engine& e, int charId, int customId) {
    std::string key = K::CharacterCustomizationKey(charId, customId);
    engine::Log::Error(key);
    return K::GetInt(e, key, 0);
}

}  // namespace game
