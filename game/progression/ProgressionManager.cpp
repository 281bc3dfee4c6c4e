/*
 * Runs the panel that fills a picture of the next item after a level and lets the player claim or
 * skip it once full. OnEnable reloads the items, finds the locked one to work towards and measures
 * how far the stored level count has come; FillAnimation then either continues the level-complete
 * flow or unlocks the item and shows the buttons. The ways out, whether claim, shop, skip or an
 * unfilled bar, end in ContinueLevelComplete or LeaveForShop, which set done_ so that later clicks
 * do nothing.
 */
#include "game/progression/ProgressionManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "game/level/Analytics.h"
#include "game/level/EnemyManager.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/StoredKeys.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

// Rounds to the nearest whole number, halves to even in the default rounding mode: 33.3 gives 33%
// and 12.5 gives 12%.
std::string ProgressionManager::PercentText(float percent) {
    return std::to_string(static_cast<int>(std::nearbyint(percent))) + "%";
}

// Walks back from the end while the item before is still locked. With flags unlocked, unlocked,
// locked, locked it goes from 3 to 2 and stops, as item 1 is unlocked. A last item already
// unlocked counts as the whole list being done, and both index fields then hold -1.
ProgressionItems* ProgressionManager::GetCurrentItem() {
    current_ = -1;
    if (items.empty() || items.back().isUnlocked) {
        selectedItemIndex = -1;
        return nullptr;
    }
    int i = static_cast<int>(items.size()) - 1;
    while (i > 0 && !items[static_cast<std::size_t>(i - 1)].isUnlocked) --i;
    current_ = selectedItemIndex = i;
    return &items[static_cast<std::size_t>(i)];
}

// Gives the last of the unlocked run at the start of the list: index 1 for flags unlocked,
// unlocked, locked, locked, and null when the first item is locked or the list is empty.
ProgressionItems* ProgressionManager::GetPreviousItem() {
    int last = -1;
    for (std::size_t i = 0; i < items.size() && items[i].isUnlocked; ++i) last = static_cast<int>(i);
    return last >= 0 ? &items[static_cast<std::size_t>(last)] : nullptr;
}

void ProgressionManager::Design(const std::string& suffix) const {
    // levelNumber counts from zero, so 3 is reported as Level4; with no EnemyManager the event
    // says Level1.
    const int level = EnemyManager::Instance ? EnemyManager::Instance->levelNumber + 1 : 1;
    Analytics::Design(engine(), "MainMenu:Play:Level" + std::to_string(level) + ":Progression:" + suffix);
}

void ProgressionManager::Buttons(bool shown) {
    Show(rewardedButton, shown);
    Show(shopButton, shown);
    Show(lostButton, shown);
    Show(claimItem, shown);
}

void ProgressionManager::OnEnable() {
    done_ = false;
    // The files are the truth: another screen may have changed an item since the last opening.
    for (auto& item : items) item.LoadDataFromFile(engine());
    ProgressionItems* current = GetCurrentItem();
    if (!current) {
        engine::Log::Info("ProgressionManager: every item is unlocked, nothing to fill");
        Buttons(false);
        // The hand-over waits a frame so that the level-complete flow does not run inside this
        // OnEnable call.
        StartCoroutine(HandOverNextFrame());
        return;
    }
    ProgressionItems* previous = GetPreviousItem();
    const int u = SK::Get(engine(), SK::UnlockedLevels);
    if (!previous) {
        // With nothing unlocked yet the bar counts from zero: levelToUnlockAt 3 and 2 unlocked
        // levels give 2 of 4, or 50%.
        startingProgress = static_cast<float>(u);
        maxProgress = static_cast<float>(current->levelToUnlockAt + 1);
    } else {
        // The bar spans just the levels between the two items. Previous at 2, current at 5 and 4
        // unlocked levels give 1 of 3, shown as 33%.
        startingProgress = static_cast<float>(u - previous->levelToUnlockAt - 1);
        maxProgress = static_cast<float>(current->levelToUnlockAt - previous->levelToUnlockAt);
    }
    for (auto& effect : individualEffects) Show(effect, false);
    UpdateUI();
}

engine::Task ProgressionManager::HandOverNextFrame() {
    co_await engine::NextFrame();
    ContinueLevelComplete();
}

