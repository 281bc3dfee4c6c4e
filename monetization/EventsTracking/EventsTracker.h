#pragma once
// The library's analytics facade: typed tracking calls become named Firebase Analytics events
// with a fixed parameter set (a few mirrored to GameAnalytics as design events), user properties,
// and the installation's counters (sessions, play time, transactions) and this process's counters
// (ads and offers shown) that the events carry.
//
// Stored keys: "SessionCount", "TotalPlayTime", "UserTransactionCountSoFar" (read at creation,
// written on pause and on destruction), "FirstTime_QM_EventsTrackerRun" (first launch),
// "InstallSource" (read only). Per-format ad counts and offer counts live for one process.
// Main thread only.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Coroutine.h"
#include "engine/core/Engine.h"
#include "monetization/AdTypes.h"
#include "monetization/AdsSetting.h"
#include "monetization/QM_Extensions.h"

namespace services {
class FirebaseAnalytics;
class GameAnalytics;
}  // namespace services

enum class AdsImpressionStatusType { Loaded, Show, Click, Close, Complete, NoInventory };
QM_ENUM_NAMES(AdsImpressionStatusType, "Loaded", "Show", "Click", "Close", "Complete", "NoInventory")
enum class LevelProgressStatusType { Started, Completed, Failed, Quit, Retry };
QM_ENUM_NAMES(LevelProgressStatusType, "Started", "Completed", "Failed", "Quit", "Retry")
enum class ProgressStatusType { Started, Completed, Failed };
QM_ENUM_NAMES(ProgressStatusType, "Started", "Completed", "Failed")
enum class InteractionStatusType { Shown, Clicked, Completed };
QM_ENUM_NAMES(InteractionStatusType, "Shown", "Clicked", "Completed")

/// The network's ad unit and format behind an AdMob paid event.
struct AdmobImpressionData {
    std::string adUnit;
    AdType adType = AdType::Banner;
};

namespace QuillmoorMonetization::EventsTracking {

using AdsManagement::AdSdkType;

/// Placement of an ad request, attached to ad analytics.
enum class AdCallLocation {
    None,
    Auto,
    Banner,
    LoadingScreen,
    AppUnpause,
    Home,
    Retry,
    LevelComplete,
    PowerUpPurchase,
    WaveComplete,
    Settings,
    ClaimSniper,
    MoreKeys,
};
QM_ENUM_NAMES(AdCallLocation, "None", "Auto", "Banner", "LoadingScreen", "AppUnpause", "Home", "Retry",
              "LevelComplete", "PowerUpPurchase", "WaveComplete", "Settings", "ClaimSniper", "MoreKeys")

enum class PurchasableGameItemType { Undefined, VehicleUpgrade, VehicleUnlock, PowerUpExample, CashMultiplier };
QM_ENUM_NAMES(PurchasableGameItemType, "Undefined", "VehicleUpgrade", "VehicleUnlock", "PowerUpExample", "CashMultiplier")
enum class PurchasableGameItemCategory { Character, Weapon };
QM_ENUM_NAMES(PurchasableGameItemCategory, "Character", "Weapon")
enum class GameItemPurchaseSources { RewardedAd, Cash, Diamonds };
QM_ENUM_NAMES(GameItemPurchaseSources, "RewardedAd", "Cash", "Diamonds")
enum class GameEarningSource { None, IdleIncomeExample, CashMultiplier };
QM_ENUM_NAMES(GameEarningSource, "None", "IdleIncomeExample", "CashMultiplier")
enum class TutorialStepType {
    None,
    LevelStart,
    InProgress,
    LevelComplete,
    ProgressionPanelShown,
    AdRewardedShownEarlyDino,
    ProgressionPanelClosed,
    LevelCompletePanelShown,
    AdRewardedShownMultiplier,
    AdInterstitialShown,
    LevelCompletePanelClosed,
};
QM_ENUM_NAMES(TutorialStepType, "None", "LevelStart", "InProgress", "LevelComplete", "ProgressionPanelShown",
              "AdRewardedShownEarlyDino", "ProgressionPanelClosed", "LevelCompletePanelShown",
              "AdRewardedShownMultiplier", "AdInterstitialShown", "LevelCompletePanelClosed")

/// A store product as the purchase flow hands it over.
struct StoreProduct {
    double localizedPrice = 0;
    std::optional<std::string> isoCurrencyCode;
    std::optional<std::string> localizedTitle;
    std::string productType = "Consumable";
};

/// The game time at which the current scene finished loading, for the tracker's settings rule.
class SceneLoadClock : public engine::Subsystem {
public:
    explicit SceneLoadClock(engine::Engine& engine) : engine_(engine) {}
    void SceneLoaded() override { loadedAt_ = engine_.time().time; }
    double timeSinceLoad() const { return engine_.time().time - loadedAt_; }

private:
    engine::Engine& engine_;
    double loadedAt_ = 0;
};

class EventsTracker : public engine::Component {
public:
    using Dictionary = QM_Extensions::Dictionary;

    /// The live tracker (the first one created); null when none exists.
    static EventsTracker* Instance;

