/*
 * Serves the AppLovin ad formats through the SDK held by services::AdServices. Initialize copies
 * the unit ids from the settings and starts the SDK; its ready answer creates the banner and MREC
 * views and requests the first app-open, rewarded and interstitial ads. Full-screen formats then
 * run a cycle over two arrays indexed by AdType: Load fills a slot, Present uses it up and the
 * close callback loads again. Views instead keep a created flag and a shown flag, and showing
 * needs the first. SDK answers go through Guarded with the alive_ token, so Awake has to run
 * before Initialize. Results leave through Track, Revenue and calls to the AdsManager.
 */
#include "monetization/AdsManagement/AdNetworkAppLovin.h"

#include <algorithm>

#include "engine/device/Device.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsManagement/NetworkSupport.h"
#include "monetization/AdsManagement/RevenueManager.h"
#include "monetization/GameLog.h"
#include "monetization/QM_Extensions.h"
#include "services/AdServices.h"
#include "services/GameAnalytics.h"

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::EventsTracker;
using detail::FormatOf;
using detail::Guarded;
using Status = AdsImpressionStatusType;

// The token has to exist before a callback is wrapped, because Guarded is given alive_ as it
// stands at that moment. The int it holds is not read here; the lifetime is what counts.
void AdNetworkAppLovin::Awake() { alive_ = std::make_shared<int>(0); }

// A disable while the start is still pending changes nothing: listening_ stays set and the ready
// answer is still taken.
void AdNetworkAppLovin::OnDisable() {
    // Disabled after the start: the SDK's ready event no longer reaches this network.
    if (isInitialized) listening_ = false;
}

// Gives up the token handed to Guarded, so that callbacks the SDK still holds can tell the network
// is gone before they touch `this`.
void AdNetworkAppLovin::OnDestroy() { alive_.reset(); }

// Null when the engine has no AdServices; callers test the result before use.
services::AdSdk* AdNetworkAppLovin::Sdk() const {
    auto* ads = engine().Get<services::AdServices>();
    return ads ? &ads->applovin() : nullptr;
}

AdsManager* AdNetworkAppLovin::Manager() const { return GetComponent<AdsManager>(); }

// Points into the manager's own settings, so the result must not be kept beyond the manager.
const AdsSetting* AdNetworkAppLovin::Settings() const {
    auto* m = Manager();
    return m ? &m->adsSettings : nullptr;
}

// Drops the report when the tracker or the manager is missing. The location is the manager's last
// call location for this format, read when the event arrives and not when the ad was requested.
// `network` also carries the error text when a banner or full-screen load fails.
void AdNetworkAppLovin::Track(Status status, AdType type, const std::string& network) {
    auto* tracker = EventsTracker::Instance;
    auto* manager = Manager();
    if (!tracker || !manager) return;
    tracker->TrackAdImpressionStatus(status, type, manager->GetLastCallLocation(type), 0, AdSdkType::Applovin, network,
                                     "");
}

// The branches differ only in their log lines; each format reaches the same report below.
void AdNetworkAppLovin::Revenue(AdType type, const std::string& unit, double revenueUsd) {
    if (type == AdType::Banner) {
        Debugger::GameLog::LogError("Entering function Banner_OnAdRevenuePaidEvent()");
        Debugger::GameLog::LogError("Calling function ReportRevenue_Applovin()");
    } else if (type == AdType::Interstitial) {
        Debugger::GameLog::LogError("Entering Function Interstitial_OnAdRevenuePaidEvent");
        Debugger::GameLog::LogError("Reporting Function Interstitial_OnAdRevenuePaidEvent");
    }
    // A local passed by address: it is valid only while the call below runs.
    MaxAdInfo info{revenueUsd, services::kSimulatedFillNetwork, unit};
    RevenueManager::ReportRevenue_Applovin(&info, type);
}

// Turns the screen fractions px and py into a position in density-independent units. For 1080 x
// 1920 pixels at d = 3, with px = py = 0.5 and the whole height safe, x = 180 - 75 = 105 and y =
// 320 + 0 + 125 = 445.
std::pair<float, float> AdNetworkAppLovin::CustomMrecPosition(float px, float py, float d, float width, float height,
                                                              float safeHeight) {
    if (!(d > 0)) d = 1;  // a device without a density: pixels stand for units
    // A quarter of the unsafe height, scaled by the density. The factor 2 * py - 1 in y runs from
    // -1 to 1, so this shifts y by -a at py = 0, by nothing at 0.5 and by +a at 1.
    const float a = d * (height - safeHeight) * 0.25f;
    const float x = px * width / d - 150.0f * px;
    const float y = py * height / d + (2.0f * std::clamp(py, 0.0f, 1.0f) - 1.0f) * a + 250.0f * py;
    return {x, y};
}