void ProgressionManager::UpdateUI() {
    ProgressionItems* item = currentItem();
    if (!item) return;
    level::SetText(itemTitle, item->isGun ? item->gunName : item->characterName);
    const auto i = static_cast<std::size_t>(selectedItemIndex);
    if (i < itemSilhouettes.size()) level::SetSprite(itemBackground, itemSilhouettes[i]);
    if (i < itemFills.size()) level::SetSprite(itemFill, itemFills[i]);
    Buttons(false);
    Show(percentageText, false);
    // An item placed no further than the one before it is full at once.
    float t = maxProgress > 0 ? startingProgress / maxProgress : 1.0f;
    // The stored count can lie before the previous item, which gives a negative share, or past
    // this one, which gives more than 1; both are cut to the ends.
    target_ = std::clamp(t, 0.0f, 1.0f);
    StartCoroutine(FillAnimation(target_));
}

engine::Task ProgressionManager::FillAnimation(float t) {
    Show(percentageText, true);
    double e = 0;
    GameManager* gm = GameManager::Instance;
    if (gm) level::PlayOneShot(gm->AudioSource, progressionSound);
    if (auto* fill = itemFill.get()) fill->SetFillAmount(0);
    // e runs on to 1.3 while k stops at 1, so the reached amount stays for the last stretch. With
    // fillSpeed 1 that is 1 second of filling and about 0.3 of holding.
    while (e < 1.3) {
        e += engine().time().deltaTime * fillSpeed;
        const float k = std::clamp(static_cast<float>(e), 0.0f, 1.0f);
        if (auto* fill = itemFill.get()) fill->SetFillAmount(k * t);
        level::SetText(percentageText, PercentText(t * k * 100));
        co_await engine::NextFrame();
    }
    if (auto* fill = itemFill.get()) fill->SetFillAmount(t);
    co_await engine::WaitForSeconds(0.15);
    level::SetText(percentageText, PercentText(t * 100));
    if (t < 1) {
        Buttons(false);
        Show(effects, false);
        ContinueLevelComplete();
        co_return;
    }
    gm = GameManager::Instance;
    if (gm) level::PlayOneShot(gm->AudioSource, progressionCompleteSound);
    Show(effects, true);
    for (auto& effect : individualEffects) {
        co_await engine::WaitForSeconds(0.25);
        Show(effect, true);
    }
    ProgressionItems* item = currentItem();
    if (!item) co_return;
    // Unlocking comes before the buttons show: RewardItem looks for the last unlocked item, so
    // this one must already count.
    item->isUnlocked = true;
    item->SetCurrentStats(engine());
    if (item->isGun && item->gunName == kFreeGun) {
        item->isBought = true;
        item->isSelected = true;
        // The second call saves the bought and selected flags, which were set after the first
        // save.
        item->SetCurrentStats(engine());
        Show(rewardedButton, false);
        Show(shopButton, false);
        Show(lostButton, false);
        co_await engine::WaitForSeconds(1);
        Show(claimItem, true);
        Show(effects, false);
    } else {
        Show(rewardedButton, true);
        co_await engine::WaitForSeconds(1);
        Show(shopButton, true);
        co_await engine::WaitForSeconds(1);
        Show(lostButton, true);
        Show(effects, false);
    }
}

void ProgressionManager::ContinueLevelComplete() {
    done_ = true;
    if (EnemyManager* em = EnemyManager::Instance) em->LevelComplete();
    else engine::Log::Warning("ProgressionManager: no EnemyManager to continue the level-complete flow");
}

void ProgressionManager::ClaimAdButton() {
    if (done_) return;
    Design("ClaimAd");
    if (!AdsManager::Instance) return;
    // The ad may answer after this panel is destroyed, so the callback holds a Ref and tests it
    // instead of keeping a bare this.
    Ref<ProgressionManager> self(this);
    AdsManager::Instance->PlayRewardedAd(AdCallLocation::LevelComplete, [self](bool success) {
        if (auto* panel = self.get()) panel->OnRewardedAdComplete(success);
    });
}

void ProgressionManager::OnRewardedAdComplete(bool success) {
    // A failed ad keeps the panel waiting; an answer after the panel left grants nothing.
    if (!success || done_ || !gameObject().activeInHierarchy()) return;
    Design("ClaimClaimed");
    RewardItem();
}

