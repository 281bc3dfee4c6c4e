#pragma once
// The character screen of the main menu: the playable characters, which are locked and at which
// level they unlock, getting an unlocked character by watching a rewarded ad, and choosing the
// one to play with ("selectedCharacter", read by the level scene). Each character is a
// ProgressionItems record, loaded from its file whenever the screen opens and saved when it
// closes and after every change.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/progression/ProgressionItems.h"

namespace game {

using engine::GameObject;
using engine::Ref;

class CharacterManager : public engine::Component {
public:
    Ref<GameObject> agentSelectBG;
    std::vector<ProgressionItems> characters;
    std::vector<Ref<GameObject>> characterModels;
    /// Chosen marker, tint and highlight of the viewed one, lock marker: one per character.
    std::vector<Ref<GameObject>> selectedUI, viewingTintUI, viewingHighlighterUI, lockStatus;
    std::vector<Ref<engine::Text>> unlockTexts;
    /// Button i views character i.
    std::vector<Ref<engine::Button>> selectionButtons;
    Ref<engine::Text> agentName;
    /// The character being viewed; it becomes the chosen one only through SelectCharacter.
    int selectedCharacter = 0;
    Ref<GameObject> unlockCharacterBtn, selectCharacterBtn;

    // ---- bound to controls ----
    void ChangeCharacter(int index);
    void SelectCharacter();
    void ShowRewardedAd();

    // ---- internal ----
    void UnlockCharacters();
    void LockStatus();
    void SetUnlockText();
    void ToggleButtons();
    void UpdateUI();
    void HandleRewardResult(bool userReward);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void SaveAll();
    ProgressionItems* Viewed();
};

/// Customization data: which renderer shows each variant of each part of a character. Data only;
/// ownership of a variant is stored through GlobalValue::SetCharacterCustomization.
struct CustomizationDetail {
    std::string name;
    Ref<GameObject> meshObj;
    static void Reflect(engine::RecordBuilder<CustomizationDetail>& b) {
        b.Field("name", &CustomizationDetail::name);
        b.Field("meshObj", &CustomizationDetail::meshObj);
    }
};
struct CharacterComponent {
    std::string name;
    std::vector<CustomizationDetail> customizationDetails;
    static void Reflect(engine::RecordBuilder<CharacterComponent>& b) {
        b.Field("name", &CharacterComponent::name);
        b.Field("customizationDetails", &CharacterComponent::customizationDetails);
    }
};

void Describe(engine::TypeBuilder<CharacterManager>& b);

}  // namespace game
