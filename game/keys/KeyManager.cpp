/*
 * Runs the panel where held keys are spent on reward boxes. Start builds the grid and binds the
 * buttons; each accepted click then lowers the opening allowance and the held key count together,
 * reveals one box and lets that box pay its coins later. A successful rewarded ad refills both
 * counts through GiveKey. Closing credits whatever the boxes still owe before the panel is hidden,
 * and then lets a running level carry on. maxCounter limits openings in this panel, while the held
 * count lives in GlobalValue and is shared with the key displays outside it.
 */
#include "game/keys/KeyManager.h"
#include "game/menus/MainMenuManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/tween/Tween.h"
#include "game/keys/RewardBoxButton.h"
#include "game/level/EnemyManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/GlobalValue.h"
#include "game/progression/StoredKeys.h"
#include "monetization/AdsManagement/AdsManager.h"

namespace game {

namespace SK = StoredKeys;
using level::Show;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

void KeyManager::Start() {
    adCounter = 0;
    closed_ = false;
    if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
    if (auto* b = moreKeysButton.get()) b->AddListener([this] { OnGetMoreKeysWithAdClick(); });
    for (auto& close : closeButtons)
        if (auto* b = close.get()) b->AddListener([this] { OnCloseClick(); });
    // A panel never lets more boxes open than keys are held (the menu may open it with fewer).
    maxCounter = std::clamp(std::min(maxCounter, GlobalValue::TotalKeysCollected(engine())), 0, 3);
    // The icons need the clamped value: with maxCounter 3 and one key held, the allowance becomes
    // 1 and one icon is lit.
    ShowKeyIcons(maxCounter);
    CreateBoxes();
    ShowBottomKeys();
}

void KeyManager::ShowKeyIcons(int count) {
    for (std::size_t i = 0; i < keys.size(); ++i) Show(keys[i], static_cast<int>(i) < count);
}

// Fills the grid from totalRewardBoxes, which OnRewardClick later lowers, so from then on it means
// boxes left, while created_ keeps the number built.
void KeyManager::CreateBoxes() {
    keyBoxObj.clear();
    created_ = 0;
    if (!rewardBoxPrefab) {
        engine::Log::Error("KeyManager on \"" + gameObject().name + "\": no reward box prefab");
        return;
    }
    engine::Transform* parent = keyBoxParent ? &keyBoxParent->transform() : &transform();
    // Rounds up so that a partly filled last row counts: with three columns, 9 boxes give 3 rows
    // and 10 give 4.
    const int rows = (totalRewardBoxes + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < totalRewardBoxes; ++i) {
        GameObject* box = engine().Instantiate(rewardBoxPrefab, engine::Vec3(0), engine::Quat(1, 0, 0, 0), parent);
        if (!box) continue;
        box->name = "RewardBox" + std::to_string(i + 1);
        if (auto* rect = box->GetComponent<engine::UIRect>()) {
            const int c = i % columns, r = i / columns;
            const engine::Vec2 step = rect->sizeDelta + spacing;
            // Centres the grid on the parent's anchor. With three columns, boxes 100 wide and
            // spacing 24, the step is 124 and the columns sit at -124, 0 and 124; row 0 gets the
            // largest y.
            rect->anchoredPosition = engine::Vec2((static_cast<float>(c) - 0.5f * static_cast<float>(columns - 1)) * step.x,
                                                  (0.5f * static_cast<float>(rows - 1) - static_cast<float>(r)) * step.y);
        }
        if (auto* reward = box->GetComponent<RewardBoxButton>()) {
            if (auto* button = reward->boxClose.get()) {
                button->gameObject().name = "RewardBoxClose" + std::to_string(i + 1);
                // The listener holds its own copy of i, so each button keeps reporting the index
                // it was created with.
                button->AddListener([this, i] { OnRewardClick(i); });
            }
        }
        keyBoxObj.push_back(box);
        ++created_;
    }
}

// Gives null for an index out of range, a box that no longer exists or one without the component,
// so callers must check the result.
RewardBoxButton* KeyManager::Box(int index) const {
    if (index < 0 || index >= static_cast<int>(keyBoxObj.size())) return nullptr;
    GameObject* go = keyBoxObj[static_cast<std::size_t>(index)].get();
    return go ? go->GetComponent<RewardBoxButton>() : nullptr;
}

// Chooses the lower part of the panel from the held keys: the keys row while there are some, the
// bottom group when there are none. Once no boxes are left, both give way to the continue button,
// whatever the key count.
void KeyManager::ShowBottomKeys() {
    const bool hasKeys = GlobalValue::TotalKeysCollected(engine()) > 0;
    Show(keysObj, hasKeys);
    Show(bottomObj, !hasKeys);
    Show(btnContinue, false);
    if (totalRewardBoxes <= 0) {
        Show(keysObj, false);
        Show(bottomObj, false);
        Show(btnContinue, true);
    }
}

// Every check comes before the first change, so a refused click costs no key. The allowance, the
// boxes left and the held keys then go down together.
void KeyManager::OnRewardClick(int index) {
    if (maxCounter <= 0) return;
    RewardBoxButton* box = Box(index);
    if (!box || box->isOpen()) return;  // a box opens once
    --maxCounter;
    --totalRewardBoxes;
    GlobalValue::SetTotalKeysCollected(engine(), std::max(0, GlobalValue::TotalKeysCollected(engine()) - 1));
    int counter = GlobalValue::TotalKeysRewardCollected(engine()) + 1;
    // The counter carries on from one panel to the next. With nine boxes it climbs to 9 and the
    // tenth opening puts it back to 0, so the sniper value comes up once in ten openings.
    if (counter > created_) counter = 0;
    GlobalValue::SetTotalKeysRewardCollected(engine(), counter);

    // After the decrement, maxCounter is the index of the last lit icon: going from 3 to 2 hides
    // keys[2].
    if (maxCounter >= 0 && maxCounter < static_cast<int>(keys.size())) Show(keys[static_cast<std::size_t>(maxCounter)], false);
    if (box->boxClose) box->boxClose->gameObject().SetActive(false);
    level::PlayOneShot(audioSource, boxOpenSound);
    if (GameObject* open = box->boxOpen.get()) {
        open->SetActive(true);
        // The box pops open from 60 % of its size, in game time (rects draw at their layout size).
        if (auto* rect = open->GetComponent<engine::UIRect>()) {
            // The full size is read before shrinking, because it is the value the tween returns
            // to.
            const engine::Vec2 size = rect->sizeDelta;
            rect->sizeDelta = size * 0.6f;
            Ref<engine::UIRect> r(rect);
            engine::Tween::Vec2To([r] { return r ? r->sizeDelta : engine::Vec2(0); },
                                  [r](engine::Vec2 v) { if (auto* p = r.get()) p->sizeDelta = v; }, size, 0.35f)
                .SetLink(open)
                .SetEase(engine::Ease::BackOut);
        }
    }
    const int amount = engine().random().Range(20, 50);
    level::SetText(box->txtReward, std::to_string(amount));
    // Has to follow the decrements above, since it reads both the held keys and the boxes left.
    ShowBottomKeys();
    if (counter == kSniperOpening) {
        // The sniper reward is shown only: it pays nothing.
        Show(box->rewardObject, false);
        level::SetSprite(box->rewardIcon, sniperIcon);
        engine::Log::Info("KeyManager: box " + std::to_string(index + 1) + " shows the sniper reward");
    } else {
        Show(box->rewardObject, true);
        level::SetSprite(box->rewardIcon, coinIcon);
        // Only starts the payment: the box holds the amount as pending and credits it after its
        // delays, or when the panel closes.
        box->StartCoinsAnim(amount, coinPos.get());
        engine::Log::Info("KeyManager: box " + std::to_string(index + 1) + " pays " + std::to_string(amount) + " coins");
    }
    RefreshKeyIcons();
}

void KeyManager::RefreshKeyIcons() {
    // The key row behind the panel (the level's, or the main menu's) follows the count.
    if (EnemyManager* em = EnemyManager::Instance) em->UpdateKeyUIMenu();
    if (MainMenuManager* menu = MainMenuManager::Instance) menu->UpdateKeyUIMenu();
}

void KeyManager::OnGetMoreKeysWithAdClick() {
    if (!AdsManager::Instance) {
        engine::Log::Info("No AdsManager: rewarded LevelComplete skipped");
        return;
    }
    // The ad may answer after this panel is gone, so the callback holds a Ref and checks it
    // instead of capturing this.
    Ref<KeyManager> self(this);
    AdsManager::Instance->PlayRewardedAd(AdCallLocation::LevelComplete, [self](bool success) {
        if (auto* panel = self.get()) panel->GiveKey(success);
    });
}

void KeyManager::GiveKey(bool success) {
    // An answer that comes after the panel closed gives nothing.
    if (!success || closed_ || !gameObject().activeInHierarchy()) return;
    // The first successful ad gives three keys and each later one gives a single key; adCounter is
    // raised only after this choice.
    const int given = adCounter == 0 ? 3 : 1;
    // The allowance is replaced, while the held count is added to and capped at 3. From nothing
    // held, the first ad makes both 3; after those are spent, the next makes both 1.
    maxCounter = given;
    GlobalValue::SetTotalKeysCollected(engine(), std::min(3, GlobalValue::TotalKeysCollected(engine()) + given));
    ++adCounter;
    ShowKeyIcons(maxCounter);
    ShowBottomKeys();
    RefreshKeyIcons();
}

// Reading the balance every frame lets the label follow coins credited by any box without being
// told.
void KeyManager::LateUpdate() { level::SetText(txtCoins, std::to_string(SK::Get(engine(), SK::Coins))); }

// Setting closed_ first makes a second close do nothing and lets GiveKey reject a late ad answer.
// The boxes are credited while the panel is still active, and the level continues only once it is
// hidden.
void KeyManager::OnCloseClick() {
    if (closed_) return;
    closed_ = true;
    // Coins still in flight are credited now: the flight ends with the hidden panel.
    for (int i = 0; i < static_cast<int>(keyBoxObj.size()); ++i)
        if (RewardBoxButton* box = Box(i)) box->CreditPending();
    gameObject().SetActive(false);
    if (EnemyManager* em = EnemyManager::Instance) em->LevelCompleteAfterKeyPanel();
}

// Only closes the panel; no gun is granted here.
void KeyManager::ClaimGun() { OnCloseClick(); }

// adCounter and keyBoxObj are left out: both are run-time state that Start sets up afresh.
void Describe(engine::TypeBuilder<KeyManager>& b) {
    b.Field("keyBoxParent", &KeyManager::keyBoxParent);
    b.Field("rewardBoxPrefab", &KeyManager::rewardBoxPrefab);
    b.Field("txtCoins", &KeyManager::txtCoins);
    b.Field("coinPos", &KeyManager::coinPos);
    b.Field("coinIcon", &KeyManager::coinIcon);
    b.Field("sniperIcon", &KeyManager::sniperIcon);
    b.Field("keysObj", &KeyManager::keysObj);
    b.Field("bottomObj", &KeyManager::bottomObj);
    b.Field("btnContinue", &KeyManager::btnContinue);
    b.Field("totalRewardBoxes", &KeyManager::totalRewardBoxes);
    b.Field("keys", &KeyManager::keys);
    b.Field("maxCounter", &KeyManager::maxCounter);
    b.Field("audioSource", &KeyManager::audioSource);
    b.Field("boxOpenSound", &KeyManager::boxOpenSound);
    b.Field("moreKeysButton", &KeyManager::moreKeysButton);
    b.Field("closeButtons", &KeyManager::closeButtons);
    b.Field("columns", &KeyManager::columns);
    b.Field("spacing", &KeyManager::spacing);
    b.Op("OnRewardClick", &KeyManager::OnRewardClick);
    b.Op("OnGetMoreKeysWithAdClick", &KeyManager::OnGetMoreKeysWithAdClick);
    b.Op("GiveKey", &KeyManager::GiveKey);
    b.Op("OnCloseClick", &KeyManager::OnCloseClick);
    b.Op("ClaimGun", &KeyManager::ClaimGun);
}

}  // namespace game
