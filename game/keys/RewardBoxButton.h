#pragma once
// One reward box of the key panel: closed until a key opens it, then it shows its amount and,
// for coins, flies its coins to the balance and credits them (in game time).
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace game {

class RewardBoxButton : public engine::Component {
public:
    engine::Ref<engine::Button> boxClose;
    engine::Ref<engine::GameObject> boxOpen;
    engine::Ref<engine::Text> txtReward;
    engine::Ref<engine::Image> rewardIcon;
    engine::Ref<engine::GameObject> rewardObject;
    engine::Ref<engine::GameObject> coinParent;
    /// Game seconds before the coins fly.
    float coinDelayTimer = 1.5f;
    /// Game seconds after the flight starts until the coins are credited.
    float coinTextDelayTimer = 2.5f;
    engine::AudioClipRef coinsHitSound, coinsInitSound;
    std::vector<engine::Vec2> InitialPos;
    std::vector<engine::Quat> InitialRotation;
    int _counter = 0;

    /// Flies the coins to `target`, then adds `coinsToAdd` to the balance.
    void StartCoinsAnim(int coinsToAdd, engine::GameObject* target);
    /// Puts the coins back where they were recorded and hides them.
    void ResetCoins();
    /// Credits at once an amount whose flight has not credited it yet (the panel is closing).
    void CreditPending();
    /// Coins shown in this box and not yet credited.
    int pendingCoins() const { return pending_; }
    bool isOpen() const;

    void OnEnable() override;

private:
    engine::Task CoinsAnim(engine::Ref<engine::GameObject> target);
    void Credit();
    void PlaySound(const engine::AudioClipRef& clip);
    int pending_ = 0;
};

void Describe(engine::TypeBuilder<RewardBoxButton>& b);

/// Adds to the stored balance and refreshes the level's coin labels when the level is running.
void CreditCoins(int coins);

}  // namespace game