void ProgressionManager::OnClaimClick() {
    if (done_) return;
    RewardItem();
    Design("Claim");
    if (AdsManager::Instance) AdsManager::Instance->PlayInterstitialAd(AdCallLocation::ClaimSniper);
}

void ProgressionManager::RewardItem() {
    ProgressionItems* item = GetPreviousItem();
    if (!item) return;
    current_ = static_cast<int>(item - items.data());
    item->isBought = true;
    item->isUnlocked = true;
    item->SaveDataToFile(engine());
    if (item->isGun) {
        // Just one of the two is set to 1, and PistolSelected is what the weapon screen uses to
        // choose the list it shows.
        SK::Set(engine(), SK::PistolSelected, item->isPistol ? 1 : 0);
        SK::Set(engine(), SK::SniperSelected, item->isPistol ? 0 : 1);
        SK::Set(engine(), SK::CharShop, 0);
    } else {
        SK::Set(engine(), SK::CharShop, 1);
    }
    LeaveForShop();
}

void ProgressionManager::GoToShop() {
    if (done_) return;
    Design("Shop");
    ProgressionItems* item = currentItem();
    SK::Set(engine(), SK::CharShop, item && !item->isGun ? 1 : 0);
    LeaveForShop();
}

void ProgressionManager::LeaveForShop() {
    done_ = true;
    SK::Set(engine(), SK::GoToShop, 1);
    // The main menu needs a level to offer: after the last level of the list the new
    // playthrough starts here, as the level flow would have started it.
    EnemyManager* em = EnemyManager::Instance;
    // With 10 levels this needs levelNumber 9 or more and at least 10 unlocked levels, so leaving
    // from an earlier level does not restart the list.
    if (em && !em->Level.empty() && em->levelNumber >= static_cast<int>(em->Level.size()) - 1 &&
        SK::Get(engine(), SK::UnlockedLevels) >= static_cast<int>(em->Level.size()))
        StartNewPlaythrough(engine());
    if (GameManager* gm = GameManager::Instance) gm->GoToShopDirect("Complete");
    else engine::Log::Warning("ProgressionManager: no GameManager to open the shop");
}

void ProgressionManager::LoseItem() {
    if (done_) return;
    Design("Skip");
    // Skipping unlocks the item without buying it, so the next opening of the panel moves on to
    // the item after this one.
    if (ProgressionItems* item = currentItem()) item->isUnlocked = true;
    for (auto& item : items) item.SaveDataToFile(engine());
    ContinueLevelComplete();
}

// The selected index and the progress numbers are not listed: OnEnable works them out from the
// items and the stored level count.
void Describe(engine::TypeBuilder<ProgressionManager>& b) {
    b.Field("items", &ProgressionManager::items);
    b.Field("itemSilhouettes", &ProgressionManager::itemSilhouettes);
    b.Field("itemFills", &ProgressionManager::itemFills);
    b.Field("itemTitle", &ProgressionManager::itemTitle);
    b.Field("percentageText", &ProgressionManager::percentageText);
    b.Field("itemBackground", &ProgressionManager::itemBackground);
    b.Field("itemFill", &ProgressionManager::itemFill);
    b.Field("rewardedButton", &ProgressionManager::rewardedButton);
    b.Field("shopButton", &ProgressionManager::shopButton);
    b.Field("lostButton", &ProgressionManager::lostButton);
    b.Field("claimItem", &ProgressionManager::claimItem);
    b.Field("effects", &ProgressionManager::effects);
    b.Field("individualEffects", &ProgressionManager::individualEffects);
    b.Field("fillSpeed", &ProgressionManager::fillSpeed);
    b.Field("progressionSound", &ProgressionManager::progressionSound);
    b.Field("progressionCompleteSound", &ProgressionManager::progressionCompleteSound);
    b.Op("ClaimAdButton", &ProgressionManager::ClaimAdButton);
    b.Op("OnRewardedAdComplete", &ProgressionManager::OnRewardedAdComplete);
    b.Op("OnClaimClick", &ProgressionManager::OnClaimClick);
    b.Op("GoToShop", &ProgressionManager::GoToShop);
    b.Op("LoseItem", &ProgressionManager::LoseItem);
}

void RegisterProgressionTypes() { engine::RegisterComponent<ProgressionManager>("ProgressionManager"); }

}  // namespace game
