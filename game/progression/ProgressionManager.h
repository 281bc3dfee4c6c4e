#pragma once
// The progression panel of the level scene: after each completed level of the first
// playthrough, the silhouette of the next reward item fills up to the share of its unlock
// distance covered so far. At 100 % the item unlocks and the player claims it with a rewarded
// ad, goes to the shop, or gives it up; the special sniper is claimed free. Otherwise the panel
// hands over to the level-complete flow. The fill runs in game time.
//
// With every item already unlocked there is nothing to fill: the panel hands over at once.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/progression/ProgressionItems.h"

namespace game {

class ProgressionManager : public engine::Component {
public:
    std::vector<ProgressionItems> items;
    /// Sprite names, same order as `items`.
    std::vector<std::string> itemSilhouettes, itemFills;
    engine::Ref<engine::Text> itemTitle, percentageText;
    engine::Ref<engine::Image> itemBackground, itemFill;
    engine::Ref<engine::GameObject> rewardedButton, shopButton, lostButton, claimItem;
    engine::Ref<engine::GameObject> effects;
    std::vector<engine::Ref<engine::GameObject>> individualEffects;
    float fillSpeed = 0.5f;
    float maxProgress = 0, startingProgress = 0;
    engine::AudioClipRef progressionSound, progressionCompleteSound;
    int selectedItemIndex = -1;

    /// The gun claimed without an ad.
    static constexpr const char* kFreeGun = "Desert Tech SRS";

    /// The first locked item after the last unlocked one (the first item when all are locked);
    /// null when the last item is unlocked. Sets `selectedItemIndex`.
    ProgressionItems* GetCurrentItem();
    /// The last unlocked item before the first locked one; null when the first is locked.
    ProgressionItems* GetPreviousItem();
    ProgressionItems* currentItem() { return current_ >= 0 ? &items[static_cast<std::size_t>(current_)] : nullptr; }
    /// Fill target of this opening, 0..1.
    float target() const { return target_; }

    void ClaimAdButton();
    void OnRewardedAdComplete(bool success);
    void OnClaimClick();
    void GoToShop();
    void LoseItem();
    void UpdateUI();

    /// "50%": a whole percentage rounded to the nearest, halves to even.
    static std::string PercentText(float percent);

    void OnEnable() override;

private:
    engine::Task FillAnimation(float t);
    engine::Task HandOverNextFrame();
    void RewardItem();
    void Design(const std::string& suffix) const;
    void ContinueLevelComplete();
    void LeaveForShop();
    void Buttons(bool shown);
    int current_ = -1;
    float target_ = 0;
    // Set once the panel has left (claimed, shop, given up): later presses and late ad answers do nothing.
    bool done_ = false;
};

void Describe(engine::TypeBuilder<ProgressionManager>& b);

/// Registers ProgressionManager.
void RegisterProgressionTypes();

}  // namespace game
