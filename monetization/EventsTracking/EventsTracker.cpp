/*
 * Builds the game's analytics events and sends them to Firebase and GameAnalytics, according to
 * the selected SDK type. Most public tracking calls collect level, cash and playtime into a
 * dictionary and pass it to TrackEvent, which drops the event until Firebase has started. Level
 * and cash are read from stored keys at the moment of the call, while ad, offer, transaction and
 * time counters live in this object. Awake loads the lasting counters, StartupSequence waits for
 * the services and then sets the user properties, and the counters are written back on pause and
 * on destruction.
 */
#include "monetization/MonetizationKeys.h"
#include "monetization/EventsTracking/EventsTracker.h"

#include <chrono>
#include <ctime>

#include "engine/storage/Storage.h"
#include "monetization/FirebaseManager.h"
#include "monetization/GameAnalyticsManager.h"
#include "monetization/GameLog.h"
#include "monetization/KeptInstance.h"
#include "services/GameAnalytics.h"
#include "services/OutsideServices.h"

namespace QuillmoorMonetization::EventsTracking {

// Null whenever no tracker is live. OnDestroy clears it, so code that goes through it has to test
// it first, as AppMetricaAnalytics does.
EventsTracker* EventsTracker::Instance = nullptr;

namespace {

using AdsManagement::FirebaseManager;
using Dictionary = QM_Extensions::Dictionary;

template <class E>
std::string Name(E v) { return std::string(engine::EnumName(v)); }
// Small and Capital build parameter values and event names from enum names, so changing an enum's
// text also changes what the analytics services receive.
template <class E>
std::string Small(E v) { return QM_Extensions::FirstLetterSmall(engine::EnumName(v)); }
template <class E>
std::string Capital(E v) { return QM_Extensions::FirstLetterCapital(engine::EnumName(v)); }

// Strings are returned without the quotes that dump() would add, and null becomes empty text.
// Floats go through FormatNumber to stay short, as in "7.9"; integers and booleans use dump,
// giving "3" or "true".
std::string ValueText(const engine::Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return FormatNumber(v.get<double>());
    return v.dump();
}

// Today's local date with the time part zero, as the device's short date-time text.
std::string TodayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure instead of a static buffer shared between
    // threads.
    localtime_r(&now, &local);
    // The text takes 19 characters and a terminator for a four-digit year, for example "03/05/2024
    // 00:00:00" for 5 March 2024.
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y 00:00:00", &local);
    return text;
}

}  // namespace

// Reduces the values to three kinds: whole numbers, doubles and strings. Everything else becomes
// text through ValueText, so true is sent as "true" and null as an empty string.
engine::Json ToFirebaseParameters(const Dictionary& parameters) {
    engine::Json out = engine::Json::object();
    for (auto& [key, value] : parameters) {
        if (value.is_number_integer() || value.is_number_unsigned()) out[key] = value.get<long long>();
        else if (value.is_number_float()) out[key] = value.get<double>();
        else if (value.is_string()) out[key] = value.get<std::string>();
        else out[key] = ValueText(value);
    }
    return out;
}

// ---- configuration ----

void EventsTracker::SetSettings(SDKType eventsSdkType, bool onEditor, bool onDevice, bool onToast) {
    sdkType = eventsSdkType;
    showLogsOnEditor = onEditor;
    showLogsOnDevice = onDevice;
    showLogsOnAndroidToast = onToast;
}

// These are the names of stored keys, not the values themselves. Each event looks the values up
// again through StoredInt, so the names must match those the game saves under.
void EventsTracker::SetPrefs(std::string cash, std::string sound, std::string music, std::string haptic,
                             std::string level) {
    userCashPref = std::move(cash);
    soundSettingsPref = std::move(sound);
    musicSettingPref = std::move(music);
    hapticSettingPref = std::move(haptic);
    userLevelPref = std::move(level);
}

int EventsTracker::StoredInt(const std::string& key, int fallback) const {
    return MonetizationKeys::GetNamed(engine(), key, fallback);
}

std::string EventsTracker::InstallSource() const {
    return MonetizationKeys::Get(engine(), MonetizationKeys::InstallSource);
}
// Read from storage on each call, so a caller that changes the balance or the level has to store
// it before tracking, or the event carries the old number.
int EventsTracker::UserCash() const { return StoredInt(userCashPref, 0); }
int EventsTracker::UserLevel() const { return StoredInt(userLevelPref, 0); }

