/*
 * Drives the character screen from two separate facts: an index for the character being viewed,
 * and a flag on each record for the one that is chosen. Enabling the screen loads the records
 * first, then views the stored choice and sets the markers and texts, because that step reads what
 * the load brought in. Browsing moves only the index; SelectCharacter carries the viewed character
 * over into the flags, the files and the stored key. The rewarded ad answers later through a
 * callback and acts on whichever character is viewed at that moment.
 */
#include "game/menus/CharacterManager.h"

#include "engine/core/Log.h"
#include "game/level/LevelSupport.h"
#include "game/progression/StoredKeys.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

namespace {

// The per-character lists are separate from characters and may be shorter, so a missing entry and
// an empty reference both come back as null for the caller to test.
template <class T>
T* At(const std::vector<Ref<T>>& list, std::size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}

}  // namespace

// The stored index is taken unchecked; Viewed tests its range at every use.
void CharacterManager::Awake() { selectedCharacter = SK::Get(engine(), SK::selectedCharacter); }

// Points into the characters vector, so the result must not be kept across a change of that
// vector's size. Null means the index fits no record.
ProgressionItems* CharacterManager::Viewed() {
    if (selectedCharacter < 0 || selectedCharacter >= static_cast<int>(characters.size())) return nullptr;
    return &characters[static_cast<std::size_t>(selectedCharacter)];
}

void CharacterManager::OnEnable() {
    Show(agentSelectBG, true);
    UnlockCharacters();
    ChangeCharacter(SK::Get(engine(), SK::selectedCharacter));
    LockStatus();
    SetUnlockText();
    // The chosen marker stands on the chosen character from the start.
    for (std::size_t i = 0; i < selectedUI.size(); ++i)
        Show(selectedUI[i], i < characters.size() && characters[i].isSelected);
    // The buttons are brought up to date by a delayed call made by name, so this string has to
    // follow any renaming of the method.
    Invoke("ToggleButtons", 1);
    UpdateUI();
}

void CharacterManager::OnDisable() {
    SaveAll();
    Show(agentSelectBG, false);
    // The models stand in the world in front of the menu camera: they go with the screen.
    for (const auto& m : characterModels) Show(m, false);
    Invoke("ToggleButtons", 1);
}

void CharacterManager::SaveAll() {
    for (auto& c : characters) c.SaveDataToFile(engine());
}

// Sets no unlock flag itself: the flags come with the loaded record. The statistics are asked for
// after the load so that they are worked out from the loaded values.
void CharacterManager::UnlockCharacters() {
    for (auto& c : characters) {
        c.LoadDataFromFile(engine());
        c.SetCurrentStats(engine());
    }
}

// A lock marker without a matching character is hidden, as is that of an unlocked one.
void CharacterManager::LockStatus() {
    for (std::size_t i = 0; i < lockStatus.size(); ++i)
        Show(lockStatus[i], i < characters.size() && !characters[i].isUnlocked);
}

// Levels are stored from 0 and shown from 1: a levelToUnlockAt of 4 reads "Unlocks at Level 5".
// Texts beyond the last character keep what they had.
void CharacterManager::SetUnlockText() {
    for (std::size_t i = 0; i < unlockTexts.size() && i < characters.size(); ++i)
        level::SetText(unlockTexts[i], "Unlocks at Level " + std::to_string(characters[i].levelToUnlockAt + 1));
}

void CharacterManager::ToggleButtons() {
    for (std::size_t i = 0; i < selectionButtons.size(); ++i)
        if (auto* b = selectionButtons[i].get()) b->interactable = i < characters.size() && characters[i].isUnlocked;
}

// An index out of range is logged and the current view stays as it was.
void CharacterManager::ChangeCharacter(int index) {
    if (index < 0 || index >= static_cast<int>(characters.size())) {
        engine::Log::Error("CharacterManager.ChangeCharacter: character " + std::to_string(index) + " is not one of the " +
                           std::to_string(characters.size()));
        return;
    }
    GameObject* shown = At(characterModels, static_cast<std::size_t>(index));
    // The wanted model is left out of the hiding, so viewing the same character again does not
    // switch it off and on. With no model for this index, the others are still hidden.
    for (const auto& m : characterModels)
        if (m.get() != shown) Show(m, false);
    if (shown) shown->SetActive(true);
    selectedCharacter = index;
    UpdateUI();
}

