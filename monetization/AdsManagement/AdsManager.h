#pragma once
// The ads manager as the game calls it, and the owner of the library's start-up: it loads the
// ads settings, seeds the remote configuration with its defaults and starts Firebase (which in
// turn starts the remote fetch). This build has no ad network behind it: a rewarded request
// answers false, interstitials and MRECs show nothing, and every request is logged so the
// placements show in the trace.
#include <functional>
#include <string>

#include "engine/core/Coroutine.h"
#include "engine/core/Engine.h"
#include "monetization/AdsSetting.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::AdCallLocation;

class AdsManager : public engine::Component {
public:
    /// The live manager (the first one created, kept across scene loads); null when none.
    static AdsManager* Instance;

    /// Content path of the settings asset (scene data).
    std::string adsSettingsPath = "settings/AdsSetting.json";
    /// The settings record; the constructor defaults when the asset is missing or broken.
    AdsSetting adsSettings;

    /// True once the MREC pacing gap has elapsed.
    bool mrecGapOver = false;
    /// Show an app-open ad as soon as the first one loads (consumed once).
    bool _showAppOpenOnLoad = false;
    /// The start-up sequence has seeded the remote defaults / finished.
    bool remoteDefaultsSeeded() const { return remoteDefaultsSeeded_; }
    bool startupDone() const { return startupDone_; }

    void PlayInterstitialAd(AdCallLocation adCallLocation);
    /// `userReward` is called with true only when the ad was watched to its reward.
    void PlayRewardedAd(AdCallLocation callLocation, std::function<void(bool)> userReward);
    void ShowMrec(AdCallLocation adCallLocation);
    void HideMrec();

    /// Firebase is needed when analytics goes to Google Analytics or ad revenue to Firebase.
    static bool FirebaseNeeded(const AdsSetting& settings);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Task Startup();
    bool remoteDefaultsSeeded_ = false;
    bool startupDone_ = false;
};

void RegisterAdsManagerTypes();

}  // namespace QuillmoorMonetization::AdsManagement