int EventsTracker::adCountOf(AdType type) const {
    int i = QM_Extensions::EnumIndex(type);
    // A negative index means the type has no slot in the array, so it must not be used as a
    // subscript; such a type counts as zero.
    return i < 0 ? 0 : _adCountsPerType[static_cast<std::size_t>(i)];
}

// May return null when the engine has no service hub, which is why each caller tests the result.
services::FirebaseAnalytics* EventsTracker::firebase() const {
    auto* hub = services::Find(&engine());
    return hub ? &hub->firebaseAnalytics() : nullptr;
}

services::GameAnalytics* EventsTracker::gameAnalytics() const { return services::GameAnalytics::Of(engine()); }

// True only if the service exists and has been initialized. TrackGameAnalyticsEvent relies on the
// first half when it uses the pointer without another test.
bool EventsTracker::GameAnalyticsReady() const {
    auto* ga = gameAnalytics();
    return ga && ga->isInitialized();
}

// ---- debug output ----

void EventsTracker::Emit(const std::string& text, bool error) {
    // The error flag affects only the log call; a toast looks the same for both. The two switches
    // are independent, so one message can go to both places.
    if (showLogsOnDevice) error ? Debugger::GameLog::LogError(text) : Debugger::GameLog::Log(text);
    if (showLogsOnAndroidToast) QM_Extensions::ShowAndroidToast(engine(), text, false);
}

void EventsTracker::DebugLog(const std::string& message) {
    std::string text = "EventsTracker: Log: " + message;
    Emit(text, false);
    // This coloured line comes in addition to Emit, so with device and editor logging both on the
    // message is logged twice.
    if (showLogsOnEditor) Debugger::GameLog::Log("<color=#00FFF8>" + text + "</color>");
}

void EventsTracker::DebugLogError(const std::string& text) { Emit("Event Tracker: Error: " + text, true); }

// A null pointer means the event had no parameters, and the "with properties" part is then left
// out.
void EventsTracker::DebugEvent(const char* service, const std::string& eventName, const Dictionary* parameters) {
    if (parameters)
        Emit("EventsTracker: EventLogged(" + std::string(service) + "):" + eventName +
                 " with properties: " + QM_Extensions::DictionaryToString(*parameters),
             false);
    else
        Emit("EventsTracker: EventLogged(" + std::string(service) + "):" + eventName, false);
}

void EventsTracker::DebugUserProperty(const char* service, const std::string& key, const std::string& value) {
    Emit("EventsTracker: SettingUserProperty(" + std::string(service) + "): " + key + ", " + value, false);
}

// ---- low-level sending ----

void EventsTracker::TrackEvent(const std::string& eventName, const std::optional<Dictionary>& parameters) {
    // The selection is tested before the started flag, so a game that does not use this service
    // gets no "Not Initialized" errors.
    if (!LogOnGoogleAnalytics()) return;
    // An event that arrives too early is dropped, not queued. Counters raised by the caller keep
    // their new value all the same.
    if (!FirebaseManager::hasInitialized) {
        DebugLogError("LogEvent: Firebase Not Initialized");
        return;
    }
    auto* fa = firebase();
    if (!fa) return;
    // Having no parameters differs from having an empty dictionary: the first uses the overload
    // that takes only a name.
    if (parameters) fa->LogEvent(eventName, ToFirebaseParameters(*parameters));
    else fa->LogEvent(eventName);
    // Logged after sending, so this line appears only for events that were handed to the service.
    DebugEvent("GoogleAnalytics", eventName, parameters ? &*parameters : nullptr);
}

void EventsTracker::TrackGameAnalyticsEvent(const std::string& value) {
    if (!LogOnGameAnalytics()) return;
    if (!GameAnalyticsReady()) {
        DebugLogError("LogEvent: GameAnalytics Not Initialized");
        return;
    }
    // The pointer needs no test here because GameAnalyticsReady has just confirmed that the
    // service exists.
    gameAnalytics()->NewDesignEvent(value);
    DebugEvent("GameAnalytics", value, nullptr);
}

void EventsTracker::SetUserProperty(const std::string& key, const engine::Json& value) {
    // User properties are sent as text, so a session count of 3 goes out as "3".
    const std::string text = ValueText(value);
    if (LogOnGoogleAnalytics()) {
        if (auto* fa = firebase()) fa->SetUserProperty(key, text);
        DebugUserProperty("GoogleAnalytics", key, text);
    }
    if (LogOnGameAnalytics()) {
        // The service keeps one custom identifier per user; the property's name goes there.
        if (auto* ga = gameAnalytics()) ga->SetCustomId(key);
        DebugUserProperty("GameAnalytics", key, text);
    }
}