    SDKType sdkType = SDKType::None;
    bool showLogsOnEditor = false, showLogsOnDevice = false, showLogsOnAndroidToast = false;
    std::string userCashPref = "Coins", soundSettingsPref = "SoundToggle", musicSettingPref = "MusicToggle",
                hapticSettingPref = "HapticsToggle", userLevelPref = "Level";

    // ---- configuration (the ads manager, right after creation) ----
    void SetSettings(SDKType eventsSdkType, bool showLogsOnEditor, bool showLogsOnDevice, bool showLogsOnAndroidToast);
    void SetPrefs(std::string userCashPref, std::string soundSettingsPref, std::string musicSettingPref,
                  std::string hapticSettingPref, std::string userLevelPref);
    bool LogOnGoogleAnalytics() const { return HasFlag(sdkType, SDKType::GoogleAnalytics); }
    bool LogOnGameAnalytics() const { return HasFlag(sdkType, SDKType::GameAnalytics); }
    bool LogOnAppMetrica() const { return HasFlag(sdkType, SDKType::AppMetrica); }
    std::string InstallSource() const;
    int UserCash() const;
    int UserLevel() const;

    // ---- low-level sending ----
    /// Firebase only; dropped (error line) while Firebase has not started.
    void TrackEvent(const std::string& eventName, const std::optional<Dictionary>& parameters);
    void TrackGameAnalyticsEvent(const std::string& value);
    void SetUserProperty(const std::string& key, const engine::Json& value);

    // ---- tracking operations ----
    void TrackAdImpressionStatus(AdsImpressionStatusType status, AdType adType, AdCallLocation location, double revenue,
                                 AdSdkType adSdkType, const std::string& network, const std::string& adUnitId);
    void TrackOfferInteractionStatus(InteractionStatusType status, PurchasableGameItemType offerType, int stageId);
    void TrackLevelProgressionStatus(LevelProgressStatusType status, int stage, const std::string& itemUsed,
                                     const std::string& itemUsedCost, const std::string& environment);
    void TrackSettingChanges(int stageId);
    void TrackGameItemPurchased(int stageID, PurchasableGameItemType itemType, const std::string& itemName,
                                int itemLevel, int itemCost, GameItemPurchaseSources source);
    void TrackItemUnlocking(int stageID, PurchasableGameItemCategory upgradeType,
                            PurchasableGameItemType purchasableUpgrade, int upgradeLevel, int upgradeCost,
                            GameItemPurchaseSources source);
    void TrackTutorialStepStatus(int stageID, TutorialStepType step, int level);
    void TrackSpendingTransaction(GameItemPurchaseSources transactionSource, int amount, int currencyBalanceAfterSpent,
                                  PurchasableGameItemType purchasedGameItem, int stageId);
    void TrackEarningTransaction(GameItemPurchaseSources transactionSource, int amount, int currencyBalanceAfterEarning,
                                 GameEarningSource gameEarningSource, int stageId);
    void InAppPurchased(const StoreProduct& product);

    // ---- counters (read-only views, for the game and tests) ----
    int sessionPlayTime() const { return _sessionPlayTime; }
    int totalPlayTime() const { return _totalPlayTime; }
    int sessionCount() const { return _sessionCount; }
    int adCount() const { return _adCount; }
    int adCountOf(AdType type) const;
    int userTransactionCountSoFar() const { return _userTransactionCountSoFar; }
    /// The start-up sequence has set the first-launch and game-start properties.
    bool startupDone() const { return startupDone_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    void AdShown(AdType adType, AdCallLocation location, const std::string& adUnitId, const std::string& networkName);
    void TrackLevelProgression(LevelProgressStatusType progressionType, int stage, int levNum,
                               const std::string& environment);
    void TrackTransaction(int stageId, int amount, GameItemPurchaseSources source, int balance, bool spending,
                          PurchasableGameItemType item, GameEarningSource earningSource);
    void TrackFirstLaunchEvents();
    void TrackGameStartEvents();
    void CallInitializations();
    engine::Task StartupSequence();
    void SaveCounters();

    void DebugLog(const std::string& message);
    void DebugLogError(const std::string& text);
    void DebugEvent(const char* service, const std::string& eventName, const Dictionary* parameters);
    void DebugUserProperty(const char* service, const std::string& key, const std::string& value);
    void Emit(const std::string& text, bool error);

    int StoredInt(const std::string& key, int fallback) const;
    services::FirebaseAnalytics* firebase() const;
    services::GameAnalytics* gameAnalytics() const;
    bool GameAnalyticsReady() const;

    int _sessionPlayTime = 0;
    int _totalPlayTime = 0;
    int _sessionCount = 0;
    int _adCount = 0;
    int _offerShownCount = 0;
    int _userTransactionCountSoFar = 0;
    float _oneSecondTimer = 0;
    std::array<int, 6> _adCountsPerType{};
    std::array<int, 5> _purchasableOfferShownCounts{};
    bool startupDone_ = false;
    bool live_ = false;  // this object is the Instance (a duplicate destroys itself at once)
};

/// Converts a parameter list for Firebase: ints stay integers, floating values stay floating,
/// strings stay strings, anything else becomes its text (an absent value empty text).
engine::Json ToFirebaseParameters(const QM_Extensions::Dictionary& parameters);

void RegisterEventsTrackerTypes();

}  // namespace QuillmoorMonetization::EventsTracking
