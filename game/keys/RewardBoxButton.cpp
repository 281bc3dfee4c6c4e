/*
 * Animates a box's coins toward the balance and pays their amount exactly once. StartCoinsAnim
 * records the debt in pending_ at once and starts the CoinsAnim coroutine, which waits, flies the
 * coins and then calls Credit. CreditPending reaches the same Credit early when the panel closes.
 * The coins' resting layout is recorded in OnEnable and put back by ResetCoins before a flight, so
 * enabling has to come first.
 */
#include "game/keys/RewardBoxButton.h"

#include <algorithm>
#include <limits>

#include "engine/tween/Tween.h"
#include "game/level/GameManager.h"
#include "game/level/LevelSupport.h"
#include "game/progression/StoredKeys.h"

namespace game {

namespace SK = StoredKeys;

// A running level takes the coins through its GameManager; otherwise the stored balance is changed
// directly. That sum is made in long long and capped, so 2147483640 plus 50 stores 2147483647
// instead of overflowing.
void CreditCoins(engine::Engine& engine, int coins) {
    if (GameManager* gm = GameManager::Instance) gm->UpdateCoins(coins);
    else {
        const long long next = static_cast<long long>(SK::Get(engine, SK::Coins)) + coins;
        SK::Set(engine, SK::Coins, static_cast<int>(std::min<long long>(next, std::numeric_limits<int>::max())));
    }
}

// Either sign is enough, so a box with no boxOpen object still counts as open once its closed
// button has been hidden.
bool RewardBoxButton::isOpen() const { return level::Shown(boxOpen) || (boxClose && !boxClose->gameObject().activeSelf()); }

// Records position and rotation for every child, in child order, so both lists share one index
// with the children. Children without a UIRect store their local position to keep that match.
void RewardBoxButton::OnEnable() {
    GameObject* parent = coinParent.get();
    if (!parent) return;
    _counter = parent->transform().childCount();
    InitialPos.clear();
    InitialRotation.clear();
    for (auto* child : parent->transform().children()) {
        auto* rect = child->gameObject().GetComponent<engine::UIRect>();
        InitialPos.push_back(rect ? rect->anchoredPosition : engine::Vec2(child->localPosition()));
        InitialRotation.push_back(child->localRotation());
    }
}

void RewardBoxButton::ResetCoins() {
    GameObject* parent = coinParent.get();
    if (!parent) return;
    if (auto* rect = parent->GetComponent<engine::UIRect>()) rect->anchoredPosition = engine::Vec2(0, 0);
    auto& kids = parent->transform().children();
    // Bounded by both sizes, so coins added after the recording are left where they are.
    for (std::size_t i = 0; i < kids.size() && i < InitialPos.size(); ++i) {
        if (auto* rect = kids[i]->gameObject().GetComponent<engine::UIRect>()) rect->anchoredPosition = InitialPos[i];
        kids[i]->SetLocalRotation(InitialRotation[i]);
    }
    parent->SetActive(false);
}

void RewardBoxButton::PlaySound(const engine::AudioClipRef& clip) {
    // Coin sounds come from the listener's place: the level's or the panel's own source.
    Ref<engine::AudioSource> source = GetComponentInParent<engine::AudioSource>();
    if (!source && GameManager::Instance) source = GameManager::Instance->AudioSource;
    level::PlayOneShot(source, clip);
}

void RewardBoxButton::StartCoinsAnim(int coinsToAdd, engine::GameObject* target) {
    // Added before the coroutine's first wait, so closing the panel during the delay still finds
    // the amount to pay.
    pending_ += coinsToAdd;
    StartCoroutine(CoinsAnim(Ref<GameObject>(target)));
}

// Clearing pending_ before paying means that whichever comes second, the timer or the closing
// panel, finds zero and pays nothing.
void RewardBoxButton::Credit() {
    if (pending_ == 0) return;
    const int coins = pending_;
    pending_ = 0;
    CreditCoins(engine(), coins);
}

void RewardBoxButton::CreditPending() { Credit(); }

// With the default delays the flight starts 1.5 s after the box opens and the credit comes 2.5 s
// later, 4 s in all. Without a coinParent the flight is skipped but both waits and the credit
// remain.
engine::Task RewardBoxButton::CoinsAnim(Ref<GameObject> target) {
    using engine::Tween;
    co_await engine::WaitForSeconds(coinDelayTimer);
    // Also hides the coin parent, so it has to be shown again before the tweens start.
    ResetCoins();
    if (GameObject* parent = coinParent.get()) {
        parent->SetActive(true);
        auto* ui = engine().Get<engine::UiSystem>();
        const engine::Vec2 screen = ui ? ui->screenSize() : engine::Vec2(1920, 1080);
        auto kids = parent->transform().children();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            GameObject* coin = &kids[i]->gameObject();
            // Coins start 0.1 s apart. Coin 3 has d = 0.3: it pops in from 0.3 to 0.6 s, flies
            // from 0.8 to 1.8 s and shrinks away from 2.1 to 2.4 s.
            const float d = 0.1f * static_cast<float>(i);
            Ref<RewardBoxButton> self(this);
            engine::AudioClipRef init = coinsInitSound, hit = coinsHitSound;
            Tween::Scale(coin, engine::Vec3(1), 0.3f).SetDelay(d).SetEase(engine::Ease::BackOut).OnComplete([self, init] {
                if (auto* s = self.get()) s->PlaySound(init);
            });
            auto landed = [self, hit] {
                if (auto* s = self.get()) s->PlaySound(hit);
            };
            auto* rect = coin->GetComponent<engine::UIRect>();
            // Without a target or a rect the coin does not travel and plays no landing sound, but
            // it still pops in, turns and shrinks.
            if (GameObject* to = target.get(); rect && to) {
                // The gap between the two centres is added to the coin's own anchored position, so
                // coin and target may have different parents. A coin centred at (300, 200) and a
                // target at (800, 500) give an offset of (500, 300).
                engine::Vec2 offset = engine::CanvasRectOf(*to, screen).center() - engine::CanvasRectOf(*coin, screen).center();
                Ref<engine::UIRect> r(rect);
                Tween::Vec2To([r] { return r ? r->anchoredPosition : engine::Vec2(0); },
                              [r](engine::Vec2 v) { if (auto* p = r.get()) p->anchoredPosition = v; },
                              rect->anchoredPosition + offset, 1.0f)
                    .SetLink(coin)
                    .SetTarget(coin)
                    .SetDelay(d + 0.5f)
                    .SetEase(engine::Ease::BackIn)
                    .OnComplete(landed);
            }
            Tween::RotateLocal(coin, engine::Vec3(0), 0.5f).SetDelay(d + 0.5f).SetEase(engine::Ease::Flash);
            Tween::Scale(coin, engine::Vec3(0), 0.3f).SetDelay(d + 1.8f).SetEase(engine::Ease::BackOut);
        }
    }
    // Counts from the start of the flight and does not wait for the tweens, so changed tween times
    // need a matching coinTextDelayTimer.
    co_await engine::WaitForSeconds(coinTextDelayTimer);
    Credit();
}

// InitialPos, InitialRotation and _counter are not listed, since OnEnable fills them from the
// children.
void Describe(engine::TypeBuilder<RewardBoxButton>& b) {
    b.Field("boxClose", &RewardBoxButton::boxClose);
    b.Field("boxOpen", &RewardBoxButton::boxOpen);
    b.Field("txtReward", &RewardBoxButton::txtReward);
    b.Field("rewardIcon", &RewardBoxButton::rewardIcon);
    b.Field("rewardObject", &RewardBoxButton::rewardObject);
    b.Field("coinParent", &RewardBoxButton::coinParent);
    b.Field("coinDelayTimer", &RewardBoxButton::coinDelayTimer);
    b.Field("coinTextDelayTimer", &RewardBoxButton::coinTextDelayTimer);
    b.Field("coinsHitSound", &RewardBoxButton::coinsHitSound);
    b.Field("coinsInitSound", &RewardBoxButton::coinsInitSound);
    b.Op("ResetCoins", &RewardBoxButton::ResetCoins);
}

}  // namespace game