// ---- tracking operations ----

void EventsTracker::TrackAdImpressionStatus(AdsImpressionStatusType status, AdType adType, AdCallLocation location,
                                            double revenue, AdSdkType adSdkType, const std::string& network,
                                            const std::string& adUnitId) {
    // Runs before the event below is built, so a completed ad is already included in its own
    // adCount: the first one reports 1. Without an ad unit id the counters stay as they are and an
    // error is logged, yet the impression event is still sent.
    if (status == AdsImpressionStatusType::Complete) {
        if (adUnitId.empty()) DebugLogError("Can't Log Ad Shown event as Ad unit is null ");
        else AdShown(adType, location, adUnitId, network);
    }
    int typeIndex = QM_Extensions::EnumIndex(adType);
    TrackEvent("adImpression" + Capital(status),
               Dictionary{{"level", UserLevel()},
                          {"currencyBalanceCash", UserCash()},
                          {"playtime", _totalPlayTime},
                          {"revenue", revenue},
                          {"network", network},
                          {"location", Small(location)},
                          {"adCount", _adCount},
                          {"adTypeCount", typeIndex < 0 ? 0 : _adCountsPerType[static_cast<std::size_t>(typeIndex)]},
                          {"type", Small(adType)},
                          {"status", Small(status)}});
    // GameAnalytics receives no dictionary here. The colons separate the levels of its event
    // hierarchy: network, ad type, then status.
    TrackGameAnalyticsEvent(Name(adSdkType) + ":" + Name(adType) + ":" + Name(status));
}

void EventsTracker::AdShown(AdType adType, AdCallLocation location, const std::string& adUnitId,
                            const std::string& networkName) {
    Dictionary parameters{{"type", Name(adType)}, {"location", Small(location)}, {"adUnitId", adUnitId},
                          {"network", networkName}};
    // The counters rise whether or not TrackEvent can send, so they count the ads shown, not the
    // events delivered.
    ++_adCount;
    if (int i = QM_Extensions::EnumIndex(adType); i >= 0) ++_adCountsPerType[static_cast<std::size_t>(i)];
    TrackEvent("adShown", parameters);
}

void EventsTracker::TrackOfferInteractionStatus(InteractionStatusType status, PurchasableGameItemType offerType,
                                                int stageId) {
    int i = QM_Extensions::EnumIndex(offerType);
    // Only Shown raises the counters; other statuses report the totals so far. If one offer type
    // has been shown twice and another once, an event for the first carries interactionCount 2 and
    // offerCount 3.
    if (status == InteractionStatusType::Shown) {
        ++_offerShownCount;
        if (i >= 0) ++_purchasableOfferShownCounts[static_cast<std::size_t>(i)];
    }
    TrackEvent("offerInteraction" + Capital(status),
               Dictionary{{"level", UserLevel()},
                          {"stageID", stageId},
                          {"currencyBalanceCash", UserCash()},
                          {"playtime", _totalPlayTime},
                          {"interactionSTATUS", Small(status)},
                          {"interactionCount", i < 0 ? 0 : _purchasableOfferShownCounts[static_cast<std::size_t>(i)]},
                          {"offerCount", _offerShownCount},
                          {"offerID", Small(offerType)}});
}

void EventsTracker::TrackLevelProgressionStatus(LevelProgressStatusType status, int stage, const std::string& itemUsed,
                                                const std::string& itemUsedCost, const std::string& environment) {
    // Read once, so that both events sent for this status carry the same level.
    const int levNum = UserLevel();
    // Quitting sends no levelProgression event, but the general level event below still goes out
    // for it.
    if (status != LevelProgressStatusType::Quit) TrackLevelProgression(status, stage, levNum, environment);
    TrackEvent("level" + Capital(status), Dictionary{{"level", levNum},
                                                     {"stageID", stage},
                                                     {"currencyBalanceCash", UserCash()},
                                                     {"playtimeTotal", _totalPlayTime},
                                                     {"playTimeSession", _sessionPlayTime},
                                                     {"sessionCount", _sessionCount},
                                                     {"levelType", environment},
                                                     {"totalLevelsTypePlayed", levNum},
                                                     {"itemUsed", itemUsed},
                                                     {"itemUsedCOST", itemUsedCost},
                                                     {"endReason", Name(status)}});
}

