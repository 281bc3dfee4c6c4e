#pragma once
// An ad network over the local simulation of its SDK (services::AdServices): AdMob or AppLovin by
// `sdkType`. It keeps one ad of each full-screen format loading or loaded, creates the banner and
// MREC views on demand, reports every impression status to the events tracker and every paid
// impression to the revenue manager, and calls the ads manager back as the contract says. AdMob
// runs the consent step before it starts. Without the SDK service (engines built without it) the
// network never becomes ready and answers "no ad" to everything.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Coroutine.h"

#include "monetization/AdsManagement/AdNetworkBase.h"
#include "monetization/AdsSetting.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace services {
class AdSdk;
enum class AdFormat;
}  // namespace services

namespace QuillmoorMonetization::AdsManagement {

class AdsManager;

class SimulatedAdNetwork : public AdNetworkBase {
public:
    AdSdkType sdkType = AdSdkType::Admob;
    /// Consecutive failed app-open loads that are retried.
    int maxAppOpenLoadingTries = 10;

    void Initialize() override;
    bool HasInterstitial(bool doRequest) override;
    bool HasRewarded(bool doRequest) override;
    void ShowConsentAndInitialize() override;
    void ShowBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    void ShowMrec() override;
    void HideMrec() override;
    void DestroyMrec() override;
    void ShowInterstitial() override;
    void ShowRewardedAd() override;
    void ShowAppOpen() override;

    /// The AdMob MREC's size in the SDK's units for a screen of `dpi` dots per inch: 300 x 250
    /// scaled by 480 / dpi, each truncated.
    static std::pair<int, int> MrecSizeForDpi(float dpi);
    /// AppLovin's custom MREC corner (density-independent units) from the screen fractions `px`,
    /// `py`, the density `d`, the screen `width` x `height` in pixels and the safe area's height.
    static std::pair<float, float> CustomMrecPosition(float px, float py, float d, float width, float height,
                                                      float safeHeight);
    /// '1' when the IAB TCF purpose text consents to purposes 1, 2, 3, 4, 7, 9 and 10; else '0'
    /// (also for an absent, empty or short text).
    static char PersonalizationConsent(const std::string& purposeConsents);

    bool bannerShown() const { return bannerShown_; }
    bool mrecShown() const { return mrecShown_; }
    bool loaded(AdType type) const { return loaded_[Index(type)]; }

    void Awake() override;
    void OnDestroy() override;

private:
    static std::size_t Index(AdType type) { return static_cast<std::size_t>(type); }
    bool IsAdmob() const { return sdkType == AdSdkType::Admob; }
    const char* Prefix() const { return IsAdmob() ? "Admob" : "Applovin"; }
    std::string Label() const;
    services::AdSdk* Sdk() const;
    AdsManager* Manager() const;
    const AdsSetting* Settings() const;
    std::string UnitFor(AdType type) const;
    bool ServesBanner() const;
    void Load(AdType type);
    void OnLoaded(AdType type);
    void OnLoadFailed(AdType type);
    void Track(AdsImpressionStatusType status, AdType type);
    void Paid(AdType type, const std::string& unit, double revenueUsd);
    void Present(AdType type);
    void OnInitialized();
    engine::Task ForwardConsent();

    std::shared_ptr<int> alive_;
    bool initializing_ = false;
    std::array<bool, 6> loaded_{};
    std::array<bool, 6> loading_{};
    bool bannerShown_ = false;
    bool mrecShown_ = false;
    bool mrecShowPending_ = false;
    bool showingFullScreen_ = false;
    int currentAppOpenLoadingTry = 0;
};

}  // namespace QuillmoorMonetization::AdsManagement
