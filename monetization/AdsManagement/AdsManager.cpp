/*
 * Decides when an ad may be shown and which of the two networks shows it. Awake loads the settings
 * and finds or creates the networks, then Start launches the coroutine that brings up the SDKs in
 * order. Update counts down one gap timer for each of four formats, and the play and show methods
 * consult those gaps, the block flags and the network priorities. Networks report back through the
 * dismissal methods, which restart timers and hand out the reward result. The settings object is
 * shared and changes at run time, through remote values and on devices with little memory.
 */
#include "monetization/MonetizationKeys.h"
#include "monetization/AdsManagement/AdsManager.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/storage/Storage.h"
#include "monetization/AdsManagement/AdTesting.h"
#include "monetization/AdsManagement/LoadingScreens.h"
#include "monetization/AdsManagement/RewardedAdButton.h"
#include "monetization/AdsManagement/AdNetworkAdmob.h"
#include "monetization/AdsManagement/AdNetworkAppLovin.h"
#include "monetization/FirebaseManager.h"
#include "monetization/GameAnalyticsManager.h"
#include "monetization/KeptInstance.h"
#include "monetization/QM_Extensions.h"
#include "monetization/RemoteConfigManager.h"
#include "monetization/RemoteData.h"

namespace QuillmoorMonetization::AdsManagement {

AdsManager* AdsManager::Instance = nullptr;
bool AdsManager::BlockInterstitials = false;
bool AdsManager::BlockBanner = false;
bool AdsManager::BannerIsVisible = false;
bool AdsManager::MrecIsVisible = false;
bool AdsManager::CanCheckAdButtonAdAvailability = true;
bool AdsManager::ShowingAppOpen = false;
OnAdnetworkInit AdsManager::OnAdmobInitSuccess;
OnAdnetworkInit AdsManager::OnApplovinInitSuccess;

namespace {

// A gap is over on the first frame its timer lies in (-1, 0]; one that jumped below -1 stays
// not over until it is reset.
bool InWindow(float timer) { return timer > -1.0f && timer <= 0.0f; }

// Longest remote gap taken as meant: a day.
constexpr double kMaxGapSeconds = 86400;

}  // namespace

// One of the two flags is enough: Firebase is needed either for analytics events or for paid-ad
// events. Startup skips its initialization and the short wait after it when neither is set.
bool AdsManager::FirebaseNeeded(const AdsSetting& settings) {
    return HasFlag(settings.eventsSdkType, SDKType::GoogleAnalytics) ||
           HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Firebase);
}

// Every placement the game asks for reaches the trace, whatever the pacing then decides.
void AdsManager::TraceCall(const char* op, AdCallLocation location) {
    engine().trace().Write("ad_call", {{"name", op}, {"location", std::string(engine::EnumName(location))}});
}

// The stored counterpart of interstitialGapOver. While the key reads 1, PlayInterstitialAd accepts
// a request even if the timer is still running, and ResetInterstitialAdTimer leaves
// interstitialGapOver as it is.
bool AdsManager::StoredInterGapOver() const {
    return MonetizationKeys::Get(engine(), MonetizationKeys::InterGapOver) == 1;
}

// ---- creation and start-up ----