// Returns a reference to the member, which Initialize fills. The default case serves app-open and
// would also catch a type not listed here.
const std::string& AdNetworkAppLovin::UnitOf(AdType type) const {
    switch (type) {
        case AdType::Banner: return _bannerID;
        case AdType::Mrec: return _mrecID;
        case AdType::Interstitial: return _interstitialID;
        case AdType::Rewarded: return _rewardedID;
        default: return _appOpenID;
    }
}

// ---- start ----

void AdNetworkAppLovin::Initialize() {
    const AdsSetting* s = Settings();
    services::AdSdk* sdk = Sdk();
    // listening_ blocks a second start while the first is still waiting for its answer,
    // isInitialized blocks it afterwards.
    if (!s || isInitialized || listening_) return;
    if (s->testAds && !s->maxTestGoogleAdvIds.empty() && sdk)
        engine().trace().Write("ad", {{"network", "applovin"}, {"op", "test_devices"}, {"format", ""},
                                      {"count", static_cast<int>(s->maxTestGoogleAdvIds.size())}});
    // The ids are copied before the SDK starts, because the ready answer goes straight on to loads
    // that use them.
    _interstitialID = s->maxInterstitial;
    _rewardedID = s->maxRewarded;
    _bannerID = s->maxBanner;
    _appOpenID = s->maxAppOpen;
    _mrecID = s->maxMrecId;
    // Set before the SDK call, since the ready callback tests it and would ignore an answer that
    // came at once.
    listening_ = true;
    QM_Extensions::LogDebug("Applovin: Initializing");
    // This name is reported for a view until its first fill replaces it.
    _lastBannerLoadedNetwork = _lastMrecLoadedNetwork = "Undefined";
    if (!sdk) return;
    // An answer of false is ignored: isInitialized stays false, and the create, load and show
    // methods then return early.
    sdk->Initialize(Guarded(alive_, [this](bool ready) {
        if (ready && listening_) OnSdkInitialized();
    }));
}

void AdNetworkAppLovin::OnSdkInitialized() {
    // Must come first: CreateBanner, CreateMrec and Load return without doing anything while this
    // is false.
    isInitialized = true;
    QM_Extensions::LogDebug("Applovin: Initialized");
    const AdsSetting* s = Settings();
    // With the collapsible AdMob banner chosen, bannerCreated_ stays false and ShowBanner here
    // shows nothing. Without settings the banner is created.
    if (!(s && s->useAdmobCollapsableBanner)) CreateBanner();
    CreateMrec();
    QM_Extensions::LogDebug("Applovin: Loading App open");
    Load(AdType::AppOpen);
    Load(AdType::Rewarded);
    Load(AdType::Interstitial);
    // Raised after the loads were requested, so a listener that asks for an ad finds its request
    // already made.
    AdsManager::OnApplovinInitSuccess.Raise();
    if (auto* ga = services::GameAnalytics::Of(engine())) ga->NewDesignEvent("AppLovin:Init");
}

// ---- banner and MREC views ----

void AdNetworkAppLovin::CreateBanner() {
    if (!isInitialized) {
        QM_Extensions::LogDebug("Applovin: Not Initialized in Banner Request");
        return;
    }
    services::AdSdk* sdk = Sdk();
    if (!sdk) return;
    QM_Extensions::LogDebug("Applovin: Initializing & Creating Banner");
    // Marks the view as requested, not as filled: ShowBanner may go ahead before the load has
    // answered.
    bannerCreated_ = true;
    // Bottom-centre on a fully transparent background.
    sdk->SetViewLayout(services::AdFormat::Banner, {0, 0, "BottomCenter"});
    sdk->Load(services::AdFormat::Banner, _bannerID, Guarded(alive_, [this](bool filled, const std::string& error) {
                  if (!filled) {
                      Track(Status::NoInventory, AdType::Banner, error);
                      return;
                  }
                  _lastBannerLoadedNetwork = services::kSimulatedFillNetwork;
                  Track(Status::Loaded, AdType::Banner, _lastBannerLoadedNetwork);
                  const AdsSetting* s = Settings();
                  // A filled banner prompts the manager only when AppLovin is the chosen banner
                  // network; otherwise it stays loaded until ShowBanner is called.
                  if (s && s->bannerAdSdkType == AdSdkType::Applovin)
                      if (AdsManager* m = Manager()) m->CheckShowBannerOnLoad();
              }));
}

