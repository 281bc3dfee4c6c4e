#pragma once
// Static accessors over some of the stored keys of an engine's preference store. No state of its
// own: every getter reads the store and every setter writes it at once.
#include <string>

namespace engine {
class Engine;
}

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

    static int SessionCount(engine::Engine& e);
    static void SetSessionCount(engine::Engine& e, int value);
    static int CurrentChapter(engine::Engine& e);
    static void SetCurrentChapter(engine::Engine& e, int value);
    static int TotalKeysCollected(engine::Engine& e);
    static void SetTotalKeysCollected(engine::Engine& e, int value);
    static int TotalKeysRewardCollected(engine::Engine& e);
    static void SetTotalKeysRewardCollected(engine::Engine& e, int value);
    static int CurrentCharacter(engine::Engine& e);
    static void SetCurrentCharacter(engine::Engine& e, int value);
    static int CurrentCharacterCustomization(engine::Engine& e);
    static void SetCurrentCharacterCustomization(engine::Engine& e, int value);

    /// Stores 1 under "CharacterCustomizationString_{charId}_{customId}". The key is written to
    /// the error log first.
    static void SetCharacterCustomization(engine::Engine& e, int charId, int customId);
    /// Reads that key (0 when absent). The key is written to the error log first.
    static int GetCharacterCustomization(engine::Engine& e, int charId, int customId);
};

}  // namespace game