void AdsManager::Awake() {
    // A manager that is not the kept one leaves here with live_ unset. Its OnEnable, Start,
    // Update, OnApplicationPause and OnDestroy then return at once, so it neither counts timers
    // nor touches the shared state.
    if (!KeepFirstInstance(Instance, *this)) return;
    live_ = true;

    std::vector<std::string> errors;
    if (auto loaded = AdsSetting::Load(engine(), adsSettingsPath, &errors)) {
        adsSettings = std::move(*loaded);
    } else {
        // Broken settings must not stop the game: the built-in defaults stand in.
        for (auto& e : errors) engine::Log::Error(e);
        engine::Log::Warning("Ads Manager: \"" + adsSettingsPath + "\" unusable; the default ads settings are used");
        adsSettings = AdsSetting();
    }
    // Publishes the address of this object's own member, so later changes to adsSettings are seen
    // through it as well. OnDestroy has to withdraw it, or the pointer would dangle.
    QM_Extensions::SetAdsSettings(&adsSettings, &engine());

    // The networks sit next to the manager; a scene that gives none gets one of each.
    admob = GetComponent<AdNetworkAdmob>();
    applovin = GetComponent<AdNetworkAppLovin>();
    if (!admob) admob = gameObject().AddComponent<AdNetworkAdmob>();
    if (!applovin) applovin = gameObject().AddComponent<AdNetworkAppLovin>();
    if (!GameAnalyticsManager::Instance()) gameObject().AddComponent<GameAnalyticsManager>();

    // The tracker may not be found yet. Start tries again through EventsTracker::Instance and then
    // passes it the same settings.
    eventsTracker = engine().FindObjectOfType<EventsTracking::EventsTracker>(true);
    if (eventsTracker) {
        eventsTracker->SetSettings(adsSettings.eventsSdkType, adsSettings.showLogsOnEditor,
                                   adsSettings.showLogsOnDevice, adsSettings.showLogsOnAndroidToast);
        eventsTracker->SetPrefs(adsSettings.userCashPref, adsSettings.soundSettingsPref, adsSettings.musicSettingPref,
                                adsSettings.hapticSettingPref, adsSettings.userLevPref);
    }

    // Sets the interstitial timer through the reset method because that one respects the stored
    // flag, while the other three gaps start as not over whatever happened before.
    ResetInterstitialAdTimer();
    appOpenGapTimer = static_cast<float>(adsSettings.appOpenGap);
    bannerGapTimer = static_cast<float>(adsSettings.bannerGap);
    MrecGapTimer = static_cast<float>(adsSettings.mrecGap);
    appOpenGapOver = bannerGapOver = mrecGapOver = false;

    CanCheckAdButtonAdAvailability = true;
    _canShowNextAppOpen = QM_Extensions::ShowAppOpenAfterwards(engine());
    ShowingAppOpen = false;
    _showAppOpenOnLoad = adsSettings.showAppOpenOnLoad;
    BlockInterstitials = adsSettings.blockInterstitials;
    BlockBanner = adsSettings.blockBanner;
    ApplovinMRECPos = adsSettings.applovinMrecPos;
    AdmobMRECPos = adsSettings.admobMrecPos;
    BannerIsVisible = MrecIsVisible = false;
}

void AdsManager::OnEnable() {
    // A nonzero remoteListener_ means already subscribed. The check keeps repeated enabling from
    // adding a second listener, which would run ChangeAdTime twice for each fetch. OnDisable sets
    // it back to 0 so that the next enable can subscribe again.
    if (!live_ || remoteListener_) return;
    remoteListener_ = RemoteConfigManager::onRemoteFetchComplete.Add([this] { ChangeAdTime(); });
}

void AdsManager::OnDisable() {
    if (remoteListener_) RemoteConfigManager::onRemoteFetchComplete.Remove(remoteListener_);
    remoteListener_ = 0;
}

void AdsManager::Start() {
    if (!live_) return;
    if (!eventsTracker) {
        eventsTracker = EventsTracking::EventsTracker::Instance;
        if (eventsTracker) {
            eventsTracker->SetSettings(adsSettings.eventsSdkType, adsSettings.showLogsOnEditor,
                                       adsSettings.showLogsOnDevice, adsSettings.showLogsOnAndroidToast);
            eventsTracker->SetPrefs(adsSettings.userCashPref, adsSettings.soundSettingsPref,
                                    adsSettings.musicSettingPref, adsSettings.hapticSettingPref,
                                    adsSettings.userLevPref);
        }
    }
    if (auto* device = engine().Get<engine::DeviceServices>()) device->keepScreenAwake = true;
    StartCoroutine(Startup());
}