void EventsTracker::TrackLevelProgression(LevelProgressStatusType progressionType, int stage, int levNum,
                                          const std::string& environment) {
    // Stage and level are turned into text here, unlike the numeric level and stageID in the other
    // events.
    Dictionary parameters{{"ProgType", Name(progressionType)},
                          {"Environment", environment},
                          {"Stage", std::to_string(stage)},
                          {"LevelNumber", std::to_string(levNum)}};
    if (LogOnGoogleAnalytics()) {
        // Sent straight to the service: this event does not wait for the started flag.
        DebugEvent("GoogleAnalytics", "levelProgression", &parameters);
        if (auto* fa = firebase()) fa->LogEvent("levelProgression", ToFirebaseParameters(parameters));
    }
    if (LogOnGameAnalytics()) {
        DebugEvent("GameAnalytics", "levelProgression", &parameters);
        // The same parameter set goes to both services, each under its own selection switch.
        if (auto* ga = gameAnalytics()) ga->NewDesignEvent("levelProgression", ToFirebaseParameters(parameters));
    }
}

void EventsTracker::TrackSettingChanges(int stageId) {
    auto* clock = engine().Get<SceneLoadClock>();
    // Without a SceneLoadClock the game time stands in for the time since the scene was loaded. A
    // call at 1.5 seconds is ignored and one at 2.0 is reported.
    double sinceLoad = clock ? clock->timeSinceLoad() : engine().time().time;
    if (sinceLoad < 2.0) return;  // the scene's own start-up sets its switches; those are no player changes
    // The fallback of 1 makes a switch that was never stored count as on. Any stored value other
    // than 1 reads as "off".
    auto onOff = [this](const std::string& key) { return StoredInt(key, 1) == 1 ? "on" : "off"; };
    TrackEvent("settingsChanged", Dictionary{{"level", UserLevel()},
                                             {"currencyBalanceCash", UserCash()},
                                             {"playtime", _totalPlayTime},
                                             {"stageID", stageId},
                                             {"music", onOff(musicSettingPref)},
                                             {"sounds", onOff(soundSettingsPref)},
                                             {"haptics", onOff(hapticSettingPref)}});
}

void EventsTracker::TrackGameItemPurchased(int stageID, PurchasableGameItemType itemType, const std::string& itemName,
                                           int itemLevel, int itemCost, GameItemPurchaseSources source) {
    // An item gained through a rewarded ad costs nothing, so a non-zero cost is logged as an error
    // and replaced by 0. The event is still sent with the corrected cost.
    if (itemCost != 0 && source == GameItemPurchaseSources::RewardedAd) {
        DebugLogError("no need to spend coins if user watching rewarded ad");
        itemCost = 0;
    }
    TrackEvent("itemPurchased", Dictionary{{"level", UserLevel()},
                                           {"stageID", stageID},
                                           {"currencyBalanceCash", UserCash()},
                                           {"playtime", _totalPlayTime},
                                           {"itemType", Small(itemType)},
                                           {"itemID", itemName},
                                           {"itemLevel", itemLevel},
                                           {"itemSystem", Small(source)},
                                           {"itemCost", itemCost}});
}

void EventsTracker::TrackItemUnlocking(int stageID, PurchasableGameItemCategory upgradeType,
                                       PurchasableGameItemType purchasableUpgrade, int upgradeLevel, int upgradeCost,
                                       GameItemPurchaseSources source) {
    // Applies the same zero-cost rule as TrackGameItemPurchased, before the cost enters the event.
    if (upgradeCost != 0 && source == GameItemPurchaseSources::RewardedAd) {
        DebugLogError("no need to spend coins if user watching rewarded ad");
        upgradeCost = 0;
    }
    // The category goes out as upgradeType and the item itself as upgradeID.
    TrackEvent("itemUnlocked", Dictionary{{"level", UserLevel()},
                                          {"stageID", stageID},
                                          {"currencyBalanceCash", UserCash()},
                                          {"playtime", _totalPlayTime},
                                          {"upgradeType", Small(upgradeType)},
                                          {"upgradeID", Small(purchasableUpgrade)},
                                          {"upgradeLevel", upgradeLevel},
                                          {"upgradeSystem", Small(source)},
                                          {"upgradeCost", upgradeCost}});
}

