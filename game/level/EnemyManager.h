#pragma once
// Runs one level from its first wave to its outcome: picks the level from the stored progress,
// releases its waves one after the other, counts kills against each wave, alerts enemies near
// the player, saves progress when the last wave falls, and leads through the level-complete
// screens to the next level, or on death to the fail screen. Timed steps run in game time.
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "game/enemies/EnemyPorts.h"
#include "game/level/LevelData.h"
#include "game/progression/StoredKeys.h"
#include "kit/CharacterHealth.h"
#include "kit/Ports.h"
#include "monetization/RemoteReader.h"

namespace game {

class PathHolder;

// Provides the level port (kit) and the enemy-report port (enemies) while it is the instance;
// their implementations are in EnemyManagerPorts.cpp.
class EnemyManager : public engine::Component, public kit::LevelPort, public EnemyReportPort {
public:
    /// The live instance (the first one created in the scene); null when none.
    static EnemyManager* Instance;

    AdMsgPanel adPanel;
    Ref<kit::CharacterHealth> characterHealth;
    Ref<game::PathHolder> PathHolder;
    int levelNumber = 0;
    int waveNumber = 0;
    int waveCount = 0;
    std::vector<game::Level> Level;
    Ref<GameObject> keyPanel;
    Ref<GameObject> keyHolderImage;
    std::vector<Ref<GameObject>> keys;
    float alertRadius = 20;
    std::vector<std::string> textures;
    std::vector<std::string> textureForFace;
    Ref<engine::Text> txtCoins;
    Ref<engine::Text> txtTotalTarget;
    Ref<engine::Text> txtLevelNo;
    Ref<engine::Image> targetImage;
    std::string enemyImage;
    std::string miniBossImage;
    int currentKill = 0;
    int totalTarget = 0;
    Ref<GameObject> levelFail;
    Ref<GameObject> levelComplete;
    Ref<GameObject> cf2Canvas;
    Ref<GameObject> uiElements;
    Ref<GameObject> settingsScreen;
    Ref<GameObject> progressionPanel;
    Ref<GameObject> loadingPanel;
    bool isTestLevel = false;
    int testLevelNumber = 1;
    static constexpr const char* LevelString = StoredKeys::UnlockedLevels.name;
    int totalKills = 0;
    int totalHeadshots = 0;
    /// Coins earned in this level and not yet credited.
    int reward = 0;
    Ref<engine::Text> killsText;
    Ref<engine::Text> headShotsText;
    Ref<engine::Text> rewardText;
    Ref<engine::Animator> DoorOpening;
    int samePlaceWait = 0;
    Ref<GameObject> playerSniper;
    Ref<GameObject> continueButton;
    bool mmEveryLevel = false;
    int userLevelEvents = 0;
    int UserCashEvents = 0;

    // ---- operations ----
    /// A kill: counts against the current wave (the enemies' and the kit's report land here).
    void EnemyKilled() override;
    void EnemyKilledCall();
    void AlertNearbyEnemies();
    void SaveLockData();
    int GetLockData();
    void LevelComplete();
    void LevelCompleteAfterKeyPanel();
    void NextLevel(bool isButtonCall);
    void LevelFail();
    void Retry();
    void SettingsScreen();
    void SettingsScreenOff();
    void SlowMoFeature(float slomoFactor);
    void ResetTime();
    int GetLevelNumberGA();
    int GetWaveNumberGA();
    void UpdateTarget(int enemyKill);
    void GetTotalTarget();
    void UpdateKeyUIMenu();
    void EnableObjectsInWave(int wave);
    void AssignUniqueTextures(GameObject& waveRoot);
    void SetSpawnPoints();
    void DisableAllWaves();
    /// Builds level `index`'s objects if the scene was loaded without them (only the level
    /// played is built at a load), and fills its record's references.
    void BuildLevel(int index);
    /// Loads the main menu after crediting what the level still owes.
    void LeaveForMainMenu();
    /// Re-reads the remote values (also on every completed remote fetch).
    void RemoteFetchData();

    /// The level being played and its current wave; null when out of range.
    const game::Level* CurrentLevel() const;
    const game::Wave* CurrentWave() const;

    // ---- kit::LevelPort ----
    int EnemiesLeftInWave() const override;
    bool IsLastWave() const override;
    bool IsSpecialWeaponLevel() const override;
    void CountKillingHeadshot() override;
    bool IsWalking() const override;
    std::optional<kit::WaveFraming> CurrentWaveFraming() const override;
    // ---- EnemyReportPort ----
    void AddReward(int coins) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Task KillSequence();
    engine::Task NextWaveDelayed();
    engine::Task LevelCompleteContinued();
    engine::Task NextLevelDelayed();
    engine::Task LevelFailDelayed();
    engine::Task LoadingThen(float wait, int what);
    game::Level* CurrentLevel();
    int deathListener_ = 0;
    QuillmoorMonetization::RemoteReader remote_{[this] { RemoteFetchData(); }};
    bool failed_ = false;
    /// A next-level sequence is running: another "next" (a second tap on the complete screen
    /// while the level changes) would skip a level, or past the last one start a new playthrough.
    bool nextLevelPending_ = false;
};

void Describe(engine::TypeBuilder<EnemyManager>& b);

}  // namespace game