// Runs the start-up steps strictly in order: local defaults, connection, Firebase, AdMob, and
// AppLovin a second later. The waits use real time, so a game paused through its time scale does
// not hold them up.
engine::Task AdsManager::Startup() {
    // Usable local values first, whatever the network and Firebase do afterwards.
    RemoteConfigManager::InitRemoteDefaultValues(adsSettings, _showAppOpenOnLoad);
    remoteDefaultsSeeded_ = true;
    // Without a connection this loop looks again every 2 seconds with no limit, so no SDK is
    // started until the device is online. The defaults are seeded above it and therefore exist
    // even offline.
    while (!QM_Extensions::InternetAvailable(engine())) {
        QM_Extensions::LogDebug("No Internet Re-Running Initialization");
        co_await engine::WaitForSecondsRealtime(2);
    }
    if (FirebaseNeeded(adsSettings)) {
        FirebaseManager::InitFirebase(engine());
        co_await engine::WaitForSecondsRealtime(0.1);
    }
    if (admob) admob->ShowConsentAndInitialize();
    co_await engine::WaitForSecondsRealtime(1);
    DecideAppLovin();
    QM_Extensions::LogDebug("All SDKs Initialized");
    startupDone_ = true;
}

// Above 2.0 AppLovin starts unconditionally, from 1.0 to 2.0 only with showMediationOn2Gb, and
// below 1.0 not at all. For example, 1.5 with the setting off falls through to the override, which
// turns the priorities to AdMob so that requests are not sent first to a network that was never
// started.
void AdsManager::DecideAppLovin() {
    const float ram = QM_Extensions::RamSize(engine());
    if (ram > 2.0f || (ram >= 1.0f && ram <= 2.0f && adsSettings.showMediationOn2Gb)) {
        if (applovin) applovin->Initialize();
        return;
    }
    QM_Extensions::LogDebug("Not Enough Memory to Initialize Applovin, switching all priorities to Admob");
    adsSettings.OverrideAllPrioritiesTo(AdSdkType::Admob);
}

void AdsManager::OnDestroy() {
    if (!live_) return;
    live_ = false;
    OnDisable();
    if (Instance == this) Instance = nullptr;
    // Withdraws the settings only if they are still this manager's, so settings published by
    // someone else in the meantime stay in place.
    if (QM_Extensions::adsSettings() == &adsSettings) QM_Extensions::SetAdsSettings(nullptr, nullptr);
}

// Waits in game time, unlike the real-time waits of Startup, and then calls the given method on
// this manager. The method must take no arguments, which is why PlayAutoInterstitial and similar
// small methods serve as targets.
engine::Task AdsManager::CallAfter(double gameSeconds, void (AdsManager::*op)()) {
    co_await engine::WaitForSeconds(gameSeconds);
    (this->*op)();
}

// ---- gap timers ----

void AdsManager::Update() {
    // Each timer is counted only while its gap is not over. With 0.01 s left and a frame of 0.016
    // s the timer becomes -0.006, which lies in the window and ends the gap. With 0.5 s left and a
    // frame of 2 s it becomes -1.5 and misses the window.
    if (!live_) return;
    const float dt = static_cast<float>(engine().time().deltaTime);
    if (!interstitialGapOver) {
        interstitialGapTimer -= dt;
        if (InWindow(interstitialGapTimer)) {
            interstitialGapOver = true;
            MonetizationKeys::Set(engine(), MonetizationKeys::InterGapOver, 1);
            if (adsSettings.autoplayInterstitial) {
                interstitialGapTimer = -2;
                if (BlockInterstitials) ResetInterstitialAdTimer();
                else if (AnyInterstitial(true)) AutoPlayInterstitial();
                else ResetInterstitialAdTimer();
            }
        }
    }
    if (!appOpenGapOver) {
        appOpenGapTimer -= dt;
        if (InWindow(appOpenGapTimer)) {
            appOpenGapOver = true;
            // Parks the timer below the window. OnApplicationPause tests this timer and not the
            // flag, so the parked value must stay at or below 0 to let an app-open ad through.
            appOpenGapTimer = -2;
        }
    }
    if (!bannerGapOver) {
        bannerGapTimer -= dt;
        if (InWindow(bannerGapTimer)) {
            bannerGapOver = true;
            bannerGapTimer = -2;
            // The banner is the one format shown directly when its gap ends, without a setting.
            // ShowBanner still applies the block flag and the rule that a visible MREC comes
            // first.
            ShowBanner(AdCallLocation::Banner);
        }
    }
    if (!mrecGapOver) {
        MrecGapTimer -= dt;
        if (InWindow(MrecGapTimer)) {
            mrecGapOver = true;
            MrecGapTimer = -2;
        }
    }
}