// The level comes from the caller here, not from storage as in the other events. The step is sent
// both as a number and as a name.
void EventsTracker::TrackTutorialStepStatus(int stageID, TutorialStepType step, int level) {
    TrackEvent("tutorialInProgress", Dictionary{{"level", level},
                                                {"currencyBalanceCash", UserCash()},
                                                {"playtime", _totalPlayTime},
                                                {"stageID", stageID},
                                                {"stepID", QM_Extensions::EnumIndex(step)},
                                                {"stepName", Small(step)}});
}

void EventsTracker::TrackSpendingTransaction(GameItemPurchaseSources transactionSource, int amount,
                                             int currencyBalanceAfterSpent, PurchasableGameItemType purchasedGameItem,
                                             int stageId) {
    // Spending has no earning source and earning has no purchased item. Each wrapper fills the
    // unused side with a neutral value, so both kinds of transaction carry the same keys.
    TrackTransaction(stageId, amount, transactionSource, currencyBalanceAfterSpent, true, purchasedGameItem,
                     GameEarningSource::None);
}

void EventsTracker::TrackEarningTransaction(GameItemPurchaseSources transactionSource, int amount,
                                            int currencyBalanceAfterEarning, GameEarningSource gameEarningSource,
                                            int stageId) {
    TrackTransaction(stageId, amount, transactionSource, currencyBalanceAfterEarning, false,
                     PurchasableGameItemType::Undefined, gameEarningSource);
}

void EventsTracker::TrackTransaction(int stageId, int amount, GameItemPurchaseSources source, int balance,
                                     bool spending, PurchasableGameItemType item, GameEarningSource earningSource) {
    const std::string currencyName = Small(source);
    // Raised before the event is built, so the event includes its own transaction. The count
    // continues across sessions because SaveCounters stores it.
    ++_userTransactionCountSoFar;
    const char* direction = spending ? "Sink" : "Source";
    // The direction ends the event name: spending gives "transactionSink", earning
    // "transactionSource". The balance key depends on the source, so a source named RewardedAd
    // gives "CurrencyBalanceRewardedAd".
    TrackEvent(std::string("transaction") + direction,
               Dictionary{{"currencySpentID", QM_Extensions::EnumIndex(source)},
                          {"currencySpentAmount", amount},
                          {"currencyName", currencyName},
                          {"offerID", Small(item)},
                          {"currencySource", Small(earningSource)},
                          {"CurrencyBalance" + QM_Extensions::FirstLetterCapital(currencyName), balance},
                          {"level", UserLevel()},
                          {"stageID", stageId},
                          {"Playtime", _totalPlayTime},
                          {"transactionCount", _userTransactionCountSoFar},
                          {"transactionStatus", direction}});
}

void EventsTracker::InAppPurchased(const StoreProduct& product) {
    if (auto* ga = gameAnalytics())
        ga->NewResourceEvent(services::ResourceFlow::Sink, product.isoCurrencyCode.value_or(""),
                             static_cast<float>(product.localizedPrice), product.productType,
                             product.localizedTitle.value_or(""));
    // Currency code and title are optional in the product; a missing one is sent as empty text so
    // that its key is still present.
    TrackEvent("purchase", Dictionary{{"store", "PlayStore"},
                                      {"currency", product.isoCurrencyCode.value_or("")},
                                      {"currencyAmount", product.localizedPrice},
                                      {"productName", product.localizedTitle.value_or("")},
                                      {"productCategory", product.productType}});
}

// ---- start-up ----

void EventsTracker::TrackFirstLaunchEvents() {
    // Without a store the first launch could not be remembered, and the install date would be set
    // again on each start, so nothing is done.
    if (!MonetizationKeys::Store(engine()) ||
        MonetizationKeys::Has(engine(), MonetizationKeys::FirstTime_QM_EventsTrackerRun))
        return;
    // Marked before the property is set, so the install date is attempted at most once per stored
    // profile, whatever becomes of the sending.
    MonetizationKeys::Mark(engine(), MonetizationKeys::FirstTime_QM_EventsTrackerRun);
    SetUserProperty("InstallDate", TodayText());
}

// Runs once per start-up, after Awake has already raised the session count to include the present
// session.
void EventsTracker::TrackGameStartEvents() {
    SetUserProperty("Network", InstallSource());
    SetUserProperty("Sessions", _sessionCount);
}

void EventsTracker::CallInitializations() {
    // The manager may be absent from the scene, so its instance is tested before use.
    if (LogOnGameAnalytics() && GameAnalyticsManager::Instance()) GameAnalyticsManager::Instance()->InitializeGameAnalytics();
}

