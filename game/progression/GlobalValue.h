#pragma once
// Static accessors over some of the stored keys. No state of its own: every getter reads the
// preference store and every setter writes it at once.
#include <string>

namespace game {

class GlobalValue {
public:
    static constexpr const char* SessionCountString = "SessionCount";
    static constexpr const char* CurrentChapterString = "CurrentChapter";
    static constexpr const char* CurrentCharacterString = "CurrentCharacterString";
    static constexpr const char* CurrentCharacterCustomizationString = "CurrentCharacterCustomizationString";
    static constexpr const char* CharacterCustomizationString = "CharacterCustomizationString";
    static constexpr const char* TotalKeysCollectedString = "TotalKeysCollectedString";
    static constexpr const char* TotalKeysRewardCollectedString = "TotalKeysRewardCollectedString";

    static int SessionCount();
    static void SetSessionCount(int value);
    static int CurrentChapter();
    static void SetCurrentChapter(int value);
    static int TotalKeysCollected();
    static void SetTotalKeysCollected(int value);
    static int TotalKeysRewardCollected();
    static void SetTotalKeysRewardCollected(int value);
    static int CurrentCharacter();
    static void SetCurrentCharacter(int value);
    static int CurrentCharacterCustomization();
    static void SetCurrentCharacterCustomization(int value);

    /// Stores 1 under "CharacterCustomizationString_{charId}_{customId}". The key is written to
    /// the error log first.
    static void SetCharacterCustomization(int charId, int customId);
    /// Reads that key (0 when absent). The key is written to the error log first.
    static int GetCharacterCustomization(int charId, int customId);
};

}  // namespace game
