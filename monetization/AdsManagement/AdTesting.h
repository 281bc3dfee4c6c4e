#pragma once
// The test panel of test builds: each operation, bound to a button, forwards to the ads manager.
#include "engine/core/Engine.h"

class AdTesting : public engine::Component {
public:
    void ShowBanner();
    void Hide();
    void DestroyBanner();
    void ShowInterstitial();
    /// Toasts "Rewarded Ad Completed" or "Rewarded Ad NOT Completed" with the result.
    void ShowRewarded();
    void ShowMrec();
    void HideMrec();
    void DestroyMrec();
    void ShowAppOpen();
    void SwitchToAdmob();
    void SwitchToApplovin();
};
