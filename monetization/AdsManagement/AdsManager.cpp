#include "monetization/AdsManagement/AdsManager.h"

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "monetization/FirebaseManager.h"
#include "monetization/QM_Extensions.h"
#include "monetization/RemoteConfigManager.h"

namespace QuillmoorMonetization::AdsManagement {

AdsManager* AdsManager::Instance = nullptr;

namespace {
std::string Where(AdCallLocation l) { return std::string(engine::EnumName(l)); }
}  // namespace

bool AdsManager::FirebaseNeeded(const AdsSetting& settings) {
    return HasFlag(settings.eventsSdkType, SDKType::GoogleAnalytics) ||
           HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Firebase);
}

void AdsManager::Awake() {
    if (Instance && Instance != this) {
        // The first scene loaded again brings a second manager: the first one stays in charge.
        engine().Destroy(&gameObject());
        return;
    }
    Instance = this;
    transform().SetParent(nullptr);
    engine().DontDestroyOnLoad(&gameObject());

    std::vector<std::string> errors;
    if (auto loaded = AdsSetting::Load(engine(), adsSettingsPath, &errors)) {
        adsSettings = std::move(*loaded);
    } else {
        // Broken settings must not stop the game: the built-in defaults stand in.
        for (auto& e : errors) engine::Log::Error(e);
        engine::Log::Warning("Ads Manager: \"" + adsSettingsPath + "\" unusable; the default ads settings are used");
        adsSettings = AdsSetting();
    }
    QM_Extensions::SetAdsSettings(&adsSettings);
    _showAppOpenOnLoad = adsSettings.showAppOpenOnLoad;
}

void AdsManager::Start() {
    if (Instance != this) return;
    StartCoroutine(Startup());
}

engine::Task AdsManager::Startup() {
    // Usable local values first, whatever the network and Firebase do afterwards.
    RemoteConfigManager::InitRemoteDefaultValues(adsSettings, _showAppOpenOnLoad);
    remoteDefaultsSeeded_ = true;
    while (!QM_Extensions::InternetAvailable()) {
        QM_Extensions::LogDebug("No Internet Re-Running Initialization");
        co_await engine::WaitForSecondsRealtime(2);
    }
    if (FirebaseNeeded(adsSettings)) {
        FirebaseManager::InitFirebase();
        co_await engine::WaitForSecondsRealtime(0.1);
    }
    // The networks' consent-and-initialize step and the memory check come with the networks.
    co_await engine::WaitForSecondsRealtime(1);
    QM_Extensions::LogDebug("All SDKs Initialized");
    startupDone_ = true;
}

void AdsManager::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    if (QM_Extensions::adsSettings() == &adsSettings) QM_Extensions::SetAdsSettings(nullptr);
}

void AdsManager::PlayInterstitialAd(AdCallLocation adCallLocation) {
    engine::Log::Info("Ads Manager: PlayInterstitialAd " + Where(adCallLocation) + ": no interstitial available");
}

void AdsManager::PlayRewardedAd(AdCallLocation callLocation, std::function<void(bool)> userReward) {
    engine::Log::Info("Ads Manager: PlayRewardedAd " + Where(callLocation) + ": no rewarded ad available");
    if (userReward) userReward(false);
}

void AdsManager::ShowMrec(AdCallLocation adCallLocation) {
    engine::Log::Info("Ads Manager: ShowMrec " + Where(adCallLocation) + ": no MREC available");
}

void AdsManager::HideMrec() { engine::Log::Info("Ads Manager: HideMrec"); }

void Describe(engine::TypeBuilder<AdsManager>& b) {
    b.Field("adsSettingsPath", &AdsManager::adsSettingsPath);
    b.Field("mrecGapOver", &AdsManager::mrecGapOver);
    b.Op("PlayInterstitialAd", &AdsManager::PlayInterstitialAd);
    b.Op("ShowMrec", &AdsManager::ShowMrec);
    b.Op("HideMrec", &AdsManager::HideMrec);
}

void RegisterAdsManagerTypes() { engine::RegisterComponent<AdsManager>("AdsManager"); }

}  // namespace QuillmoorMonetization::AdsManagement
