#pragma once
// The reward-box panel: a grid of closed boxes, one opened per key, each paying a random number
// of coins (the box that brings the opening counter to 8 shows the sniper reward and pays
// nothing). When the keys run out, a rewarded ad gives more. Opened at the end of a level while
// three keys are held, or from the main menu's key button; spawned per opening.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace game {

class RewardBoxButton;

class KeyManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> keyBoxParent;
    /// One box with a RewardBoxButton.
    engine::PrefabRef rewardBoxPrefab;
    engine::Ref<engine::Text> txtCoins;
    /// Where flying coins go.
    engine::Ref<engine::GameObject> coinPos;
    /// Sprite names of the two rewards.
    std::string coinIcon = "icon_coin";
    std::string sniperIcon = "icon_scope";
    engine::Ref<engine::GameObject> keysObj, bottomObj, btnContinue;
    int totalRewardBoxes = 9;
    std::vector<engine::Ref<engine::GameObject>> keys;
    int maxCounter = 3;
    /// Rewarded ads watched for keys since this panel started.
    int adCounter = 0;
    std::vector<engine::Ref<engine::GameObject>> keyBoxObj;
    /// The panel's own source and the sound of a box opening.
    engine::Ref<engine::AudioSource> audioSource;
    engine::AudioClipRef boxOpenSound;
    /// Bound when the panel starts: the more-keys button, and the continue and close buttons.
    engine::Ref<engine::Button> moreKeysButton;
    std::vector<engine::Ref<engine::Button>> closeButtons;
    /// Grid of the created boxes (canvas units).
    int columns = 3;
    engine::Vec2 spacing{24, 24};

    /// The opening counter value whose box shows the sniper reward.
    static constexpr int kSniperOpening = 8;

    void OnRewardClick(int index);
    void OnGetMoreKeysWithAdClick();
    /// The more-keys ad's answer.
    void GiveKey(bool success);
    void OnCloseClick();
    void ClaimGun();
    void ShowBottomKeys();
    /// Boxes created by this panel.
    int boxesCreated() const { return created_; }
    RewardBoxButton* Box(int index) const;

    void Start() override;
    void LateUpdate() override;

private:
    void CreateBoxes();
    void ShowKeyIcons(int count);
    void RefreshKeyIcons();
    int created_ = 0;
    bool closed_ = false;
};

void Describe(engine::TypeBuilder<KeyManager>& b);

}  // namespace game