void CharacterManager::UpdateUI() {
    // Both buttons go off first, so at most one comes back: unlock for a character not bought,
    // select for one that is bought and unlocked but not chosen. The chosen character shows
    // neither.
    Show(unlockCharacterBtn, false);
    Show(selectCharacterBtn, false);
    ProgressionItems* viewed = Viewed();
    if (!viewed) return;
    level::SetText(agentName, viewed->characterName);
    for (const auto& t : viewingTintUI) Show(t, false);
    for (const auto& h : viewingHighlighterUI) Show(h, false);
    const auto i = static_cast<std::size_t>(selectedCharacter);
    if (auto* t = At(viewingTintUI, i)) t->SetActive(true);
    if (auto* h = At(viewingHighlighterUI, i)) h->SetActive(true);
    if (!viewed->isBought) Show(unlockCharacterBtn, true);
    else if (viewed->isUnlocked && !viewed->isSelected) Show(selectCharacterBtn, true);
}

void CharacterManager::SelectCharacter() {
    ProgressionItems* viewed = Viewed();
    if (!viewed) return;
    // Clearing every flag first keeps a single chosen record. The previous choice changes as well,
    // which is why all the files are saved and not just the viewed one's.
    for (auto& c : characters) c.isSelected = false;
    viewed->isSelected = true;
    const auto i = static_cast<std::size_t>(selectedCharacter);
    if (auto* m = At(characterModels, i)) m->SetActive(true);
    for (const auto& s : selectedUI) Show(s, false);
    SaveAll();
    if (auto* s = At(selectedUI, i)) s->SetActive(true);
    SK::Set(engine(), SK::selectedCharacter, selectedCharacter);
    UpdateUI();
}

void CharacterManager::ShowRewardedAd() {
    if (!AdsManager::Instance) {
        engine::Log::Info("No AdsManager: rewarded Home skipped");
        return;
    }
    // The ad ends some time later, so the callback holds a Ref instead of the bare pointer and
    // does nothing if it no longer yields an object.
    Ref<CharacterManager> self(this);
    AdsManager::Instance->PlayRewardedAd(AdCallLocation::Home, [self](bool userReward) {
        if (CharacterManager* m = self.get()) m->HandleRewardResult(userReward);
    });
}

void CharacterManager::HandleRewardResult(bool userReward) {
    if (!userReward) return;
    ProgressionItems* viewed = Viewed();
    if (!viewed) return;
    // The reward sets both flags, so the character becomes usable whatever its unlock level. It is
    // not chosen yet; UpdateUI now offers the select button instead.
    viewed->isBought = true;
    viewed->isUnlocked = true;
    viewed->SaveDataToFile(engine());
    UpdateUI();
}

void Describe(engine::TypeBuilder<CharacterManager>& b) {
    b.Field("agentSelectBG", &CharacterManager::agentSelectBG);
    b.Field("characters", &CharacterManager::characters);
    b.Field("characterModels", &CharacterManager::characterModels);
    b.Field("selectedUI", &CharacterManager::selectedUI);
    b.Field("viewingTintUI", &CharacterManager::viewingTintUI);
    b.Field("viewingHighlighterUI", &CharacterManager::viewingHighlighterUI);
    b.Field("lockStatus", &CharacterManager::lockStatus);
    b.Field("unlockTexts", &CharacterManager::unlockTexts);
    b.Field("selectionButtons", &CharacterManager::selectionButtons);
    b.Field("agentName", &CharacterManager::agentName);
    b.Field("unlockCharacterBtn", &CharacterManager::unlockCharacterBtn);
    b.Field("selectCharacterBtn", &CharacterManager::selectCharacterBtn);
    b.Op("ChangeCharacter", &CharacterManager::ChangeCharacter);
    b.Op("SelectCharacter", &CharacterManager::SelectCharacter);
    b.Op("ShowRewardedAd", &CharacterManager::ShowRewardedAd);
    b.Op("ToggleButtons", &CharacterManager::ToggleButtons);
    b.Op("HandleRewardResult", &CharacterManager::HandleRewardResult);
}

}  // namespace game