void AdNetworkAppLovin::CreateMrec() {
    if (!isInitialized) {
        QM_Extensions::LogDebug("Applovin: Not Initialized in MREC Request");
        return;
    }
    services::AdSdk* sdk = Sdk();
    AdsManager* manager = Manager();
    const AdsSetting* s = Settings();
    // The manager supplies the named position and the settings decide on a custom one, so the view
    // is not created without both.
    if (!sdk || !manager || !s) return;
    QM_Extensions::LogDebug("Applovin: Initializing & Creating MRec");
    mrecCreated_ = true;
    services::AdViewLayout layout{300, 250, std::string(engine::EnumName(manager->ApplovinMRECPos))};
    if (s->useCustomApplovinMrecPos) {
        const engine::DeviceInfo info = engine().Get<engine::DeviceServices>()
                                            ? engine().Get<engine::DeviceServices>()->info()
                                            : engine::DeviceInfo{};
        // The SDK's density is dots per inch over 160; the desktop has no unsafe area.
        const float d = info.dpi / 160.0f;
        const float h = static_cast<float>(info.screenHeight);
        // The full height is passed as the safe height too, which makes the unsafe-area shift
        // zero.
        auto [x, y] = CustomMrecPosition(s->screenRectPointX, s->screenRectPointY, d,
                                         static_cast<float>(info.screenWidth), h, h);
        layout.custom = true;
        layout.x = x;
        layout.y = y;
        // The named position is emptied, so the layout carries just the custom coordinates.
        layout.position.clear();
    }
    sdk->SetViewLayout(services::AdFormat::Mrec, layout);
    sdk->Load(services::AdFormat::Mrec, _mrecID, Guarded(alive_, [this](bool filled, const std::string&) {
                  if (!filled) {
                      // Unlike the banner, a failed MREC load reports the network of the last
                      // fill, or "Undefined" before the first one, and not the error text.
                      Track(Status::NoInventory, AdType::Mrec, _lastMrecLoadedNetwork);
                      return;
                  }
                  _lastMrecLoadedNetwork = services::kSimulatedFillNetwork;
                  Track(Status::Loaded, AdType::Mrec, _lastMrecLoadedNetwork);
              }));
}

void AdNetworkAppLovin::ShowBanner() {
    QM_Extensions::LogDebug("Applovin: Banner Called");
    if (!isInitialized) {
        QM_Extensions::LogDebug("Applovin : Not initialized");
        return;
    }
    if (_bannerStatus) {
        QM_Extensions::LogError("Applovin: Banner already shown");
        return;
    }
    services::AdSdk* sdk = Sdk();
    if (!sdk || !bannerCreated_) return;
    QM_Extensions::LogDebug("Applovin: Showing Banner");
    _bannerStatus = true;
    AdsManager::BannerIsVisible = true;
    services::AdShowCallbacks cb;
    // The unit id is captured by value, so a late payment is booked to the unit that was shown.
    cb.paid = Guarded(alive_, [this, unit = _bannerID](double r) { Revenue(AdType::Banner, unit, r); });
    cb.clicked = Guarded(alive_, [this] { Track(Status::Click, AdType::Banner, services::kSimulatedFillNetwork); });
    cb.collapsed = Guarded(alive_, [this] { Track(Status::Close, AdType::Banner, services::kSimulatedFillNetwork); });
    sdk->Show(services::AdFormat::Banner, _bannerID, std::move(cb));
    Track(Status::Show, AdType::Banner, _lastBannerLoadedNetwork);
}

// bannerCreated_ stays set, so ShowBanner can bring the same view back.
void AdNetworkAppLovin::HideBanner() {
    if (!_bannerStatus) {
        QM_Extensions::LogError("Applovin: Banner not shown");
        return;
    }
    _bannerStatus = false;
    AdsManager::BannerIsVisible = false;
    if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Banner);
}