// Rewinds the countdown to the full gap. The timer runs only while interstitialGapOver is false,
// so clearing the flag is what starts the count again.
void AdsManager::ResetInterstitialAdTimer() {
    interstitialGapTimer = static_cast<float>(adsSettings.interstitialGap);
    if (!StoredInterGapOver()) interstitialGapOver = false;
}

void AdsManager::ResetAppOpenAdTimer() {
    appOpenGapTimer = static_cast<float>(adsSettings.appOpenGap);
    appOpenGapOver = false;
}

void AdsManager::ResetBannerAdTimer() {
    bannerGapTimer = static_cast<float>(adsSettings.bannerGap);
    bannerGapOver = false;
}

void AdsManager::ResetMRECAdTimer() {
    MrecGapTimer = static_cast<float>(adsSettings.mrecGap);
    mrecGapOver = false;
}

// Stores the new gap and restarts the count at its full length, dropping the time already waited;
// the three setters below work alike. A gap of 0 is over on the next counted frame. Negative
// values do not mean "at once": from -1 down the timer starts outside the window.
void AdsManager::SetInterstitialGapTime(int seconds) {
    adsSettings.interstitialGap = seconds;
    ResetInterstitialAdTimer();
}
void AdsManager::SetAppOpenGapTime(int seconds) {
    adsSettings.appOpenGap = seconds;
    ResetAppOpenAdTimer();
}
void AdsManager::SetBannerGapTime(int seconds) {
    adsSettings.bannerGap = seconds;
    ResetBannerAdTimer();
}
void AdsManager::SetMRECGapTime(int seconds) {
    adsSettings.mrecGap = seconds;
    ResetMRECAdTimer();
}

// Runs after each completed remote fetch. A key that is absent keeps its present gap, but all four
// timers are restarted in either case.
void AdsManager::ChangeAdTime() {
    RemoteData* store = RemoteData::Instance;
    auto readGap = [&](const char* key, int& gap) {
        auto v = store ? store->GetValue<DoubleValue>(key) : nullptr;
        if (!v) return;
        // The range check must come before the conversion, since casting NaN or a number too large
        // for int is undefined behaviour. Accepted values lose their fraction, so 45.9 becomes 45,
        // and both 0 and 86400 are allowed.
        if (!std::isfinite(v->value) || v->value < 0 || v->value > kMaxGapSeconds) {
            engine::Log::Warning("Ads Manager: remote value \"" + std::string(key) + "\" = " + FormatNumber(v->value) +
                                 " unusable; the gap stays " + std::to_string(gap) + " s");
            return;
        }
        gap = static_cast<int>(std::trunc(v->value));
    };
    readGap("ShowInterstitialAdAfter", adsSettings.interstitialGap);
    readGap("ShowAppOpenAdAfter", adsSettings.appOpenGap);
    readGap("ShowBannerAdAfter", adsSettings.bannerGap);
    readGap("ShowMRECAdAfter", adsSettings.mrecGap);
    ResetInterstitialAdTimer();
    ResetAppOpenAdTimer();
    ResetBannerAdTimer();
    ResetMRECAdTimer();
    if (auto v = store ? store->GetValue<BooleanValue>("AppOpenPlace") : nullptr) _showAppOpenOnLoad = v->value;
}

// ---- availability ----

bool AdsManager::AnyInterstitial(bool doRequest) const {
    // AppLovin is asked only when AdMob has nothing ready. With doRequest set, a call that finds
    // neither network ready therefore starts a load on both, while a ready AdMob ad leaves
    // AppLovin untouched.
    return (admob && admob->HasInterstitial(doRequest)) || (applovin && applovin->HasInterstitial(doRequest));
}

bool AdsManager::InterstitialAdAvailable() const { return AnyInterstitial(false); }
bool AdsManager::InterstitialAdAvailableIfNotDoRequest() { return AnyInterstitial(true); }
bool AdsManager::RewardedAdAvailable() const {
    return (admob && admob->HasRewarded(false)) || (applovin && applovin->HasRewarded(false));
}
bool AdsManager::RewardedAdAvailableIfNotDoRequest() {
    return (admob && admob->HasRewarded(true)) || (applovin && applovin->HasRewarded(true));
}

