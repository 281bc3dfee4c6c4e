#pragma once
// The controller of scene 0: prepares the saved gun records, shows the loading bar, fills the
// chapter screen (the next level, its chapter's texts and a progress segment per level), switches
// between the chapter, weapon, character and settings screens, holds the forced-upgrade gate
// before certain levels, shows keys and coins, and loads the level scene (the scene after this
// one in the build list).
//
// The gun records in `pistols` and `snipers` are the ones the weapon screen shows: it works on
// these lists, not copies, so both screens see every change.
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/level/ChapterData.h"
#include "game/menus/Character.h"
#include "game/progression/ProgressionItems.h"

namespace game {

using engine::GameObject;
using engine::Ref;

/// The chapter screen's widgets. A progress segment has two children: 0 the done mark, 1 the
/// highlight.
struct ChaptersItemsForInspector {
    Ref<engine::Text> txtName, txtDescription, txtLocation, txtMission, txtTarget, txtReward;
    Ref<engine::Image> imgChapter, bossImage;
    Ref<GameObject> levelProgressParent;
    /// Spawn template of one segment.
    engine::PrefabRef levelProgressPrefab;

    static void Reflect(engine::RecordBuilder<ChaptersItemsForInspector>& b);
};

class MainMenuManager : public engine::Component {
public:
    /// The live main menu (the first one created); null when none.
    static MainMenuManager* Instance;

    /// Levels whose Play stops at the upgrade dialog while "ForcedUpgrade" is 1.
    static bool IsForcedUpgradeLevel(int unlockedLevels);

    std::vector<ChapterData> chapters;
    ChaptersItemsForInspector chaptersItemsForInspector;
    std::vector<Ref<GameObject>> chapterLevelBarObj;
    std::vector<ProgressionItems> pistols, snipers;
    /// Older character records, sharing one file.
    std::vector<Character> characters;
    /// The reward-box panel, spawned under `keyPanelParent` (or the header's canvas).
    engine::PrefabRef keyPanel;
    Ref<GameObject> keyPanelParent;
    Ref<GameObject> findMoreKeyPanel;
    /// One icon per key that can be held.
    std::vector<Ref<GameObject>> keys;
    /// Shown once at least four levels are completed.
    Ref<GameObject> keyButton;
    Ref<GameObject> chapterScreen, loadingScreen, levelSelection, settingsScreen, weaponUpgradeScreen,
        upgradeDialogueScreen, agentScreen, header, footer;
    Ref<GameObject> playScreenHighlight, weaponScreenHighlight, agentScreenHighlight, shopHighlighter;
    Ref<GameObject> hapticActiveON, hapticActiveOff;
    Ref<engine::Image> loadingFillBar;
    /// True while the loading bar fills.
    bool startLoading = false;
    /// Seconds the loading bar takes to fill completely.
    float loadingFillAmount = 6;
    Ref<engine::Text> coins;
    Ref<engine::Text> versionNumber;
    /// The application's version string, shown as "Version <it>" on the loading screen.
    std::string applicationVersion = "1.0";
    Ref<engine::Slider> soundSlider, sfxSlider;
    Ref<engine::AudioSource> bgmMusic;
    /// "UnlockedLevels" as read at start.
    int levelNumber = 0;
    bool cameFromWeaponScreen = false;

    // ---- operations bound to controls ----
    void PlayGame();
    void PlayAnyway();
    void PlayScreen();
    void WeaponUpgradeScreen();
    void AgentUpgradeScreen();
    void ShowChapterScreen(bool shown);
    void SettingsScreen();
    void CloseSettingsScreen();
    void ChangeQualitySettings(int quality);
    void ToggleHaptics(int value);
    void ChangeSoundSettings();
    void ChangeSfxSettings();
    void OnKeyButtonClick();
    void GiveKey();
    void HideFindMorePanel();
    void ShowRewardedAd();
    /// The rewarded coins' ad result: success adds 1000 coins.
    void RewardedCoinsResult(bool userReward);
    void LoadChapterData();
    void LoadCharacterStats();

    // ---- called by other screens ----
    /// "Coins" += coinsToAdd, and the display shows the balance.
    void UpdateCoins(int coinsToAdd);
    void UpdateKeyUIMenu();
    void InitChapters();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void StartGame();
    void PrepareGuns();
    void LightTab(const Ref<GameObject>& lit);
    bool MrecPlace() const;
    void ShowLoading();
    engine::Task LoadingSequence(float wait);
    engine::Task SceneLoadingSequence(int sceneIndex);
};

void Describe(engine::TypeBuilder<MainMenuManager>& b);

}  // namespace game