// Works on a shown banner only; a hidden one is turned away by the first check. Clearing
// bannerCreated_ makes ShowBanner return until CreateBanner has run again.
void AdNetworkAppLovin::DestroyBanner() {
    if (!_bannerStatus) {
        QM_Extensions::LogError("Applovin: Banner not shown");
        return;
    }
    _bannerStatus = false;
    bannerCreated_ = false;
    if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Banner);
}

void AdNetworkAppLovin::ShowMrec() {
    if (_mrecStatus) {
        QM_Extensions::LogError("Applovin: MREC already shown");
        return;
    }
    services::AdSdk* sdk = Sdk();
    if (!isInitialized || !sdk || !mrecCreated_) return;  // nothing to show yet: fails quietly
    // Called after the checks above, so an MREC that cannot be shown leaves the banners as they
    // are.
    if (AdsManager* m = Manager()) m->HideAllBanners(true, false);
    _mrecStatus = true;
    AdsManager::MrecIsVisible = true;
    services::AdShowCallbacks cb;
    cb.paid = Guarded(alive_, [this, unit = _mrecID](double r) { Revenue(AdType::Mrec, unit, r); });
    // Show is reported when the SDK says the view expanded, not when it is asked for as with the
    // banner. The Loaded before it comes on top of the one sent when the load filled.
    cb.expanded = Guarded(alive_, [this] {
        Track(Status::Loaded, AdType::Mrec, _lastMrecLoadedNetwork);
        Track(Status::Show, AdType::Mrec, _lastMrecLoadedNetwork);
    });
    cb.clicked = Guarded(alive_, [this] { Track(Status::Click, AdType::Mrec, _lastMrecLoadedNetwork); });
    cb.collapsed = Guarded(alive_, [this] { Track(Status::Close, AdType::Mrec, _lastMrecLoadedNetwork); });
    sdk->Show(services::AdFormat::Mrec, _mrecID, std::move(cb));
}

// Keeps mrecCreated_, so ShowMrec can show the same view again; DestroyMrec clears both flags.
void AdNetworkAppLovin::HideMrec() {
    if (!_mrecStatus) {
        QM_Extensions::LogError("Applovin: MREC not shown");
        return;
    }
    _mrecStatus = false;
    AdsManager::MrecIsVisible = false;
    if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Mrec);
}

void AdNetworkAppLovin::DestroyMrec() {
    if (!_mrecStatus) {
        QM_Extensions::LogError("Applovin: MREC not shown");
        return;
    }
    _mrecStatus = false;
    mrecCreated_ = false;
    if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Mrec);
}

// ---- full-screen formats ----

void AdNetworkAppLovin::Load(AdType type) {
    services::AdSdk* sdk = Sdk();
    const std::size_t i = static_cast<std::size_t>(type);
    // One load per unit at a time, as the SDK itself keeps it.
    if (!isInitialized || !sdk || loading_[i] || ready_[i]) return;
    // Set before the call: if the SDK answered at once, setting it afterwards would leave the slot
    // marked as loading and block later loads.
    loading_[i] = true;
    sdk->Load(FormatOf(type), UnitOf(type), Guarded(alive_, [this, type, i](bool filled, const std::string& error) {
                  loading_[i] = false;
                  ready_[i] = filled;
                  // A failed load is not retried here. The next attempt comes when a caller asks
                  // again, for example through Ready with doRequest.
                  if (!filled) {
                      Track(Status::NoInventory, type, error);
                      return;
                  }
                  // Only app-open reports its fill here; interstitial and rewarded report Loaded
                  // from the displayed callback in Present.
                  if (type == AdType::AppOpen) {
                      Track(Status::Loaded, type, services::kSimulatedFillNetwork);
                      if (AdsManager* m = Manager()) m->CheckFirstTimeAppOpen();
                  }
              }));
}

// The flag is read before the load is requested, so the call that starts a load returns false even
// if the load fills at once.
bool AdNetworkAppLovin::Ready(AdType type, bool doRequest) {
    if (!isInitialized) return false;
    const bool ready = ready_[static_cast<std::size_t>(type)];
    if (!ready && doRequest) Load(type);
    return ready;
}

bool AdNetworkAppLovin::HasInterstitial(bool doRequest) { return Ready(AdType::Interstitial, doRequest); }

bool AdNetworkAppLovin::HasRewarded(bool doRequest) { return Ready(AdType::Rewarded, doRequest); }