// ---- interstitials ----

void AdsManager::PlayInterstitialAd(AdCallLocation adCallLocation) {
    // Recorded before the checks, so GetLastCallLocation names the latest request even if it was
    // refused.
    lastInterCallLocation = adCallLocation;
    TraceCall("PlayInterstitialAd", adCallLocation);
    if (BlockInterstitials) {
        QM_Extensions::LogDebug("Interstitial is blocked");
        return;
    }
    if (!AnyInterstitial(true)) {
        QM_Extensions::LogDebug("Interstitial is not a available");
        engine::Log::Info("Ads Manager: PlayInterstitialAd " + std::string(engine::EnumName(adCallLocation)) +
                          ": no interstitial available");
        return;
    }
    // Either sign that the gap has passed is enough: the flag of this session or the stored one.
    if (!interstitialGapOver && !StoredInterGapOver()) return;
    _canShowNextAppOpen = false;  // coming back from the full-screen ad must not bring an app-open ad
    AdNetworkBase* first = Preferred(adsSettings.interstitialAdPriority);
    AdNetworkBase* second = Other(adsSettings.interstitialAdPriority);
    // Asks without requesting, because AnyInterstitial(true) above has already started loads where
    // they were needed. The second network steps in when the preferred one is absent or has no ad.
    if (first && first->HasInterstitial(false)) first->ShowInterstitial();
    else if (second && second->HasInterstitial(false)) second->ShowInterstitial();
}

// Listeners are told first, and the optional delay gives them time before the ad appears. The
// delayed path also ends in a fresh request, so a block set during the wait still counts.
void AdsManager::AutoPlayInterstitial() {
    beforeAutoInterstitialPlay.Raise();
    if (playInterstitialAdAfterThisTime)
        StartCoroutine(CallAfter(invokeGapBeforeAutoInterstitialPlay, &AdsManager::PlayAutoInterstitial));
    else
        PlayInterstitialAd(AdCallLocation::Auto);
}

void AdsManager::InterstitialDismissed() {
    onInterstitialDismiss.Raise();
    // Sets the speed to 1 whatever it was before the ad. It comes after the listeners, so a time
    // scale they set is overwritten.
    engine().SetTimeScale(1);
    ResetInterstitialAdTimer();
}

// ---- rewarded ads ----

void AdsManager::PlayRewardedAd(AdCallLocation callLocation, std::function<void(bool)> userReward) {
    lastRewardedCallLocation = callLocation;
    TraceCall("PlayRewardedAd", callLocation);
    if (!QM_Extensions::InternetAvailable(engine())) {
        NoRewardedAd(callLocation);
        QM_Extensions::ShowAndroidToast(engine(), "No Internet Connection!", false);
        if (userReward) userReward(false);
        RewardCompleted = nullptr;
        return;
    }
    // A stored callback marks a rewarded ad in progress. A second request is dropped here without
    // calling its own userReward, so its caller gets no answer.
    if (RewardCompleted) {
        QM_Extensions::LogError("Already in a rewarded ad");
        return;
    }
    PauseAdButtonCheck(3);
    RewardCompleted = std::move(userReward);
    _canShowNextAppOpen = false;
    AdNetworkBase* first = Preferred(adsSettings.rewardedAdPriority);
    AdNetworkBase* second = Other(adsSettings.rewardedAdPriority);
    // Asks with a load request, so a preferred network with nothing ready begins loading for next
    // time while the other one is tried.
    if (first && first->HasRewarded(true)) {
        first->ShowRewardedAd();
    } else if (second && second->HasRewarded(true)) {
        second->ShowRewardedAd();
    } else {
        NoRewardedAd(callLocation);
        // The callback is moved out and the member cleared before the call. Otherwise a new
        // request made from inside the callback would be turned away as already in a rewarded ad.
        auto callback = std::move(RewardCompleted);
        RewardCompleted = nullptr;
        if (callback) callback(false);
        QM_Extensions::ShowAndroidToast(engine(), "Sorry, No Ad is available right now", false);
        return;
    }
    _mostFrequentRewardWatched = false;
    // Unscaled time, so the length measured on dismissal does not depend on the game's time scale.
    _rewardedAdStartTime = static_cast<float>(engine().time().unscaledTime);
}

