#pragma once
// The AppLovin network over the local simulation of its SDK (services::AdServices). Started by
// the ads manager only on devices with enough memory; once the SDK is ready it creates a banner
// and an MREC and loads an app-open, a rewarded and an interstitial ad, then answers
// availability questions and shows ads on request. Every SDK callback becomes an impression
// status for the events tracker or a revenue report. Its handlers expect the main thread, where
// this SDK calls them.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "monetization/AdsManagement/AdNetworkBase.h"
#include "monetization/AdsSetting.h"
#include "monetization/EventsTracking/EventsTracker.h"

namespace services {
class AdSdk;
}

namespace QuillmoorMonetization::AdsManagement {

class AdsManager;

class AdNetworkAppLovin : public AdNetworkBase {
public:
    std::string _interstitialID, _rewardedID, _bannerID, _appOpenID, _mrecID;
    bool _bannerStatus = false;
    bool _mrecStatus = false;
    std::string _lastBannerLoadedNetwork = "Undefined";
    std::string _lastMrecLoadedNetwork = "Undefined";

    void Initialize() override;
    bool HasInterstitial(bool doRequest) override;
    bool HasRewarded(bool doRequest) override;
    void ShowBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    void ShowMrec() override;
    void HideMrec() override;
    void DestroyMrec() override;
    void ShowInterstitial() override;
    void ShowRewardedAd() override;
    void ShowAppOpen() override;

    /// The custom MREC corner in density-independent units from the screen fractions `px`,
    /// `py`, the density `d`, the screen `width` x `height` in pixels and the safe area's height.
    static std::pair<float, float> CustomMrecPosition(float px, float py, float d, float width, float height,
                                                      float safeHeight);

    /// Whether the SDK holds a ready ad of a full-screen format / the views exist.
    bool ready(AdType type) const { return ready_[static_cast<std::size_t>(type)]; }
    bool bannerCreated() const { return bannerCreated_; }
    bool mrecCreated() const { return mrecCreated_; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    services::AdSdk* Sdk() const;
    AdsManager* Manager() const;
    const AdsSetting* Settings() const;
    void Track(AdsImpressionStatusType status, AdType type, const std::string& network);
    void Revenue(AdType type, const std::string& unit, double revenueUsd);
    void OnSdkInitialized();
    void CreateBanner();
    void CreateMrec();
    void Load(AdType type);
    const std::string& UnitOf(AdType type) const;
    bool Ready(AdType type, bool doRequest);
    void Present(AdType type);

    std::shared_ptr<int> alive_;
    bool listening_ = false;
    bool bannerCreated_ = false, mrecCreated_ = false;
    std::array<bool, 6> ready_{};
    std::array<bool, 6> loading_{};
};

void Describe(engine::TypeBuilder<AdNetworkAppLovin>& b);

}  // namespace QuillmoorMonetization::AdsManagement
