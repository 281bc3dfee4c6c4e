/*
 * Each button handler here looks up the current ads manager at the moment it is pressed and passes
 * the request on, so a press does nothing when no manager is alive. The requests take the same
 * path as the game's own, including the manager's blocks and gaps. Two handlers instead change the
 * manager's settings, which redirects later requests. Describe publishes the handlers to the
 * engine by name.
 */
#include "monetization/AdsManagement/AdTesting.h"

#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/GameLog.h"
#include "monetization/QM_Extensions.h"

using QuillmoorMonetization::QM_Extensions;
using QuillmoorMonetization::AdsManagement::AdsManager;
using QuillmoorMonetization::AdsManagement::AdSdkType;
using QuillmoorMonetization::EventsTracking::AdCallLocation;

namespace {
AdsManager* Ads() { return AdsManager::Instance; }
}  // namespace

void AdTesting::ShowBanner() {
    if (auto* a = Ads()) a->ShowBanner(AdCallLocation::Banner);
}
void AdTesting::Hide() {
    if (auto* a = Ads()) a->HideBanner();
}
void AdTesting::DestroyBanner() {
    if (auto* a = Ads()) a->DestroyBanner();
}
// A press can show nothing: the manager still refuses while interstitials are blocked or the gap
// is running.
void AdTesting::ShowInterstitial() {
    if (auto* a = Ads()) a->PlayInterstitialAd(AdCallLocation::None);
}
void AdTesting::ShowRewarded() {
    // The callback captures the engine's address and not this component, so the toast does not
    // depend on the panel outliving the ad.
    if (auto* a = Ads())
        a->PlayRewardedAd(AdCallLocation::None, [e = &engine()](bool completed) {
            QM_Extensions::ShowAndroidToast(*e, completed ? "Rewarded Ad Completed" : "Rewarded Ad NOT Completed", false);
        });
}
void AdTesting::ShowMrec() {
    if (auto* a = Ads()) a->ShowMrec(AdCallLocation::None);
}
void AdTesting::HideMrec() {
    if (auto* a = Ads()) a->HideMrec();
}
void AdTesting::DestroyMrec() {
    if (auto* a = Ads()) a->DestroyMrec();
}
void AdTesting::ShowAppOpen() {
    if (auto* a = Ads()) a->ShowAppOpen(AdCallLocation::None);
}
void AdTesting::SwitchToAdmob() {
    Debugger::GameLog::Log("Switching to Admob");
    if (auto* a = Ads()) a->adsSettings.OverrideAllPrioritiesTo(AdSdkType::Admob);
}
void AdTesting::SwitchToApplovin() {
    Debugger::GameLog::Log("Switching to Applovin");
    if (auto* a = Ads()) a->adsSettings.OverrideAllPrioritiesTo(AdSdkType::Applovin);
}

// The strings are the names the operations are bound by, so a rename must also reach whatever
// refers to them.
void Describe(engine::TypeBuilder<AdTesting>& b) {
    b.Op("ShowBanner", &AdTesting::ShowBanner);
    b.Op("Hide", &AdTesting::Hide);
    b.Op("DestroyBanner", &AdTesting::DestroyBanner);
    b.Op("ShowInterstitial", &AdTesting::ShowInterstitial);
    b.Op("ShowRewarded", &AdTesting::ShowRewarded);
    b.Op("ShowMrec", &AdTesting::ShowMrec);
    b.Op("HideMrec", &AdTesting::HideMrec);
    b.Op("DestroyMrec", &AdTesting::DestroyMrec);
    b.Op("ShowAppOpen", &AdTesting::ShowAppOpen);
    b.Op("SwitchToAdmob", &AdTesting::SwitchToAdmob);
    b.Op("SwitchToApplovin", &AdTesting::SwitchToApplovin);
}
