#pragma once
// The ads settings record: ad-unit identifiers, placement and priority choices between the two
// networks, pacing gaps, consent and analytics switches, and the names of the stored keys that
// analytics reads. Shipped as the data asset `settings/AdsSetting.json` (by field name; absent
// fields keep the constructor defaults below). The loaded record is changed in memory only.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Reflection.h"
#include "monetization/AdTypes.h"

namespace engine {
class Engine;
}

namespace QuillmoorMonetization::AdsManagement {

enum class AdSdkType { Applovin = 0, Admob = 1 };
QM_ENUM_NAMES(AdSdkType, "Applovin", "Admob")

/// Receivers of ad-revenue reports (a bit set). AppMetrica is the union of the Adjust and
/// GameAnalytics bits, so a set that holds it holds them too.
enum class PaidEventsSDKs : std::uint32_t { None = 0, Firebase = 1, Adjust = 2, GameAnalytics = 4, AppMetrica = 6 };
inline std::span<const FlagName> FlagNamesOf(PaidEventsSDKs*) {
    static const FlagName names[] = {{"Firebase", 1}, {"Adjust", 2}, {"GameAnalytics", 4}, {"AppMetrica", 6}};
    return names;
}

/// Named positions of AdMob views.
enum class AdmobAdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
QM_ENUM_NAMES(AdmobAdPosition, "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", "BottomRight", "Center")

/// Named positions of AppLovin banners and ad views.
enum class ApplovinAdPosition {
    TopLeft, TopCenter, TopRight, Centered, CenterLeft, CenterRight, BottomLeft, BottomCenter, BottomRight
};
QM_ENUM_NAMES(ApplovinAdPosition, "TopLeft", "TopCenter", "TopRight", "Centered", "CenterLeft", "CenterRight",
              "BottomLeft", "BottomCenter", "BottomRight")

/// Debug geography of the consent request.
enum class DebugGeography { Disabled = 0, EEA = 1, NotEEA = 2 };
QM_ENUM_NAMES(DebugGeography, "Disabled", "EEA", "NotEEA")

class AdsSetting {
public:
    AdsSetting();

    std::vector<std::string> bannerIds, mrecIds, interstitialIds, rewardedIds, appOpenIds;
    /// The AppLovin SDK key is a build setting (QM_MAX_SDK_KEY), never part of the asset.
    std::string maxSDKKey;
    std::string maxBanner, maxInterstitial, maxRewarded, maxAppOpen, maxMrecId;
    std::vector<std::string> maxTestGoogleAdvIds;
    BannerWidth admobBannerSize = BannerWidth::Full;
    AdmobAdPosition admobBannerPos = AdmobAdPosition::Bottom;
    AdmobAdPosition admobMrecPos = AdmobAdPosition::BottomLeft;
    ApplovinAdPosition applovinBannerPos = ApplovinAdPosition::BottomCenter;
    ApplovinAdPosition applovinMrecPos = ApplovinAdPosition::BottomCenter;
    bool useCustomApplovinMrecPos = false;
    /// Screen fractions (0..1) of the custom AppLovin MREC position.
    float screenRectPointX = 0.5f, screenRectPointY = 1.0f;
    bool debugLogs = false, showDebugOnToast = false;
    /// Pacing gaps in seconds; they seed the remote keys of the same meaning.
    int interstitialGap = 5, appOpenGap = 5, bannerGap = 5, mrecGap = 5;
    bool showMediationOn2Gb = false;
    bool autoplayInterstitial = false;
    bool showAppOpenOnLoad = false;
    bool showBannerOnLoad = false;
    bool testAds = false;
    bool blockInterstitials = false;
    bool blockBanner = false;
    AdSdkType bannerAdSdkType = AdSdkType::Applovin;
    bool useAdmobCollapsableBanner = false;
    AdSdkType mrecAdSdkType = AdSdkType::Admob;
    AdSdkType interstitialAdPriority = AdSdkType::Applovin;
    AdSdkType rewardedAdPriority = AdSdkType::Applovin;
    AdSdkType appOpenSdkType = AdSdkType::Applovin;
    PaidEventsSDKs paidEventsSDKs = PaidEventsSDKs::None;
    bool showConsentMsg = false;
    bool tagForUnderAgeOfConsent = false;
    DebugGeography debugGeography = DebugGeography::Disabled;
    SDKType eventsSdkType = SDKType::None;
    bool showLogsOnEditor = false, showLogsOnDevice = false, showLogsOnAndroidToast = false;
    std::string userCashPref = "Coins";
    std::string soundSettingsPref = "SoundToggle";
    std::string musicSettingPref = "MusicToggle";
    std::string hapticSettingPref = "HapticsToggle";
    std::string userLevPref = "Level";
    /// Content path of the icon shown on rewarded-ad buttons while no ad is ready.
    std::string adLoadingIcon;

    /// Sets the banner, MREC, interstitial, rewarded and app-open networks to `prioritySdk`.
    void OverrideAllPrioritiesTo(AdSdkType prioritySdk);

    static void Reflect(engine::RecordBuilder<AdsSetting>& b);

    /// Reads an asset (JSON object by field name). On bad data: nullopt, and `errors` lists
    /// every problem with the file and the field's place.
    static std::optional<AdsSetting> FromJsonText(const std::string& text, const std::string& file,
                                                  std::vector<std::string>* errors);
    /// Reads `relativePath` under the engine's content directory.
    static std::optional<AdsSetting> Load(const engine::Engine& engine, const std::string& relativePath,
                                          std::vector<std::string>* errors);
    /// True when `key` has the form of an AppLovin SDK key: 86 letters, digits, '-' or '_'.
    static bool IsWellFormedSdkKey(const std::string& key);
};

}  // namespace QuillmoorMonetization::AdsManagement
