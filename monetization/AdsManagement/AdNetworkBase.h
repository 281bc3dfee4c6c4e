#pragma once
// What the ads manager knows of an ad network: its start, the availability questions and the
// show, hide and destroy operations it calls. A network reports back through the manager's
// InterstitialDismissed, OnRewardedAdDismissed, AppOpenDismissed, CheckFirstTimeAppOpen and
// CheckShowBannerOnLoad, and through the events tracker and the revenue manager.
#include "engine/core/Engine.h"

namespace QuillmoorMonetization::AdsManagement {

class AdNetworkBase : public engine::Component {
public:
    /// The network's SDK has reported that it is ready.
    bool isInitialized = false;

    /// Starts the SDK.
    virtual void Initialize() = 0;
    /// Whether an interstitial / rewarded ad is ready. `doRequest`: when none is, start a load
    /// (the answer is still false). Always false before the SDK is ready.
    virtual bool HasInterstitial(bool doRequest) = 0;
    virtual bool HasRewarded(bool doRequest) = 0;

    /// Runs the consent flow where the network has one, ending in Initialize.
    virtual void ShowConsentAndInitialize() { Initialize(); }

    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;
    /// The collapsible banner is destroyed, never hidden.
    virtual void DestroyCollapibleBanner() { DestroyBanner(); }
    virtual void ShowMrec() = 0;
    virtual void HideMrec() = 0;
    virtual void DestroyMrec() = 0;
    virtual void ShowInterstitial() = 0;
    virtual void ShowRewardedAd() = 0;
    /// Shows a loaded app-open ad; without one, loads and may pass the request to the other
    /// network (which does not pass it back).
    virtual void ShowAppOpen() = 0;
};

}  // namespace QuillmoorMonetization::AdsManagement
