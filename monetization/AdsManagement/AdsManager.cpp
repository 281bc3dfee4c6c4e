#include "monetization/AdsManagement/AdsManager.h"

#include <string>

#include "engine/core/Log.h"

namespace QuillmoorMonetization::AdsManagement {

AdsManager* AdsManager::Instance = nullptr;

namespace {
std::string Where(AdCallLocation l) { return std::string(engine::EnumName(l)); }
}  // namespace

void AdsManager::Awake() {
    if (!Instance) {
        Instance = this;
        engine().DontDestroyOnLoad(&gameObject());
    }
}

void AdsManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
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
    b.Field("mrecGapOver", &AdsManager::mrecGapOver);
    b.Op("PlayInterstitialAd", &AdsManager::PlayInterstitialAd);
    b.Op("ShowMrec", &AdsManager::ShowMrec);
    b.Op("HideMrec", &AdsManager::HideMrec);
}

void RegisterAdsManagerTypes() { engine::RegisterComponent<AdsManager>("AdsManager"); }

}  // namespace QuillmoorMonetization::AdsManagement