// The library's own lines go to toasts only when debugging; this one is for the trace.
void AdsManager::NoRewardedAd(AdCallLocation location) {
    engine::Log::Info("Ads Manager: PlayRewardedAd " + std::string(engine::EnumName(location)) +
                      ": no rewarded ad available");
}

// Once the network has reported a completed ad, further dismissals are ignored until the next ad
// is shown. The flag keeps the network's own answer, not the one corrected by watching time. With
// a start at 100 s, an unreported close at 126 s still pays the reward, but one at exactly 125 s
// does not. The time scale is restored before the callback, so the game may set its own there.
void AdsManager::OnRewardedAdDismissed(bool isCompleted) {
    if (_mostFrequentRewardWatched) return;
    engine().SetTimeScale(1);
    _mostFrequentRewardWatched = isCompleted;
    // Watched this long, the reward is owed even when the network closed without reporting it.
    if (!isCompleted && engine().time().unscaledTime - _rewardedAdStartTime > 25.0) isCompleted = true;
    // Cleared before the call, so the game may ask for the next rewarded ad from its callback.
    auto callback = std::move(RewardCompleted);
    RewardCompleted = nullptr;
    if (callback) callback(isCompleted);
    ResetInterstitialAdTimer();
    onRewardedDismiss.Raise();
}

// ---- banners and MRECs ----

AdNetworkBase* AdsManager::BannerNetwork() const {
    // The condition groups as (AdMob chosen or collapsible banner on), so the collapsible setting
    // wins over a banner type of AppLovin. The result may be null, and callers check it.
    return adsSettings.bannerAdSdkType == AdSdkType::Admob || adsSettings.useAdmobCollapsableBanner ? admob : applovin;
}

AdNetworkBase* AdsManager::MrecNetwork() const { return Preferred(adsSettings.mrecAdSdkType); }

void AdsManager::ShowBanner(AdCallLocation location) {
    // An MREC and a banner are not shown together: while the MREC is up, a banner request hides
    // the banner instead and leaves lastBannerCallLocation unchanged.
    if (MrecIsVisible) {
        QM_Extensions::LogDebug("Mrec is visible Hiding Banner");
        HideBanner();
        return;
    }
    lastBannerCallLocation = location;
    if (BlockBanner) {
        QM_Extensions::LogDebug("Banner is blocked");
        return;
    }
    QM_Extensions::LogDebug("AdsManager: ShowBanner Called");
    AdNetworkBase* network = BannerNetwork();
    QM_Extensions::LogDebug(network == admob ? "AdsManager: Calling Admob Banner" : "AdsManager: Showing Applovin Banner");
    if (network) network->ShowBanner();
}

// Hiding and destroying go to the network that shows the banner: with the collapsible banner on
// that is AdMob whatever the banner type says (AppLovin then has no banner to hide).
void AdsManager::HideBanner() {
    if (adsSettings.useAdmobCollapsableBanner) {
        if (admob) admob->DestroyCollapibleBanner();
    } else if (AdNetworkBase* network = BannerNetwork()) {
        network->HideBanner();
    }
}

void AdsManager::DestroyBanner() {
    if (adsSettings.useAdmobCollapsableBanner) {
        if (admob) admob->DestroyCollapibleBanner();
    } else if (AdNetworkBase* network = BannerNetwork()) {
        network->DestroyBanner();
    }
}

// The flag goes up before the banner is hidden and stays up, so the banner gap ending later in
// Update does not bring it back.
void AdsManager::HideAndBlockBanner() {
    BlockBanner = true;
    HideBanner();
}

void AdsManager::CheckShowBannerOnLoad() {
    if (adsSettings.showBannerOnLoad) ShowBanner(AdCallLocation::Banner);
}

void AdsManager::ShowMrec(AdCallLocation adCallLocation) {
    lastMrecCallLocation = adCallLocation;
    TraceCall("ShowMrec", adCallLocation);
    // The location is already stored and traced here, so a request during the gap is visible in
    // both although nothing is shown.
    if (!mrecGapOver) return;
    if (AdNetworkBase* network = MrecNetwork()) network->ShowMrec();
}

