/*
 * Drives one ad network from consent through loading and showing to revenue, against a simulated
 * SDK. ShowConsentAndInitialize leads to Initialize, whose callback starts the first loads; a load
 * ends in OnLoaded or OnLoadFailed, which keep the per-format flags that the show methods test.
 * `loaded_`, `loading_` and `unitIndex_` are indexed by ad type and shared by these steps, while
 * `sdkType` picks between the AdMob and AppLovin rules. Full-screen ads go through Present, whose
 * close callback loads the next ad and tells the ads manager. SDK callbacks are wrapped by
 * Guarded, so none acts after OnDestroy.
 */
#include "monetization/MonetizationKeys.h"
#include "monetization/AdsManagement/SimulatedAdNetwork.h"

#include <algorithm>
#include <cmath>

#include "engine/storage/Storage.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsManagement/RevenueManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/QM_Extensions.h"
#include "services/AdServices.h"
#include "services/GameAnalytics.h"

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::EventsTracker;

namespace {

services::AdFormat FormatOf(AdType type) {
    switch (type) {
        case AdType::Banner: return services::AdFormat::Banner;
        case AdType::Mrec: return services::AdFormat::Mrec;
        case AdType::Interstitial: return services::AdFormat::Interstitial;
        case AdType::Rewarded: return services::AdFormat::Rewarded;
        default: return services::AdFormat::AppOpen;
    }
}

// Callbacks of the SDK may outlive the network (scene teardown, tests): each one checks first.
template <class Fn>
auto Guarded(const std::shared_ptr<int>& alive, Fn fn) {
    // The callback holds only a weak pointer, so it does not keep the token alive; dropping the
    // network's one strong pointer silences all pending callbacks at once.
    return [weak = std::weak_ptr<int>(alive), fn = std::move(fn)](auto&&... args) {
        if (weak.expired()) return;
        fn(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

// Must run before any SDK request: a callback guarded with an empty pointer counts as expired and
// is dropped, which would leave `initializing_` set for good.
void SimulatedAdNetwork::Awake() { alive_ = std::make_shared<int>(0); }

void SimulatedAdNetwork::OnDestroy() { alive_.reset(); }

services::AdSdk* SimulatedAdNetwork::Sdk() const {
    auto* ads = engine().Get<services::AdServices>();
    if (!ads) return nullptr;
    return IsAdmob() ? &ads->admob() : &ads->applovin();
}

AdsManager* SimulatedAdNetwork::Manager() const { return GetComponent<AdsManager>(); }

// Null when no ads manager sits on the same object, so callers need a fallback.
const AdsSetting* SimulatedAdNetwork::Settings() const {
    auto* m = Manager();
    return m ? &m->adsSettings : nullptr;
}

std::string SimulatedAdNetwork::Label() const { return IsAdmob() ? "Simple_Admob" : "AppLovin"; }

// Only AdMob has a list of units to cycle through for each format. AppLovin gets null here, and
// UnitFor reads its single id per format instead.
const std::vector<std::string>* SimulatedAdNetwork::UnitList(AdType type) const {
    const AdsSetting* s = Settings();
    if (!s || !IsAdmob()) return nullptr;
    switch (type) {
        case AdType::Banner: return &s->bannerIds;
        case AdType::Mrec: return &s->mrecIds;
        case AdType::Interstitial: return &s->interstitialIds;
        case AdType::Rewarded: return &s->rewardedIds;
        case AdType::AppOpen: return &s->appOpenIds;
        case AdType::NativeAd: break;
    }
    return nullptr;
}

int SimulatedAdNetwork::UnitCount(AdType type) const {
    const auto* list = UnitList(type);
    const AdsSetting* s = Settings();
    const int n = list ? static_cast<int>(list->size()) : 0;
    // With test ads UnitFor ignores the lists, so an empty list still counts as one unit; a list
    // of three stays three.
    return s && s->testAds ? std::max(n, 1) : n;
}

std::string SimulatedAdNetwork::UnitFor(AdType type) const {
    const AdsSetting* s = Settings();
    if (!s) return {};
    if (IsAdmob()) {
        // An MREC borrows the banner's test unit, and a format without a test id yields an empty
        // string.
        if (s->testAds) return QM_Extensions::GetAdmobTestID(type == AdType::Mrec ? AdType::Banner : type).value_or("");
        const auto* list = UnitList(type);
        // The index is checked against the list, so an empty list gives an empty unit and not an
        // out-of-range read.
        const int i = unitIndex_[Index(type)];
        return list && i >= 0 && i < static_cast<int>(list->size()) ? (*list)[static_cast<std::size_t>(i)] : std::string();
    }
    switch (type) {
        case AdType::Banner: return s->maxBanner;
        case AdType::Mrec: return s->maxMrecId;
        case AdType::Interstitial: return s->maxInterstitial;
        case AdType::Rewarded: return s->maxRewarded;
        case AdType::AppOpen: return s->maxAppOpen;
        case AdType::NativeAd: break;
    }
    return {};
}

bool SimulatedAdNetwork::ServesBanner() const {
    const AdsSetting* s = Settings();
    if (!s) return false;
    // The collapsible banner exists only on AdMob, so that setting overrides the chosen SDK. With
    // AppLovin chosen and the setting on, AdMob answers true and AppLovin false; with the same
    // settings, exactly one of the two serves the banner.
    bool admobBanner = s->bannerAdSdkType == AdSdkType::Admob || s->useAdmobCollapsableBanner;
    return IsAdmob() ? admobBanner : !admobBanner;
}

void SimulatedAdNetwork::Track(AdsImpressionStatusType status, AdType type) {
    auto* tracker = EventsTracker::Instance;
    auto* manager = Manager();
    // The manager is needed as well as the tracker, because it supplies the call location reported
    // with the status.
    if (!tracker || !manager) return;
    tracker->TrackAdImpressionStatus(status, type, manager->GetLastCallLocation(type), 0, sdkType, Label(), "");
}

void SimulatedAdNetwork::Paid(AdType type, const std::string& unit, double revenueUsd) {
    if (IsAdmob()) {
        // Rounds to the nearest micro, where a plain cast would cut off the fraction: 0.0123456
        // USD becomes 12346 micros. AppLovin's amount is passed on in USD unchanged.
        AdValue value{static_cast<long long>(std::llround(revenueUsd * 1e6)), "USD"};
        RevenueManager::ReportRevenue_Admob(&value, AdmobImpressionData{unit, type});
    } else {
        MaxAdInfo info{revenueUsd, Label(), unit};
        RevenueManager::ReportRevenue_Applovin(&info, type);
    }
}

// ---- layout and consent rules ----

std::pair<int, int> SimulatedAdNetwork::MrecSizeForDpi(float dpi) {
    const float f = dpi / 480.0f;
    // Written as a negated test so that NaN is caught along with zero and negative values; all of
    // them give the unscaled size. At 240 dpi the factor is 0.5 and the size 600 x 500; at 960 dpi
    // it is 2 and the size 150 x 125.
    if (!(f > 0)) return {300, 250};
    return {static_cast<int>(300.0f / f), static_cast<int>(250.0f / f)};
}

std::pair<float, float> SimulatedAdNetwork::CustomMrecPosition(float px, float py, float d, float width, float height,
                                                               float safeHeight) {
    // A quarter of the height outside the safe area, times the density. With d = 2, height 2400
    // and safe height 2300 it is 50; the y formula below subtracts it in full at py = 0, drops it
    // at 0.5 and adds it in full at 1. The density must not be zero, since both coordinates divide
    // by it.
    const float a = d * (height - safeHeight) * 0.25f;
    const float x = px * width / d - 150.0f * px;
    const float y = py * height / d + (2.0f * std::clamp(py, 0.0f, 1.0f) - 1.0f) * a + 250.0f * py;
    return {x, y};
}

char SimulatedAdNetwork::PersonalizationConsent(const std::string& purposes) {
    // Purpose n sits at index n - 1. "1111001011" passes, because indices 4, 5 and 7 are not
    // looked at, while "1111111110" fails at index 9. The length test comes first, so a short text
    // is never read past its end.
    for (std::size_t i : {0u, 1u, 2u, 3u, 6u, 8u, 9u})
        if (i >= purposes.size() || purposes[i] != '1') return '0';
    return '1';
}

// Forwards the consent the platform stored to Firebase and Adjust, once Firebase has started
// and 5 more seconds of game time have passed.
engine::Task SimulatedAdNetwork::ForwardConsent() {
    // Both values are read before the waits, so a change to the stored keys during them does not
    // affect what is sent.
    const std::string purposes = MonetizationKeys::Get(engine(), MonetizationKeys::IABTCF_PurposeConsents);
    const int gdprApplies = MonetizationKeys::Get(engine(), MonetizationKeys::IABTCF_gdprApplies);
    const char c = PersonalizationConsent(purposes);
    // If Firebase never finishes starting, the coroutine stays here and neither service is told.
    co_await engine::WaitUntil([] { return FirebaseManager::hasInitialized; });
    co_await engine::WaitForSeconds(5);
    QM_Extensions::UpdateAdjustConsentOptions(engine(), std::to_string(gdprApplies), c, c);
    QM_Extensions::SendFirebaseConsentDetail(engine(), c);
}

// ---- start ----

void SimulatedAdNetwork::ShowConsentAndInitialize() {
    const AdsSetting* s = Settings();
    // Without settings, with the message turned off or with consent already recorded, ads start
    // directly and nothing is forwarded.
    if (!s || !s->showConsentMsg || MonetizationKeys::Get(engine(), MonetizationKeys::ConsentAcquired) == 1) {
        Initialize();
        return;
    }
    auto* ads = engine().Get<services::AdServices>();
    auto answer = ads ? ads->scenario().consent : services::ConsentAnswer::NotRequired;
    // ConsentAcquired is left unset on this path, so the next call goes through the consent check
    // again.
    if (answer == services::ConsentAnswer::Error) {
        Initialize();  // an unanswered consent check must not keep ads off for good
        return;
    }
    if (answer == services::ConsentAnswer::NotRequired) {
        Initialize();
        // Recorded so that later calls take the short path at the top.
        MonetizationKeys::Set(engine(), MonetizationKeys::ConsentAcquired, 1);
        return;
    }
    // Required: the form is shown and the simulated user consents to everything; the platform
    // stores its answer under the IAB TCF keys, as a real one does.
    MonetizationKeys::Set(engine(), MonetizationKeys::IABTCF_PurposeConsents, "1111111111");
    // Both TCF keys have to be stored before ForwardConsent starts, since it reads them ahead of
    // its first wait.
    MonetizationKeys::Set(engine(), MonetizationKeys::IABTCF_gdprApplies, 1);
    Initialize();
    MonetizationKeys::Set(engine(), MonetizationKeys::ConsentAcquired, 1);
    QM_Extensions::LogDebug("Debug Consent=>Obtained");
    StartCoroutine(ForwardConsent());
}

void SimulatedAdNetwork::Initialize() {
    // Covers a finished start as well as one still waiting for its answer, so repeated calls do
    // not start the SDK twice.
    if (isInitialized || initializing_) return;
    services::AdSdk* sdk = Sdk();
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: Initializing" : "Applovin: Initializing");
    if (!sdk) return;
    initializing_ = true;
    sdk->Initialize(Guarded(alive_, [this](bool ready) {
        // Cleared on failure too, so a later Initialize can try again.
        initializing_ = false;
        if (ready) OnInitialized();
    }));
}

void SimulatedAdNetwork::OnInitialized() {
    // Must be set before the loads below, since Load returns at once while it is false.
    isInitialized = true;
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: Initialized" : "Applovin: Initialized");
    if (auto* ga = services::GameAnalytics::Of(engine())) ga->NewDesignEvent(IsAdmob() ? "Admob:Init" : "AppLovin:Init");
    const AdsSetting* s = Settings();
    Load(AdType::Rewarded);
    // AppLovin skips its banner when AdMob's collapsible one is in use. The MREC is preloaded for
    // AppLovin only; AdMob's is first requested by ShowMrec.
    if (IsAdmob() || !(s && s->useAdmobCollapsableBanner)) Load(AdType::Banner);
    if (!IsAdmob()) Load(AdType::Mrec);
    Load(AdType::Interstitial);
    Load(AdType::AppOpen);
    (IsAdmob() ? AdsManager::OnAdmobInitSuccess : AdsManager::OnApplovinInitSuccess).Raise();
}

// ---- loading ----

void SimulatedAdNetwork::Load(AdType type) {
    services::AdSdk* sdk = Sdk();
    // One request per format at a time: a second one made while the first is pending is dropped,
    // and the pending answer serves both.
    if (!isInitialized || !sdk || loading_[Index(type)]) return;
    if (IsAdmob() && type == AdType::AppOpen) QM_Extensions::LogDebug("Admob: Loading App open");
    // Set before the SDK is called: if the answer arrived during that call, setting the flag
    // afterwards would leave it on and block the format.
    loading_[Index(type)] = true;
    sdk->Load(FormatOf(type), UnitFor(type), Guarded(alive_, [this, type](bool filled, const std::string&) {
                  // Has to be cleared before the handlers run, because OnLoadFailed calls Load
                  // again for the next unit and would be turned away.
                  loading_[Index(type)] = false;
                  if (filled) OnLoaded(type);
                  else OnLoadFailed(type);
              }));
}

void SimulatedAdNetwork::OnLoaded(AdType type) {
    loaded_[Index(type)] = true;
    AdsManager* manager = Manager();
    switch (type) {
        case AdType::Banner:
            Track(AdsImpressionStatusType::Loaded, type);
            // Only the network chosen to serve the banner prompts the manager, so a banner loaded
            // by the other one does not appear by itself.
            if (manager && ServesBanner()) manager->CheckShowBannerOnLoad();
            break;
        case AdType::Mrec:
            // AdMob's MREC reports Loaded in ShowMrec instead.
            if (!IsAdmob()) Track(AdsImpressionStatusType::Loaded, type);
            // A ShowMrec call came before the ad was ready. `loaded_` is already true here, so the
            // repeated call goes on to show it.
            if (mrecShowPending_) {
                mrecShowPending_ = false;
                ShowMrec();
            }
            break;
        case AdType::AppOpen:
            // The next series of failures gets its full number of retries.
            currentAppOpenLoadingTry = 0;
            if (IsAdmob()) QM_Extensions::LogDebug("Admob: App open Loaded");
            else Track(AdsImpressionStatusType::Loaded, type);
            if (manager) manager->CheckFirstTimeAppOpen();
            break;
        // Interstitial and rewarded ads need only the flag here; their Loaded status is reported
        // when they are presented.
        default: break;
    }
}

void SimulatedAdNetwork::OnLoadFailed(AdType type) {
    loaded_[Index(type)] = false;
    int& index = unitIndex_[Index(type)];
    if (!IsAdmob()) {
        // AppLovin does not retry by itself: the next availability question or close loads again.
        if (type == AdType::Mrec) mrecShowPending_ = false;
        Track(AdsImpressionStatusType::NoInventory, type);
        return;
    }
    if (type == AdType::AppOpen) {
        QM_Extensions::LogDebug("Admob: App open Not Loaded");
        ++index;
        QM_Extensions::LogDebug("Loading Next App open : Index: " + std::to_string(index));
        // With three units, a failure at index 2 raises it to 3 and wraps it to 0. Starting from a
        // zero counter, a limit of 10 allows 11 requests in a row: the first and ten retries.
        if (index >= UnitCount(type)) index = 0;
        // A bounded run of retries, cycling through the units, so a network without fill is not
        // asked forever.
        if (currentAppOpenLoadingTry < maxAppOpenLoadingTries) {
            ++currentAppOpenLoadingTry;
            Load(AdType::AppOpen);
        }
        return;
    }
    // The next unit of the format's list; past the last one, back to the first.
    ++index;
    // Unlike app open, these formats stop at the end of the list. With three units and a start at
    // index 0, the first two failures load units 1 and 2, and the third resets the index and
    // requests nothing more.
    const bool next = index < UnitCount(type);
    if (!next) index = 0;
    if (type != AdType::Mrec) Track(AdsImpressionStatusType::NoInventory, type);
    if (next) {
        Load(type);
        return;
    }
    // `loaded_` is already false at this point, so the destroy calls reach the SDK only if a view
    // is still being shown.
    if (type == AdType::Banner) DestroyBanner();
    if (type == AdType::Mrec) {
        mrecShowPending_ = false;
        DestroyMrec();
    }
}

// Answers false even when it has just started a load; the ad counts from a later call on. Pass
// `doRequest` as false to ask without side effects.
bool SimulatedAdNetwork::HasInterstitial(bool doRequest) {
    if (!isInitialized) return false;
    if (loaded_[Index(AdType::Interstitial)]) return true;
    if (doRequest) Load(AdType::Interstitial);
    return false;
}

bool SimulatedAdNetwork::HasRewarded(bool doRequest) {
    if (!isInitialized) return false;
    if (loaded_[Index(AdType::Rewarded)]) return true;
    if (doRequest) Load(AdType::Rewarded);
    return false;
}

// ---- banner and MREC ----

void SimulatedAdNetwork::ShowBanner() {
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: Show Banner Called" : "Applovin: Banner Called");
    services::AdSdk* sdk = Sdk();
    if (!isInitialized || !sdk) {
        QM_Extensions::LogDebug(IsAdmob() ? "Admob: Not Initialized" : "Applovin : Not initialized");
        return;
    }
    // Repeated requests end here, so one showing reports a single Show status.
    if (bannerShown_) return;
    if (!loaded_[Index(AdType::Banner)]) {
        Load(AdType::Banner);  // shows through a later request or the banner-on-load check
        return;
    }
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: Showing Banner" : "Applovin: Showing Banner");
    // `loaded_` stays true while the banner is up and after HideBanner, so showing it again needs
    // no new load.
    bannerShown_ = true;
    AdsManager::BannerIsVisible = true;
    // Copied into the callback, so revenue is credited to the unit that was shown even if
    // `unitIndex_` moves on before the payment is reported.
    const std::string unit = UnitFor(AdType::Banner);
    sdk->Show(services::AdFormat::Banner, unit,
              {.paid = Guarded(alive_, [this, unit](double revenue) { Paid(AdType::Banner, unit, revenue); })});
    Track(AdsImpressionStatusType::Show, AdType::Banner);
}

void SimulatedAdNetwork::HideBanner() {
    // With no banner of its own, AdMob still clears the visibility flag; AppLovin leaves it alone,
    // as both networks share that flag.
    if (!bannerShown_) {
        if (IsAdmob()) AdsManager::BannerIsVisible = false;
        return;
    }
    bannerShown_ = false;
    AdsManager::BannerIsVisible = false;
    if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Banner);
}

void SimulatedAdNetwork::DestroyBanner() {
    // Reset even when there is nothing to destroy, so the next load starts with the first unit of
    // the list.
    unitIndex_[Index(AdType::Banner)] = 0;
    if (!bannerShown_ && !loaded_[Index(AdType::Banner)]) return;
    bannerShown_ = false;
    loaded_[Index(AdType::Banner)] = false;
    if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Banner);
}

void SimulatedAdNetwork::ShowMrec() {
    services::AdSdk* sdk = Sdk();
    if (!isInitialized || !sdk || mrecShown_) return;
    if (!loaded_[Index(AdType::Mrec)]) {
        // Remembers the request until OnLoaded can serve it; a hide, a destroy or a final load
        // failure cancels it.
        mrecShowPending_ = true;
        Load(AdType::Mrec);
        return;
    }
    if (AdsManager* manager = Manager(); manager && !IsAdmob()) manager->HideAllBanners(true, false);
    // AdMob reports Loaded and Show together at this point, whereas AppLovin already reported
    // Loaded when the ad arrived.
    if (IsAdmob()) Track(AdsImpressionStatusType::Loaded, AdType::Mrec);
    Track(AdsImpressionStatusType::Show, AdType::Mrec);
    mrecShown_ = true;
    AdsManager::MrecIsVisible = true;
    const std::string unit = UnitFor(AdType::Mrec);
    sdk->Show(services::AdFormat::Mrec, unit,
              {.paid = Guarded(alive_, [this, unit](double revenue) { Paid(AdType::Mrec, unit, revenue); })});
}

void SimulatedAdNetwork::HideMrec() {
    // Comes before the early return, so hiding an MREC that is still loading also stops it from
    // appearing once the load ends.
    mrecShowPending_ = false;
    if (!mrecShown_) {
        if (IsAdmob()) AdsManager::MrecIsVisible = false;
        return;
    }
    mrecShown_ = false;
    AdsManager::MrecIsVisible = false;
    if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Mrec);
}

void SimulatedAdNetwork::DestroyMrec() {
    mrecShowPending_ = false;
    // Either flag is enough to go on: a loaded ad that was never shown, or was hidden, is released
    // as well.
    if (!mrecShown_ && !loaded_[Index(AdType::Mrec)]) return;
    mrecShown_ = false;
    loaded_[Index(AdType::Mrec)] = false;
    if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Mrec);
}

