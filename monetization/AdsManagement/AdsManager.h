#pragma once
// The ads manager as the game calls it. This build has no ad network behind it: a rewarded
// request answers false, interstitials and MRECs show nothing, and every request is logged so
// the placements show in the trace.
#include <functional>

#include "engine/core/Engine.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::AdCallLocation;

class AdsManager : public engine::Component {
public:
    /// The live manager (the first one created, kept across scene loads); null when none.
    static AdsManager* Instance;

    /// True once the MREC pacing gap has elapsed.
    bool mrecGapOver = false;

    void PlayInterstitialAd(AdCallLocation adCallLocation);
    /// `userReward` is called with true only when the ad was watched to its reward.
    void PlayRewardedAd(AdCallLocation callLocation, std::function<void(bool)> userReward);
    void ShowMrec(AdCallLocation adCallLocation);
    void HideMrec();

    void Awake() override;
    void OnDestroy() override;
};

void RegisterAdsManagerTypes();

}  // namespace QuillmoorMonetization::AdsManagement
