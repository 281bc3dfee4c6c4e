/*
 * Turns a paid impression from either ad network into revenue reports for the game's own tracker,
 * Firebase, Adjust and AppMetrica. Both reporters follow the same path: they take the settings and
 * the last call location from the live AdsManager, tell the tracker first, then send to each
 * service whose conditions hold. The destinations are tested independently, so one impression can
 * reach several of them. Nothing is stored or queued here: a destination that is not ready when
 * the call comes is passed over for that impression.
 */
#include "monetization/AdsManagement/RevenueManager.h"

#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/QM_Extensions.h"

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::EventsTracker;

namespace {

// Both reporters take the event name from here, so on a given platform the two networks'
// impressions land under one name and are told apart by `ad_platform`.
std::string FirebaseRevenueEvent(engine::Engine& engine) {
    return QM_Extensions::IOSPlatform(engine) ? "paid_ad_impression" : "ad_impression";
}

}  // namespace

// Converts millionths of a currency unit to whole units: 1250000 becomes 1.25. The division is
// done in float, so about seven significant digits survive the widening to double.
double RevenueManager::MicrosToRevenue(long long micros) {
    return static_cast<double>(static_cast<float>(micros) / 1000000.0f);
}

// App-open has no counterpart in this mapping and is reported as Other, as is a value outside the
// enum. With no `default` label, compilers that check enum switches can point out a newly added
// format.
services::MetricaAdType RevenueManager::GetAdType(AdType adType) {
    switch (adType) {
        case AdType::Banner: return services::MetricaAdType::Banner;
        case AdType::Mrec: return services::MetricaAdType::Mrec;
        case AdType::Interstitial: return services::MetricaAdType::Interstitial;
        case AdType::Rewarded: return services::MetricaAdType::Rewarded;
        case AdType::NativeAd: return services::MetricaAdType::Native;
        case AdType::AppOpen: break;
    }
    return services::MetricaAdType::Other;
}

// Decided by the ad format alone; no placement text is looked at.
bool RevenueManager::isValidPlacementName(AdType adType) {
    return adType == AdType::Interstitial || adType == AdType::Rewarded;
}

// Without a value or a live manager the whole impression is dropped, tracker included. Without the
// service hub the tracker still gets it.
void RevenueManager::ReportRevenue_Admob(const AdValue* adValue, const AdmobImpressionData& data) {
    AdsManager* manager = AdsManager::Instance;
    if (!adValue || !manager) return;
    const AdsSetting& settings = manager->adsSettings;
    auto* hub = services::Find(&manager->engine());
    const double revenue = MicrosToRevenue(adValue->valueMicros);
    if (auto* tracker = EventsTracker::Instance)
        tracker->TrackAdImpressionStatus(AdsImpressionStatusType::Complete, data.adType,
                                         manager->GetLastCallLocation(data.adType), revenue, AdSdkType::Admob,
                                         "Simple_Admob", data.adUnit);
    // The setting alone is not enough: Firebase must also have finished initializing.
    if (HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Firebase) && FirebaseManager::hasInitialized && hub)
        hub->firebaseAnalytics().LogEvent(FirebaseRevenueEvent(manager->engine()),
                                          {{"ad_platform", "Admob"},
                                           {"ad_source", "Simple_Admob"},
                                           {"ad_unit_name", data.adUnit},
                                           {"ad_format", "Admob_" + std::string(engine::EnumName(data.adType))},
                                           {"value", revenue},
                                           {"currency", adValue->currencyCode}});
    if (HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Adjust) && hub)
        hub->adjust().TrackAdRevenue({"admob_sdk", revenue, "USD", "", ""});
    if (HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::AppMetrica) && hub)
        hub->appMetrica().ReportAdRevenue({revenue, "USD", GetAdType(data.adType), "Admob_Native", data.adUnit});
    if (!HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Adjust))
        QM_Extensions::LogError("No SDK was selected to send Ads Paid Events");
}

// The revenue in `adInfo` is passed on as it comes, with no micros conversion, unlike the AdMob
// path.
void RevenueManager::ReportRevenue_Applovin(const MaxAdInfo* adInfo, AdType adType) {
    AdsManager* manager = AdsManager::Instance;
    if (!adInfo || !manager) return;
    const AdsSetting& settings = manager->adsSettings;
    auto* hub = services::Find(&manager->engine());
    const std::string format(engine::EnumName(adType));
    if (auto* tracker = EventsTracker::Instance)
        tracker->TrackAdImpressionStatus(AdsImpressionStatusType::Complete, adType, manager->GetLastCallLocation(adType),
                                         adInfo->revenue, AdSdkType::Applovin, adInfo->networkName,
                                         adInfo->adUnitIdentifier);
    // This path reports to Firebase whenever it is ready, whatever the Firebase bit says.
    if (FirebaseManager::hasInitialized && hub)
        hub->firebaseAnalytics().LogEvent(FirebaseRevenueEvent(manager->engine()), {{"ad_platform", "AppLovin"},
                                                                   {"ad_source", adInfo->networkName},
                                                                   {"ad_unit_name", adInfo->adUnitIdentifier},
                                                                   {"ad_format", "Applovin_" + format},
                                                                   {"value", adInfo->revenue},
                                                                   {"currency", "USD"}});
    // The last value joins format and ad unit with an underscore, so one unit id stays
    // distinguishable by format.
    if (HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Adjust) && hub)
        hub->adjust().TrackAdRevenue(
            {"applovin_max_sdk", adInfo->revenue, "USD", adInfo->networkName, format + "_" + adInfo->adUnitIdentifier});
    if (HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::AppMetrica) && hub)
        hub->appMetrica().ReportAdRevenue(
            {adInfo->revenue, "USD", GetAdType(adType), adInfo->networkName, adInfo->adUnitIdentifier});
    if (!HasFlag(settings.paidEventsSDKs, PaidEventsSDKs::Adjust))
        QM_Extensions::LogError("No SDK was selected to send Ads Paid Events");
}

}  // namespace QuillmoorMonetization::AdsManagement