// The conditions are awaited in order: network, Firebase, then GameAnalytics. Each loop tests
// before it waits, so a condition already met costs no delay. The waits use real time and go on
// even when the game's time scale is zero.
engine::Task EventsTracker::StartupSequence() {
    while (!QM_Extensions::InternetAvailable(engine())) {
        DebugLog("No Internet Re-Running Initialization");
        co_await engine::WaitForSecondsRealtime(1);
    }
    while (!FirebaseManager::hasInitialized) {
        DebugLog("Firebase not Initialized, waiting for Initialization");
        co_await engine::WaitForSecondsRealtime(0.5);
    }
    while (!GameAnalyticsReady()) {
        DebugLog("GameAnalytics not Initialized, waiting for Initialization");
        co_await engine::WaitForSecondsRealtime(0.5);
    }
    // Must come after the waits: SetUserProperty does not test the Firebase started flag itself.
    TrackFirstLaunchEvents();
    TrackGameStartEvents();
    DebugLog("Events SDKs Initialized");
    startupDone_ = true;
}

// ---- life cycle ----

void EventsTracker::Awake() {
    // A duplicate leaves here with live_ still false. Start, Update, pausing and destruction then
    // do nothing for it, so it cannot overwrite the stored counters with its own.
    if (!KeepFirstInstance(Instance, *this)) return;
    live_ = true;
    _sessionPlayTime = 0;
    // With 4 sessions stored this one becomes the fifth. The names read in this method must refer
    // to the same entries that SaveCounters writes, or the counts would not carry over between
    // launches.
    _sessionCount = StoredInt("SessionCount", 0) + 1;
    _totalPlayTime = StoredInt("TotalPlayTime", 0);
    _userTransactionCountSoFar = StoredInt("UserTransactionCountSoFar", 0);
    // The per-type ad and offer counts cover this run only; unlike the three counters above, they
    // are never stored.
    _adCountsPerType.fill(0);
    _purchasableOfferShownCounts.fill(0);
}

void EventsTracker::Start() {
    if (!live_) return;
    // Called before the coroutine starts, because the coroutine waits for GameAnalytics to report
    // that it is initialized.
    CallInitializations();
    StartCoroutine(StartupSequence());
}

void EventsTracker::Update() {
    if (!live_) return;
    // Game-time seconds, at most one per frame: slow motion slows it, a zero time scale stops it.
    if (_oneSecondTimer <= 0) {
        // Both counters rise together but start from different values: with 600 stored, they read
        // 30 and 630 after thirty counts.
        ++_sessionPlayTime;
        ++_totalPlayTime;
        _oneSecondTimer = 1;
    } else {
        _oneSecondTimer -= static_cast<float>(engine().time().deltaTime);
    }
}

// Writes whole totals rather than increments, so saving on pause and again on destruction does not
// count anything twice.
void EventsTracker::SaveCounters() {
    MonetizationKeys::Set(engine(), MonetizationKeys::SessionCount, _sessionCount);
    MonetizationKeys::Set(engine(), MonetizationKeys::TotalPlayTime, _totalPlayTime);
    MonetizationKeys::Set(engine(), MonetizationKeys::UserTransactionCountSoFar, _userTransactionCountSoFar);
}

void EventsTracker::OnApplicationPause(bool paused) {
    // Mobile systems may end a paused app without destroying its objects, so this can be the last
    // chance to save. Resuming needs no save.
    if (live_ && paused) SaveCounters();
}

void EventsTracker::OnDestroy() {
    if (!live_) return;
    // Saving comes first, while the tracker still counts as live.
    SaveCounters();
    // The static pointer is cleared only if it refers to this object, so another registered
    // tracker would stay reachable.
    if (Instance == this) Instance = nullptr;
    live_ = false;
}

void Describe(engine::TypeBuilder<EventsTracker>& b) {
    // The operation takes the stage id as its one argument, and the early-call check inside it
    // applies here too.
    b.Op("TrackSettingChanges", &EventsTracker::TrackSettingChanges);
}

void RegisterEventsTrackerTypes() {
    engine::RegisterComponent<EventsTracker>("EventsTracker");
    // Registered along with the tracker, since its start-up uses the GameAnalytics manager.
    RegisterGameAnalyticsManagerTypes();
}

}  // namespace QuillmoorMonetization::EventsTracking