void AdNetworkAppLovin::Present(AdType type) {
    services::AdSdk* sdk = Sdk();
    const std::size_t i = static_cast<std::size_t>(type);
    if (!isInitialized || !sdk || !ready_[i]) return;  // the SDK shows nothing without a ready ad
    const std::string network = services::kSimulatedFillNetwork;
    services::AdShowCallbacks cb;
    cb.paid = Guarded(alive_, [this, type, unit = UnitOf(type)](double r) { Revenue(type, unit, r); });
    cb.displayed = Guarded(alive_, [this, type, network] {
        if (type != AdType::AppOpen) Track(Status::Loaded, type, network);
        Track(Status::Show, type, network);
    });
    // AppLovin reports an app-open click and close as further Show statuses, as its SDK does.
    cb.clicked = Guarded(alive_, [this, type, network] {
        Track(type == AdType::AppOpen ? Status::Show : Status::Click, type, network);
    });
    // A reward is passed on as true as soon as it is earned. The closed callback sends false for
    // the same ad, so the manager can get both calls for one show.
    if (type == AdType::Rewarded)
        cb.rewarded = Guarded(alive_, [this] {
            if (AdsManager* m = Manager()) m->OnRewardedAdDismissed(true);
        });
    // Closing requests the next ad of the same format. For an interstitial the manager is told
    // before that load starts, for the other two after it.
    cb.closed = Guarded(alive_, [this, type, network] {
        AdsManager* m = Manager();
        if (type == AdType::AppOpen) {
            Track(Status::Show, type, network);
            Load(type);
            if (m) m->AppOpenDismissed();
        } else if (type == AdType::Interstitial) {
            Track(Status::Close, type, network);
            if (m) m->InterstitialDismissed();
            Load(type);
        } else {
            Track(Status::Close, type, network);
            Load(type);
            if (m) m->OnRewardedAdDismissed(false);
        }
    });
    // Cleared before Show, because Load refuses a slot that is still ready and the closed callback
    // could then not request the next ad.
    ready_[i] = false;
    if (sdk->Show(FormatOf(type), UnitOf(type), std::move(cb))) return;
    // Refused while another full-screen ad is up: the ad stays ready, a waiting caller gets
    // its answer.
    ready_[i] = true;
    // A refused interstitial gets no call here; its slot is simply ready again.
    if (AdsManager* m = Manager()) {
        if (type == AdType::Rewarded) m->OnRewardedAdDismissed(false);
        if (type == AdType::AppOpen) m->AppOpenDismissed();
    }
}

void AdNetworkAppLovin::ShowInterstitial() { Present(AdType::Interstitial); }

void AdNetworkAppLovin::ShowRewardedAd() {
    // The check also requests a missing ad. Present still runs after the log, but shows nothing
    // unless that load has already filled.
    if (!HasRewarded(true)) QM_Extensions::LogError("Applovin: Rewarded ad not ready");
    Present(AdType::Rewarded);
}

void AdNetworkAppLovin::ShowAppOpen() {
    QM_Extensions::LogDebug("Applovin: Show App open Called");
    if (AdsManager::ShowingAppOpen) return;
    if (!isInitialized) {
        QM_Extensions::LogDebug("Applovin : Not Initialized");
        return;
    }
    AdsManager* manager = Manager();
    if (ready_[static_cast<std::size_t>(AdType::AppOpen)]) {
        QM_Extensions::LogDebug("Applovin: Showing App open");
        // Done after the ready check, so the banners are not hidden when there is no app-open ad
        // to present.
        if (manager) manager->HideAllBanners(true, true);
        Present(AdType::AppOpen);
        return;
    }
    QM_Extensions::LogDebug("Applovin: App open not ready");
    // Requests an ad for a later call; this one can only be served by the fallback below.
    Load(AdType::AppOpen);
    // AdMob steps in only when AppLovin is the chosen app-open network. ShowingAppOpen is tested
    // again because a load that answers at once runs manager code, and the comparison with `this`
    // prevents endless recursion.
    const AdsSetting* s = Settings();
    if (manager && s && s->appOpenSdkType == AdSdkType::Applovin && !AdsManager::ShowingAppOpen)
        if (manager->admob && manager->admob != this) manager->admob->ShowAppOpen();
}

void Describe(engine::TypeBuilder<AdNetworkAppLovin>&) {}

}  // namespace QuillmoorMonetization::AdsManagement