// ---- full-screen formats ----

void SimulatedAdNetwork::Present(AdType type) {
    services::AdSdk* sdk = Sdk();
    if (!sdk || !loaded_[Index(type)]) return;
    // An ad is used up by one showing, so it stops counting as available now; the flag is put back
    // below if the SDK refuses.
    loaded_[Index(type)] = false;
    showingFullScreen_ = true;
    const std::string unit = UnitFor(type);
    services::AdShowCallbacks cb;
    cb.paid = Guarded(alive_, [this, type, unit](double revenue) { Paid(type, unit, revenue); });
    // AdMob reports both statuses when the show is requested, while AppLovin waits for the SDK's
    // displayed callback.
    if (IsAdmob()) {
        Track(AdsImpressionStatusType::Loaded, type);
        Track(AdsImpressionStatusType::Show, type);
    } else {
        cb.displayed = Guarded(alive_, [this, type] {
            // An AppLovin app-open ad already reported Loaded in OnLoaded, so reporting it here
            // would count it twice.
            if (type != AdType::AppOpen) Track(AdsImpressionStatusType::Loaded, type);
            Track(AdsImpressionStatusType::Show, type);
        });
    }
    if (type == AdType::Rewarded)
        cb.rewarded = Guarded(alive_, [this] {
            // Passes true for an earned reward. The close callback makes the same call with false,
            // so the manager must cope with both for one ad.
            if (auto* m = Manager()) m->OnRewardedAdDismissed(true);
        });
    cb.closed = Guarded(alive_, [this, type] {
        // Cleared ahead of the manager's callbacks, so an app-open request made from inside them
        // is not turned away by this flag.
        showingFullScreen_ = false;
        // The ad that follows is again requested from the first unit, whichever unit filled this
        // one.
        unitIndex_[Index(type)] = 0;
        AdsManager* m = Manager();
        // AppLovin reports an app-open close as one more Show, as its SDK does.
        Track(!IsAdmob() && type == AdType::AppOpen ? AdsImpressionStatusType::Show : AdsImpressionStatusType::Close,
              type);
        if (type == AdType::Interstitial) {
            // The manager hears of an interstitial's close before the reload starts; for the other
            // two formats the reload is requested first.
            if (m) m->InterstitialDismissed();
            Load(type);
        } else if (type == AdType::Rewarded) {
            Load(type);
            if (m) m->OnRewardedAdDismissed(false);
        } else {
            if (IsAdmob()) QM_Extensions::LogDebug("Admob: Destroying App open");
            Load(type);
            if (m) m->AppOpenDismissed();
        }
    });
    if (!sdk->Show(FormatOf(type), unit, std::move(cb))) {
        // Refused (another full-screen ad is up): the ad stays loaded for the next request, and
        // a rewarded request still gets its answer.
        loaded_[Index(type)] = true;
        showingFullScreen_ = false;
        if (type == AdType::Rewarded)
            if (auto* m = Manager()) m->OnRewardedAdDismissed(false);
        if (type == AdType::AppOpen)
            if (auto* m = Manager()) m->AppOpenDismissed();
    }
}