void AdsManager::HideMrec() {
    TraceCall("HideMrec", AdCallLocation::None);
    // Read before the network call, which may change the flag. The MREC also has to go first,
    // because ShowBanner hides the banner for as long as MrecIsVisible is set.
    const bool bannerWasVisible = BannerIsVisible;
    if (AdNetworkBase* network = MrecNetwork()) network->HideMrec();
    if (bannerWasVisible || adsSettings.showBannerOnLoad) ShowBanner(AdCallLocation::Banner);
}

void AdsManager::DestroyMrec() {
    if (AdNetworkBase* network = MrecNetwork()) network->DestroyMrec();
}

// Applies only when AdMob serves the MREC. An unchanged position returns early, which spares a
// loaded ad from being destroyed for nothing.
void AdsManager::RepositionMrec(AdmobAdPosition newPos) {
    if (adsSettings.mrecAdSdkType != AdSdkType::Admob || newPos == AdmobMRECPos) return;
    AdmobMRECPos = newPos;
    DestroyMrec();  // the next show creates it at the new position
}

void AdsManager::HideAllBanners(bool applyPreviousStatus, bool callFromAppOpen) {
    const bool banner = BannerIsVisible, mrec = MrecIsVisible;
    HideBanner();
    if (AdNetworkBase* network = MrecNetwork()) network->HideMrec();
    // Puts back the flags the hide calls may have cleared. They then say what was on screen
    // before, and AppOpenDismissed uses them to decide what to show again.
    if (applyPreviousStatus) {
        BannerIsVisible = banner;
        MrecIsVisible = mrec;
    }
    if (callFromAppOpen) ShowingAppOpen = true;
}

// ---- app-open ads ----

void AdsManager::ShowAppOpen(AdCallLocation location) {
    lastAppOpenCallLocation = location;
    TraceCall("ShowAppOpen", location);
    // The block lasts for a single request: this call is swallowed and rearms the flag, so the
    // next one goes through. Full-screen ads clear the flag because closing them looks like a
    // return to the app.
    if (!_canShowNextAppOpen) {
        _canShowNextAppOpen = true;
        return;
    }
    QM_Extensions::LogDebug("AdsManager: ShowApp open Called");
    if (adsSettings.appOpenSdkType == AdSdkType::Admob) {
        QM_Extensions::LogDebug("AdsManager: Calling admob ShowAppOpen");
        if (admob) admob->ShowAppOpen();
    } else {
        QM_Extensions::LogDebug("AdsManager: Calling applovin ShowAppOpen");
        if (applovin) applovin->ShowAppOpen();
    }
}

void AdsManager::CheckFirstTimeAppOpen() {
    if (!_showAppOpenOnLoad) return;
    // Cleared before showing, so the loading-screen ad is requested once even if both networks
    // call this when they become ready.
    _showAppOpenOnLoad = false;
    ShowAppOpen(AdCallLocation::LoadingScreen);
}

void AdsManager::OnApplicationPause(bool paused) {
    if (!live_) return;
    // Ignores pauses in the first 3 seconds of game time and those that occur while an app-open ad
    // is up or was closed moments ago.
    if (engine().time().time <= 3.0 || ShowingAppOpen) return;
    QM_Extensions::LogDebug(std::string("Application Paused: ") + (paused ? "true" : "false"));
    if (!paused && appOpenGapTimer <= 0) ShowAppOpen(AdCallLocation::AppUnpause);
}

void AdsManager::AppOpenDismissed() {
    QM_Extensions::LogDebug("Ads Manager: App open Dismissed");
    if (BannerIsVisible) ShowBanner(AdCallLocation::Banner);
    if (MrecIsVisible) ShowMrec(lastMrecCallLocation);
    // Cancels a release still pending from an earlier dismissal, so its 5 seconds cannot end the
    // newer wait too early. Until the release runs, ShowingAppOpen keeps the app's return from
    // asking for another app-open ad.
    if (releaseSequence_) StopCoroutine(releaseSequence_);
    releaseSequence_ = StartCoroutine(CallAfter(5, &AdsManager::ReleaseAppOpenAgain));
}

