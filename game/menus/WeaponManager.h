#pragma once
// The weapon screen of the main menu: two lists of guns (pistols, snipers) shown as cards and a
// detail panel. A gun unlocks at its level, is bought by watching a rewarded ad, is equipped
// (one per list) and upgraded level by level for coins, or for a rewarded ad when coins are
// short. Every refresh rewrites every gun's save file, which the level's guns read.
//
// The lists are the main menu's records (MainMenuManager::pistols/snipers) unless this screen
// is given its own in scene data.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/progression/ProgressionItems.h"

namespace game {

using engine::GameObject;
using engine::Ref;

/// The widgets of one gun card.
struct GunDetails {
    /// Card background.
    Ref<engine::Image> panelObj;
    /// Gun picture.
    Ref<engine::Image> gunType;
    /// Status badge; its first text child says why the gun is not available.
    Ref<GameObject> unlockedStatusObj;
    Ref<GameObject> priceObject;
    Ref<GameObject> equippedObject;
    Ref<engine::Text> gunPriceText;
    Ref<engine::Image> statusBG;
    /// The gun's name on the card (optional).
    Ref<engine::Text> gunNameText;

    static void Reflect(engine::RecordBuilder<GunDetails>& b);
};

class WeaponManager : public engine::Component {
public:
    /// The first weapon screen created; null when none.
    static WeaponManager* Instance;

    std::vector<ProgressionItems> pistols, snipers;
    /// Index, in the list shown, of the gun whose details are shown.
    int selectedGun = 0;
    std::vector<GunDetails> gunDetails;
    std::vector<Ref<GameObject>> pistolGunModels, sniperGunModels;
    Ref<engine::Text> gunTitleText, gunLevelText, upgradeOrBuyText, damageText, ammoText, fireRateText, levelText,
        gunPriceOnBtn, accuracyOrZoom;
    Ref<engine::Image> damageFill, ammoFill, fireRateFill, levelFill;
    Ref<engine::Image> pistolHeader, sniperHeader;
    /// Sprite names: the type tab's two looks and the card background's two looks.
    std::string selectedHeader, unSelectedHeader, lockedBG, unlockedBG;
    Ref<GameObject> equipBtn, gunMaxedBtn, upgradeButton, upgradeWithVideoADButton, purchaseWithVideoAdButton, comingSoon;
    /// Selection sound and blocked sound, played on `audioSource` (this object's own when empty).
    engine::AudioClipRef gunSelectedClip, comingSoonClip;
    Ref<engine::AudioSource> audioSource;
    /// Suppresses the selection sound for one refresh (set by a type switch).
    bool blockSwitchSound = false;
    /// Sprite names of the pointing hand's frames.
    std::vector<std::string> handAnimation;
    Ref<engine::Image> tutorialHand;

    /// The lists this screen works on.
    std::vector<ProgressionItems>& Pistols();
    std::vector<ProgressionItems>& Snipers();
    /// The list shown ("PistolSelected" 1: pistols, else snipers).
    std::vector<ProgressionItems>& Shown();

    // ---- bound to controls ----
    void SwitchGunTypes(std::string gunType);
    void UpdateUI(int index);
    void EquipGun();
    void UpgradeGun();

    // ---- internal, reachable for tests and scenarios ----
    void AnyGunSelected();
    void UpgradeSelectedGun(std::vector<ProgressionItems>& guns);
    void ShowRewardedAd(bool isBuying);
    void HandleRewardResult(bool userReward);
    static std::string RemoveWhitespace(const std::string& text);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::string Prefix() const;
    void SaveAll();
    void ShowModel(bool pistol, int index);
    void PlaySound(const engine::AudioClipRef& clip);
    engine::Task FillBar(Ref<engine::Image> bar, float target);
    engine::Task HandAnimation();
    int handLoop_ = 0;
};

void Describe(engine::TypeBuilder<WeaponManager>& b);

}  // namespace game