void SimulatedAdNetwork::ShowInterstitial() { Present(AdType::Interstitial); }

void SimulatedAdNetwork::ShowRewardedAd() { Present(AdType::Rewarded); }

void SimulatedAdNetwork::ShowAppOpen() {
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: Show App open Called" : "Applovin: Show App open Called");
    AdsManager* manager = Manager();
    // This flag is static and so holds for both networks: an app-open ad from either blocks a
    // request here.
    if (AdsManager::ShowingAppOpen) return;
    if (!isInitialized || showingFullScreen_) {
        QM_Extensions::LogDebug(IsAdmob() ? "Admob: Either Not Initialized or Already Showing App open"
                                          : "Applovin : Not Initialized");
        return;
    }
    if (loaded_[Index(AdType::AppOpen)]) {
        QM_Extensions::LogDebug(IsAdmob() ? "Admob: Showing App open" : "Applovin: Showing App open");
        // Banners and MRECs are cleared away before the full-screen ad is requested.
        if (manager) manager->HideAllBanners(true, true);
        Present(AdType::AppOpen);
        return;
    }
    QM_Extensions::LogDebug(IsAdmob() ? "Admob: App open was null" : "Applovin: App open not ready");
    // The retry counter is reset only when no load is pending; resetting it in the middle of a
    // series would lengthen that series.
    if (!loading_[Index(AdType::AppOpen)]) {
        currentAppOpenLoadingTry = 0;
        Load(AdType::AppOpen);
    }
    // AdMob's failed app-open loads report no status themselves, so the missing ad is counted
    // here, once per unserved request. AppLovin counts it in OnLoadFailed.
    if (IsAdmob()) Track(AdsImpressionStatusType::NoInventory, AdType::AppOpen);
    // The preferred network passes a request it cannot serve to the other one, which does not
    // pass it back (it is not the preferred one).
    const AdsSetting* s = Settings();
    // With AdMob preferred, AdMob hands the request to AppLovin, whose own `sdkType` does not
    // match the setting, so the chain ends after one step. The load requested above still goes on
    // and can serve a later request.
    if (manager && s && s->appOpenSdkType == sdkType && !AdsManager::ShowingAppOpen) {
        AdNetworkBase* other = IsAdmob() ? manager->applovin : manager->admob;
        if (other && other != this) other->ShowAppOpen();
    }
}

// `sdkType` is registered as a field because the one class acts as either network, chosen per
// instance.
void Describe(engine::TypeBuilder<SimulatedAdNetwork>& b) {
    b.Field("sdkType", &SimulatedAdNetwork::sdkType);
    b.Field("maxAppOpenLoadingTries", &SimulatedAdNetwork::maxAppOpenLoadingTries);
}

}  // namespace QuillmoorMonetization::AdsManagement