void AdsManager::ReleaseAppOpenAgain() {
    releaseSequence_ = 0;
    ShowingAppOpen = false;
    onAppOpenDismiss.Raise();
    engine().SetTimeScale(1);
    // The gap starts counting from the release and not from the dismissal, so the wait of 5 game
    // seconds is added to it.
    ResetAppOpenAdTimer();
}

void AdsManager::BlockNextAppOpen() { _canShowNextAppOpen = false; }

// ---- misc ----

AdCallLocation AdsManager::GetLastCallLocation(AdType type) const {
    switch (type) {
        case AdType::Banner: return lastBannerCallLocation;
        case AdType::Mrec: return lastMrecCallLocation;
        case AdType::Interstitial: return lastInterCallLocation;
        case AdType::Rewarded: return lastRewardedCallLocation;
        case AdType::AppOpen: return lastAppOpenCallLocation;
        case AdType::NativeAd: return lastNativeAdCallLocation;
    }
    // Reached only by a number cast to AdType that matches no enumerator. Having no default case
    // lets compilers warn when a new ad type is not handled above.
    engine::Log::Error("Ads Manager: GetLastCallLocation: no such ad type " + std::to_string(static_cast<int>(type)));
    return AdCallLocation::None;
}

void AdsManager::EnableAdButtonAdAvailabilityCheck() { CanCheckAdButtonAdAvailability = true; }

// Stops the availability check of the ad buttons for a while. PlayRewardedAd uses it with 3
// seconds, and the check resumes by itself through CallAfter, in game time.
void AdsManager::PauseAdButtonCheck(float pauseTime) {
    CanCheckAdButtonAdAvailability = false;
    StartCoroutine(CallAfter(pauseTime, &AdsManager::EnableAdButtonAdAvailabilityCheck));
}

void Describe(engine::TypeBuilder<AdsManager>& b) {
    b.Field("adsSettingsPath", &AdsManager::adsSettingsPath);
    b.Field("invokeGapBeforeAutoInterstitialPlay", &AdsManager::invokeGapBeforeAutoInterstitialPlay);
    b.Field("playInterstitialAdAfterThisTime", &AdsManager::playInterstitialAdAfterThisTime);
    b.Field("mrecGapOver", &AdsManager::mrecGapOver);
    b.Op("PlayInterstitialAd", &AdsManager::PlayInterstitialAd);
    b.Op("ShowMrec", &AdsManager::ShowMrec);
    b.Op("HideMrec", &AdsManager::HideMrec);
    b.Op("ShowBanner", &AdsManager::ShowBanner);
    b.Op("HideBanner", &AdsManager::HideBanner);
    b.Op("HideAndBlockBanner", &AdsManager::HideAndBlockBanner);
    b.Op("DestroyBanner", &AdsManager::DestroyBanner);
    b.Op("DestroyMrec", &AdsManager::DestroyMrec);
    b.Op("ShowAppOpen", &AdsManager::ShowAppOpen);
    b.Op("BlockNextAppOpen", &AdsManager::BlockNextAppOpen);
    b.Op("EnableAdButtonAdAvailabilityCheck", &AdsManager::EnableAdButtonAdAvailabilityCheck);
    b.Op("ReleaseAppOpenAgain", &AdsManager::ReleaseAppOpenAgain);
}

// Gives the engine the names of the component types. AdTesting is declared in the global
// namespace, unlike the manager and its networks, and is found here by ordinary outward name
// lookup.
void RegisterAdsManagerTypes() {
    engine::RegisterComponent<AdsManager>("AdsManager");
    engine::RegisterComponent<AdNetworkAdmob>("AdNetworkAdmob");
    engine::RegisterComponent<AdNetworkAppLovin>("AdNetworkAppLovin");
    engine::RegisterComponent<AdTesting>("AdTesting");
    engine::RegisterComponent<SplashScreenManager>("SplashScreenManager");
    engine::RegisterComponent<MrecLoadingScreen>("MrecLoadingScreen");
    engine::RegisterComponent<RewardedAdButton>("RewardedAdButton");
}

}  // namespace QuillmoorMonetization::AdsManagement
