#pragma once
// The single entry point through which the game shows advertisements. It picks the network for
// each request (AdMob or AppLovin, from the settings), paces interstitials, app-open ads, banners
// and MRECs with gap timers, shows an app-open ad when the application comes back from the
// background, runs the library's start-up (remote defaults, Firebase, consent and both networks,
// the low-memory decision) and hands rewarded results back to the game. Lives in the first scene
// and survives every scene load.
//
// Each game request is traced as `ad_call` (`name` = the operation, `location`); an interstitial
// or rewarded request that finds no ad also writes an info line saying so.
//
// Stored key: "InterGapOver" (int 1 once the interstitial gap has elapsed on the installation;
// from then on interstitials are not held back by the gap).
//
// Timers count the game's scaled frame time; the start-up waits are in real time; the delayed
// calls (auto interstitial, button re-enable, app-open release) wait game time and stop while
// the time scale is 0. Main thread only.
#include <functional>
#include <string>

#include "engine/core/Coroutine.h"
#include "engine/core/Engine.h"
#include "monetization/AdsManagement/AdNetworkBase.h"
#include "monetization/AdsSetting.h"
#include "monetization/Event.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace engine {
class Prefs;
}

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::AdCallLocation;
using OnAdnetworkInit = Event<>;

class AdsManager : public engine::Component {
public:
    // ---- static state ----
    /// The live manager (the first one created, kept across scene loads); null when none.
    static AdsManager* Instance;
    static bool BlockInterstitials;
    static bool BlockBanner;
    static bool BannerIsVisible;
    static bool MrecIsVisible;
    static bool CanCheckAdButtonAdAvailability;
    /// An app-open ad is showing or was dismissed less than 5 seconds ago.
    static bool ShowingAppOpen;
    static OnAdnetworkInit OnAdmobInitSuccess;
    static OnAdnetworkInit OnApplovinInitSuccess;

    // ---- instance fields ----
    /// The networks, found on this object (an AdNetworkAdmob and an AdNetworkAppLovin are added
    /// when the scene gives none).
    AdNetworkBase* admob = nullptr;
    AdNetworkBase* applovin = nullptr;
    /// Content path of the settings asset (scene data).
    std::string adsSettingsPath = "settings/AdsSetting.json";
    /// The settings record; the constructor defaults when the asset is missing or broken.
    AdsSetting adsSettings;
    EventsTracking::EventsTracker* eventsTracker = nullptr;
    float invokeGapBeforeAutoInterstitialPlay = 0;
    bool playInterstitialAdAfterThisTime = false;
    Event<> beforeAutoInterstitialPlay, onInterstitialDismiss, onRewardedDismiss, onAppOpenDismiss;
    AdCallLocation lastBannerCallLocation = AdCallLocation::None, lastInterCallLocation = AdCallLocation::None,
                   lastRewardedCallLocation = AdCallLocation::None, lastAppOpenCallLocation = AdCallLocation::None,
                   lastMrecCallLocation = AdCallLocation::None, lastNativeAdCallLocation = AdCallLocation::None;
    float interstitialGapTimer = 0, appOpenGapTimer = 0, bannerGapTimer = 0, MrecGapTimer = 0;
    bool interstitialGapOver = false, appOpenGapOver = false, bannerGapOver = false, mrecGapOver = false;
    ApplovinAdPosition ApplovinMRECPos = ApplovinAdPosition::BottomCenter;
    AdmobAdPosition AdmobMRECPos = AdmobAdPosition::BottomLeft;
    bool _showAppOpenOnLoad = false;
    float _rewardedAdStartTime = 0;
    bool _mostFrequentRewardWatched = false;
    bool _canShowNextAppOpen = false;
    /// The game's callback for the rewarded ad in progress; empty when none.
    std::function<void(bool)> RewardCompleted;

    // ---- operations the game calls ----
    void PlayInterstitialAd(AdCallLocation adCallLocation);
    /// `userReward` is called once: true when the ad was watched to its reward (or ran longer
    /// than 25 s), false when there was none or it was closed early.
    void PlayRewardedAd(AdCallLocation callLocation, std::function<void(bool)> userReward);
    void ShowMrec(AdCallLocation adCallLocation);
    void HideMrec();
    void ShowBanner(AdCallLocation location);
    void HideBanner();
    void HideAndBlockBanner();
    void DestroyBanner();
    void DestroyMrec();
    void RepositionMrec(AdmobAdPosition newPos);
    void HideAllBanners(bool applyPreviousStatus, bool callFromAppOpen);
    void ShowAppOpen(AdCallLocation location);
    AdCallLocation GetLastCallLocation(AdType type) const;
    void EnableAdButtonAdAvailabilityCheck();
    void PauseAdButtonCheck(float pauseTime);
    void BlockNextAppOpen();

    // ---- called by the networks ----
    void InterstitialDismissed();
    void OnRewardedAdDismissed(bool isCompleted);
    void AppOpenDismissed();
    void CheckFirstTimeAppOpen();
    void CheckShowBannerOnLoad();

    // ---- properties ----
    int InterstitialGapTime() const { return adsSettings.interstitialGap; }
    void SetInterstitialGapTime(int seconds);
    int AppOpenGapTime() const { return adsSettings.appOpenGap; }
    void SetAppOpenGapTime(int seconds);
    int BannerGapTime() const { return adsSettings.bannerGap; }
    void SetBannerGapTime(int seconds);
    int MRECGapTime() const { return adsSettings.mrecGap; }
    void SetMRECGapTime(int seconds);
    bool InterstitialAdAvailable() const;
    bool RewardedAdAvailable() const;
    bool InterstitialAdAvailableIfNotDoRequest();
    bool RewardedAdAvailableIfNotDoRequest();

    // ---- timers and remote update ----
    void ResetInterstitialAdTimer();
    void ResetAppOpenAdTimer();
    void ResetBannerAdTimer();
    void ResetMRECAdTimer();
    void ChangeAdTime();
    void ReleaseAppOpenAgain();

    /// Firebase is needed when analytics goes to Google Analytics or ad revenue to Firebase.
    static bool FirebaseNeeded(const AdsSetting& settings);
    /// The start-up sequence has seeded the remote defaults / finished.
    bool remoteDefaultsSeeded() const { return remoteDefaultsSeeded_; }
    bool startupDone() const { return startupDone_; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    engine::Task Startup();
    engine::Task CallAfter(double gameSeconds, void (AdsManager::*op)());
    void DecideAppLovin();
    void AutoPlayInterstitial();
    void PlayAutoInterstitial() { PlayInterstitialAd(AdCallLocation::Auto); }
    AdNetworkBase* BannerNetwork() const;
    AdNetworkBase* MrecNetwork() const;
    AdNetworkBase* Preferred(AdSdkType type) const { return type == AdSdkType::Admob ? admob : applovin; }
    AdNetworkBase* Other(AdSdkType type) const { return type == AdSdkType::Admob ? applovin : admob; }
    bool AnyInterstitial(bool doRequest) const;
    bool StoredInterGapOver() const;
    void TraceCall(const char* op, AdCallLocation location);
    void NoRewardedAd(AdCallLocation location);

    bool remoteDefaultsSeeded_ = false;
    bool startupDone_ = false;
    bool live_ = false;
    int remoteListener_ = 0;
    int releaseSequence_ = 0;
    int buttonSequence_ = 0;
};

void RegisterAdsManagerTypes();

}  // namespace QuillmoorMonetization::AdsManagement
