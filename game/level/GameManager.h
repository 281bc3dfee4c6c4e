#pragma once
// The controller of the level scene: whether the opening cut scene or the level is shown, the
// player character, the roots of the on-screen interface, coins and the coin-fly animation, the
// chapter progress bar, the settings screen, the rewarded med kit and doubled reward, and the
// exits to the main menu and the shop. The wave and outcome logic is EnemyManager's.
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/level/ChapterData.h"

namespace game {

using engine::GameObject;
using engine::Ref;

class GameManager : public engine::Component {
public:
    /// The live instance (the first one created in the scene); null when none.
    static GameManager* Instance;

    Ref<GameObject> CF2;
    Ref<GameObject> secondCanvas;
    Ref<GameObject> medKitButton;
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
    std::vector<Ref<GameObject>> coins;
    Ref<GameObject> soundSlider;
    Ref<GameObject> sfxSlider;
    std::string weaponSwitch, HeadShotClip, rewardCoinsClip, MissionCompleteClip, WaveCompleteClip,
        MissionFailClip, concussionSound;
    /// The manager's own source (music and one-shots): its own object.
    Ref<GameObject> AudioSource;
    std::vector<Ref<GameObject>> sfxSources;
    std::string offBtn, onBtn;
    Ref<GameObject> offBtnImg, onBtnImg;
    bool showTutorial = true;
    bool showCutScene = false;
    Ref<GameObject> coinParent;
    Ref<GameObject> coinsTarget;
    float coinDelayTimer = 1.5f;
    float coinTextDelayTimer = 2.5f;
    Ref<GameObject> txtLevelUpTotalCoins;
    Ref<GameObject> keyPanel;
    Ref<GameObject> bossImage;
    std::vector<ChapterData> chapters;
    std::string levelProgressBarSound, coinsHitSound;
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

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    engine::Task DelayAnim();
    void ShowLevel();
    void LeaveForMenu(bool direct);
    int fetchListenerA_ = 0;
    int fetchListenerB_ = 0;
};

void Describe(engine::TypeBuilder<GameManager>& b);

}  // namespace game
