#pragma once
// The controller of the level scene: whether the opening cut scene or the level is shown, the
// player character, the roots of the on-screen interface, coins and the coin-fly animation, the
// chapter progress bar, the settings screen, the rewarded med kit and doubled reward, and the
// exits to the main menu and the shop. The wave and outcome logic is EnemyManager's.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/enemies/EnemyPorts.h"
#include "game/level/ChapterData.h"
#include "kit/Event.h"
#include "kit/Ports.h"
#include "monetization/RemoteReader.h"

namespace game {

using engine::GameObject;
using engine::Ref;

// Provides the kit's presentation, tuning and settings ports and the enemies' player port while
// it is the instance; their implementations are in GameManagerPorts.cpp.
class GameManager : public engine::Component,
                    public kit::PresentationPort,
                    public kit::TuningPort,
                    public kit::SettingsPort,
                    public PlayerPort {
public:
    /// The live instance (the first one created in the scene); null when none.
    static GameManager* Instance;

    Ref<GameObject> CF2;
    Ref<GameObject> secondCanvas;
    Ref<engine::Button> medKitButton;
    /// The player character in use: players[selectedCharacter].
    Ref<GameObject> Player;
    Ref<GameObject> Camera;
    Ref<GameObject> Levels;
    Ref<GameObject> CutScene;
    Ref<GameObject> uiElements;
    Ref<GameObject> sniperGun;
    Ref<GameObject> pistolGun;
    Ref<GameObject> stunEffect;
    Ref<GameObject> shootBtn;
    Ref<GameObject> reloadBtn;
    Ref<GameObject> headshotFeedback;
    Ref<GameObject> tutorialObj;
    std::vector<Ref<engine::Text>> coins;
    Ref<engine::Slider> soundSlider;
    Ref<engine::Slider> sfxSlider;
    engine::AudioClipRef weaponSwitch, HeadShotClip, rewardCoinsClip, MissionCompleteClip, WaveCompleteClip,
        MissionFailClip, concussionSound;
    /// The manager's own source (music and one-shots), taken from its own object.
    Ref<engine::AudioSource> AudioSource;
    std::vector<Ref<engine::AudioSource>> sfxSources;
    /// Sprite names of the haptics toggle.
    std::string offBtn, onBtn;
    Ref<engine::Image> offBtnImg, onBtnImg;
    bool showTutorial = true;
    bool showCutScene = false;
    Ref<GameObject> coinParent;
    Ref<GameObject> coinsTarget;
    float coinDelayTimer = 1.5f;
    float coinTextDelayTimer = 2.5f;
    Ref<engine::Text> txtLevelUpTotalCoins;
    Ref<GameObject> keyPanel;
    Ref<engine::Image> bossImage;
    std::vector<ChapterData> chapters;
    engine::AudioClipRef levelProgressBarSound, coinsHitSound;
    Ref<GameObject> levelProgressParent;
    engine::PrefabRef levelProgressPrefab;
    std::vector<engine::Vec3> InitialPos;
    std::vector<engine::Quat> InitialRotation;
    int _counter = 0;
    int selectedCharacter = 0;
    std::vector<Ref<GameObject>> players;
    std::vector<Ref<GameObject>> chapterLevelBarObj;

    // ---- operations ----
    void SettingsScreen();
    void CloseSettingsScreen();
    void PauseGame();
    void ResumeGame();
    void ChangeSoundSettings();
    void ChangeSFX();
    void ToggleHaptics(int hapticsToggle);
    void HapticsUI();
    void ChangeQualitySettings(int quality);
    void UpdateCoins(int coinsToAdd);
    /// Credits the level reward still waiting for its coin flight, at once. Called before the
    /// level scene is left, so a flight cut short by the load loses no coins.
    void CreditPendingReward();
    void ResetCoins();
    void StartCoinsAnim();
    void SpawnLevelProgress();
    void ShowSniperSwitchButton(bool val);
    void StartGame();
    void HealthRewardAdButton();
    void HealthRewardResult(bool userReward);
    void ClaimRewardAdButton();
    void HandleRewardResult(bool userReward);
    void RetryLevel();
    void OnNextClick(bool isButtonCall);
    void GoHome(std::string screenName);
    void GoToShop(std::string screenName);
    void GoToShopDirect(std::string screenName);
    void SetChaptersTargets();
    void MedKitButtonOnOFF();
    void RemoteFetchData();

    // ---- kit::PresentationPort ----
    void ShowControls(bool shown) override;
    /// The last ShowControls call hid the controls (a bullet or kill camera took the view).
    bool controlsHiddenForCamera() const { return controlsHiddenForCamera_; }
    void PlayConcussion() override;
    void KillingHeadshot() override;
    // ---- kit::TuningPort ----
    std::optional<bool> RemoteBool(const std::string& key) const override;
    int SubscribeFetch(std::function<void()> listener) override;
    void UnsubscribeFetch(int id) override;
    std::optional<kit::GunRecordValues> GunRecord(const kit::BaseGun& gun) const override;
    // ---- kit::SettingsPort ----
    bool HapticsOn() const override;
    int UnlockedLevels() const override;
    float SfxVolume() const override;
    // ---- PlayerPort ----
    engine::GameObject* PlayerCharacter() const override { return Player.get(); }
    engine::GameObject* PlayerStunEffect() const override { return stunEffect.get(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void ProvidePorts();
    void WithdrawPorts();
    engine::Task DelayAnim();
    // Completed fetches relayed to the kit's listeners; they go with this manager.
    kit::Event<> fetchListeners_;
    int fetchRelay_ = 0;
    void ShowLevel();
    void LeaveForMenu(bool direct);
    // The doubled reward pays the level's reward twice in all, whether or not the coin flight
    // has credited it yet: what the flight credited, and whether the doubling was granted.
    int creditedReward_ = 0;
    bool rewardClaimed_ = false;
    bool controlsHiddenForCamera_ = false;
    QuillmoorMonetization::RemoteReader remote_{[this] {
        MedKitButtonOnOFF();
        RemoteFetchData();
    }};
};

void Describe(engine::TypeBuilder<GameManager>& b);

}  // namespace game
