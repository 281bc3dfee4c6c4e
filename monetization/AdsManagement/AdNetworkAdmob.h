#pragma once
// The AdMob network over the local simulation of its SDK (services::AdServices): runs the
// consent flow before the SDK starts, forwards the consent to Firebase and Adjust, loads and
// shows banners (plain or collapsible), MRECs, interstitials, rewarded and app-open ads, walks
// each format's unit list when loads fail, reports every impression status to the events
// tracker and every paid impression to the revenue manager. The SDK calls back on its own
// thread; every callback only queues its handler, and the network runs the queue on the main
// thread in its LateUpdate, so the handlers below never run beside game code. Callbacks that
// arrive after the network was destroyed are dropped. Each ad object carries a generation:
// answers for an object that was replaced (its handlers detached) are dropped too.
//
// Stored key: "ConsentAcquired" (int, 1 once consent was obtained or not required).
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Coroutine.h"
#include "monetization/AdsManagement/AdNetworkBase.h"
#include "monetization/AdsManagement/NetworkSupport.h"
#include "monetization/AdsSetting.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace services {
class AdSdk;
}

namespace QuillmoorMonetization::AdsManagement {

class AdsManager;

class AdNetworkAdmob : public AdNetworkBase {
public:
    /// A banner-type view (plain banner, collapsible banner, MREC) as the SDK holds it.
    struct View {
        bool exists = false;
        bool loaded = false;
    };

    View _bannerView, _collapsableBannerView, _mrecView;
    bool _interstitialAd = false, _rewardedAd = false, _appOpenAd = false;
    int _bannerIndex = 0, _mrecIndex = 0, _interIndex = 0, _rewardIndex = 0, _appOpenIndex = 0;
    bool _mrecStatus = false;
    bool _mrecWasActive = false;
    bool _loadingAppOpen = false;
    bool _bannerStatus = false;
    bool _bannerWasActive = false;
    bool _mIsShowingAppOpenAd = false;
    AdmobImpressionData _bannerImp, _mrecImp, _interImp, _rewardedImp, _appOpenImp;
    int maxAppOpenLoadingTries = 10;
    int currentAppOpenLoadingTry = 0;

    void ShowConsentAndInitialize() override;
    void Initialize() override;
    bool HasInterstitial(bool doRequest) override;
    bool HasRewarded(bool doRequest) override;
    void ShowBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    void DestroyCollapibleBanner() override;
    void ShowMrec() override;
    void HideMrec() override;
    void DestroyMrec() override;
    void ShowInterstitial() override;
    void ShowRewardedAd() override;
    void ShowAppOpen() override;
    /// Creates (without loading) a medium-rectangle view for the current MREC unit.
    void CreateMrecView();

    /// MREC size in the SDK's units for a screen of `dpi` dots per inch: 300 x 250 scaled by
    /// 480 / dpi, each truncated.
    static std::pair<int, int> MrecSize(float dpi);
    /// '1' when the IAB TCF purpose text consents to purposes 1, 2, 3, 4, 7, 9 and 10; else '0'
    /// (also for an absent, empty or short text).
    static char PersonalizationConsent(const std::string& purposeConsents);
    /// The hashed test-device identifier sent with consent requests of test builds.
    static const char* TestDeviceHash();

    void Awake() override;
    /// Runs the SDK callbacks handed over since the last frame.
    void LateUpdate() override;
    void OnDestroy() override;

    /// A handler for an SDK callback that may come on any thread (see MainThreadHandoff).
    template <class Fn>
    auto OnMain(Fn fn) const {
        return handoff_.Wrap(std::move(fn));
    }

private:
    services::AdSdk* Sdk() const;
    AdsManager* Manager() const;
    const AdsSetting* Settings() const;
    const std::vector<std::string>* UnitList(AdType type) const;
    /// The unit a load of `type` uses at `index`: the test unit with `testAds`, else the list's.
    std::string Unit(AdType type, int index) const;
    /// Whether a unit follows `index` in the format's list.
    bool HasUnit(AdType type, int index) const;
    void Track(AdsImpressionStatusType status, AdType type, const char* label = "Simple_Admob");
    void Paid(const AdmobImpressionData& imp, double revenueUsd);
    void OnInitialized();
    void ConsentUpdated(const std::string& error);
    void ConsentFormDismissed(const std::string& error);
    engine::Task ForwardConsent();

    void RequestBanner();
    void RequestCollapsableBanner();
    void RequestMrec();
    void RequestFullScreen(AdType type);
    void FullScreenLoadFailed(AdType type);
    void RequestAppOpen();
    void LoadNextAppOpen();
    void DestroyAppOpen();
    void Present(AdType type);
    bool Has(AdType type, bool doRequest);
    bool& Held(AdType type);
    int& IndexOf(AdType type);
    AdmobImpressionData& ImpOf(AdType type);

    detail::MainThreadHandoff handoff_;
    bool initializing_ = false;
    /// Generation of each format's current ad object (by AdType; the collapsible banner last).
    std::array<unsigned, 7> generation_{};
};

void Describe(engine::TypeBuilder<AdNetworkAdmob>& b);

}  // namespace QuillmoorMonetization::AdsManagement
