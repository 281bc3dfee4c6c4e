#include "game/progression/GlobalValue.h"

#include "engine/core/Log.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace K = StoredKeys;

int GlobalValue::SessionCount() { return K::Get(K::SessionCount); }
void GlobalValue::SetSessionCount(int value) { K::Set(K::SessionCount, value); }
int GlobalValue::CurrentChapter() { return K::Get(K::CurrentChapter); }
void GlobalValue::SetCurrentChapter(int value) { K::Set(K::CurrentChapter, value); }
int GlobalValue::TotalKeysCollected() { return K::Get(K::TotalKeysCollectedString); }
void GlobalValue::SetTotalKeysCollected(int value) { K::Set(K::TotalKeysCollectedString, value); }
int GlobalValue::TotalKeysRewardCollected() { return K::Get(K::TotalKeysRewardCollectedString); }
void GlobalValue::SetTotalKeysRewardCollected(int value) { K::Set(K::TotalKeysRewardCollectedString, value); }
int GlobalValue::CurrentCharacter() { return K::Get(K::CurrentCharacterString); }
void GlobalValue::SetCurrentCharacter(int value) { K::Set(K::CurrentCharacterString, value); }
int GlobalValue::CurrentCharacterCustomization() { return K::Get(K::CurrentCharacterCustomizationString); }
void GlobalValue::SetCurrentCharacterCustomization(int value) { K::Set(K::CurrentCharacterCustomizationString, value); }

void GlobalValue::SetCharacterCustomization(int charId, int customId) {
    std::string key = K::CharacterCustomizationKey(charId, customId);
    engine::Log::Error(key);
    K::SetInt(key, 1);
}

int GlobalValue::GetCharacterCustomization(int charId, int customId) {
    std::string key = K::CharacterCustomizationKey(charId, customId);
    engine::Log::Error(key);
    return K::GetInt(key, 0);
}

}  // namespace game
