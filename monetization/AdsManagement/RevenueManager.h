#pragma once
// Turns every paid-impression callback of the two ad networks into the events tracker's
// `Complete` status and into revenue reports for Firebase Analytics, Adjust and AppMetrica, as
// the running ads manager's `paidEventsSDKs` selects. No state of its own; does nothing while no
// ads manager exists.
#include <string>

#include "monetization/AdTypes.h"
#include "monetization/EventsTracking/EventsTracker.h"
#include "services/OutsideServices.h"

namespace QuillmoorMonetization::AdsManagement {

/// An AdMob paid value: the amount in micros of the currency.
struct AdValue {
    long long valueMicros = 0;
    std::string currencyCode = "USD";
};

/// What AppLovin reports with a paid impression.
struct MaxAdInfo {
    double revenue = 0;  ///< USD
    std::string networkName;
    std::string adUnitIdentifier;
};

class RevenueManager {
public:
    /// Nothing when `adValue` is null.
    static void ReportRevenue_Admob(const AdValue* adValue, const AdmobImpressionData& data);
    /// Nothing when `adInfo` is null.
    static void ReportRevenue_Applovin(const MaxAdInfo* adInfo, AdType adType);
    static services::MetricaAdType GetAdType(AdType adType);
    /// True for Interstitial and Rewarded only.
    static bool isValidPlacementName(AdType adType);
    /// The revenue of an amount in micros, computed in single precision as the network's SDK does.
    static double MicrosToRevenue(long long micros);
};

}  // namespace QuillmoorMonetization::AdsManagement
