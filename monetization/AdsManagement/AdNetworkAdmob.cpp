/*
 * Runs one ad network from the consent question through start-up to loading and showing banners,
 * rectangles, interstitial, rewarded and app-open ads. Settings and unit lists come from the
 * AdsManager on the same object, which is also told when full-screen ads end. Each load raises a
 * generation number for its format, and its callbacks compare the number they captured, so answers
 * for a replaced ad are ignored. When a unit has no fill, most formats move on to the next one in
 * their list through a stored index. Nothing loads before Initialize has succeeded, since
 * OnInitialized makes the first requests.
 */
#include "monetization/AdsManagement/AdNetworkAdmob.h"

#include <cmath>
#include <random>

#include "engine/device/Device.h"
#include "engine/storage/Storage.h"
#include "monetization/AdsManagement/AdNetworkAppLovin.h"
#include "monetization/AdsManagement/AdsManager.h"
#include "monetization/AdsManagement/NetworkSupport.h"
#include "monetization/AdsManagement/RevenueManager.h"
#include "monetization/FirebaseManager.h"
#include "monetization/GameLog.h"
#include "monetization/MonetizationKeys.h"
#include "monetization/QM_Extensions.h"
#include "services/AdServices.h"
#include "services/GameAnalytics.h"

// The hashed identifier of the test device, a setting of the build.
#ifndef QM_ADMOB_TEST_DEVICE_HASH
#define QM_ADMOB_TEST_DEVICE_HASH "333422B3F7088CEC57E7E9C24342C760"
#endif

namespace QuillmoorMonetization::AdsManagement {

using EventsTracking::EventsTracker;
using detail::FormatOf;
using Status = AdsImpressionStatusType;

namespace {

// AdType has six values, 0 to 5, which index the generations directly, so 6 is the first free
// slot.
constexpr std::size_t kCollapsible = 6;  // generation slot of the collapsible banner

std::string NewGuid() {
    // Seeded once per thread and then reused, so concurrent callers do not share generator state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> hex(0, 15);
    std::string out;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        int v = hex(rng);
        if (i == 12) v = 4;                  // version 4
        // Keeps the two low bits of the random digit and sets the high one: 13 becomes 8 + 1 = 9,
        // so the digit is 8, 9, a or b.
        if (i == 16) v = 8 + (v & 3);        // variant 10xx
        out += "0123456789abcdef"[v];
    }
    return out;
}

}  // namespace

// Nothing starts here; the network waits for ShowConsentAndInitialize or Initialize to be called.
void AdNetworkAdmob::Awake() {}

void AdNetworkAdmob::LateUpdate() { handoff_.Drain(); }

// Callbacks handed to the SDK capture this component, so the handoff is closed when the component
// is destroyed.
void AdNetworkAdmob::OnDestroy() { handoff_.Close(); }

// Null when the engine has no ad services; the requests and shows below check for that and give up
// quietly.
services::AdSdk* AdNetworkAdmob::Sdk() const {
    auto* ads = engine().Get<services::AdServices>();
    return ads ? &ads->admob() : nullptr;
}

AdsManager* AdNetworkAdmob::Manager() const { return GetComponent<AdsManager>(); }

const AdsSetting* AdNetworkAdmob::Settings() const {
    auto* m = Manager();
    return m ? &m->adsSettings : nullptr;
}

const char* AdNetworkAdmob::TestDeviceHash() { return QM_ADMOB_TEST_DEVICE_HASH; }

const std::vector<std::string>* AdNetworkAdmob::UnitList(AdType type) const {
    const AdsSetting* s = Settings();
    if (!s) return nullptr;
    switch (type) {
        case AdType::Banner: return &s->bannerIds;
        case AdType::Mrec: return &s->mrecIds;
        case AdType::Interstitial: return &s->interstitialIds;
        case AdType::Rewarded: return &s->rewardedIds;
        case AdType::AppOpen: return &s->appOpenIds;
        // Native ads have no list here, so outside test mode they never yield a unit.
        case AdType::NativeAd: break;
    }
    return nullptr;
}

// An empty string means there is no unit to ask for, and the request methods stop on it.
std::string AdNetworkAdmob::Unit(AdType type, int index) const {
    const AdsSetting* s = Settings();
    if (!s) return {};
    // Test mode ignores the index, and a rectangle borrows the banner's test unit.
    if (s->testAds) return QM_Extensions::GetAdmobTestID(type == AdType::Mrec ? AdType::Banner : type).value_or("");
    const auto* list = UnitList(type);
    if (!list || index < 0 || index >= static_cast<int>(list->size())) return {};
    return (*list)[static_cast<std::size_t>(index)];
}

bool AdNetworkAdmob::HasUnit(AdType type, int index) const {
    const AdsSetting* s = Settings();
    const auto* list = UnitList(type);
    const int n = list ? static_cast<int>(list->size()) : 0;
    // With test ads a single test unit stands for the list.
    return index >= 0 && index < (s && s->testAds ? std::max(n, 1) : n);
}

void AdNetworkAdmob::Track(Status status, AdType type, const char* label) {
    auto* tracker = EventsTracker::Instance;
    auto* manager = Manager();
    // Without a tracker or a manager the event is dropped, since the call location comes from the
    // manager.
    if (!tracker || !manager) return;
    tracker->TrackAdImpressionStatus(status, type, manager->GetLastCallLocation(type), 0, AdSdkType::Admob, label, "");
}

void AdNetworkAdmob::Paid(const AdmobImpressionData& imp, double revenueUsd) {
    // Revenue is converted to whole millionths of a dollar, rounded to the nearest: 0.0025 becomes
    // 2500. The value lives only for this call, so the receiver must not keep the pointer.
    AdValue value{static_cast<long long>(std::llround(revenueUsd * 1e6)), "USD"};
    RevenueManager::ReportRevenue_Admob(&value, imp);
}

bool& AdNetworkAdmob::Held(AdType type) {
    // Anything but interstitial and rewarded ends up on the app-open flag, so call this only for
    // the three full-screen formats.
    return type == AdType::Interstitial ? _interstitialAd : type == AdType::Rewarded ? _rewardedAd : _appOpenAd;
}

int& AdNetworkAdmob::IndexOf(AdType type) {
    switch (type) {
        case AdType::Banner: return _bannerIndex;
        case AdType::Mrec: return _mrecIndex;
        case AdType::Interstitial: return _interIndex;
        case AdType::Rewarded: return _rewardIndex;
        // The default serves app-open, and native ads would share its index.
        default: return _appOpenIndex;
    }
}

AdmobImpressionData& AdNetworkAdmob::ImpOf(AdType type) {
    switch (type) {
        case AdType::Banner: return _bannerImp;
        case AdType::Mrec: return _mrecImp;
        case AdType::Interstitial: return _interImp;
        case AdType::Rewarded: return _rewardedImp;
        default: return _appOpenImp;
    }
}

// ---- rules ----

std::pair<int, int> AdNetworkAdmob::MrecSize(float dpi) {
    // The size is scaled inversely to a density of 480: at 480 it stays 300 by 250, at 240 the
    // factor is 0.5 and it becomes 600 by 500.
    const float f = dpi / 480.0f;
    // Written as a negated comparison so that NaN is caught along with zero and negative
    // densities.
    if (!(f > 0) || !std::isfinite(f)) return {300, 250};  // a device without a density keeps the format's own
    return {static_cast<int>(300.0f / f), static_cast<int>(250.0f / f)};
}

char AdNetworkAdmob::PersonalizationConsent(const std::string& purposes) {
    // Positions are zero-based, so they stand for purposes 1, 2, 3, 4, 7, 9 and 10. One refused or
    // absent purpose gives '0': a string of only four ones fails at position 6, and so does an
    // empty string at position 0.
    for (std::size_t i : {0u, 1u, 2u, 3u, 6u, 8u, 9u})
        if (i >= purposes.size() || purposes[i] != '1') return '0';
    return '1';
}

// ---- consent and start ----

void AdNetworkAdmob::ShowConsentAndInitialize() {
    const AdsSetting* s = Settings();
    auto* ads = engine().Get<services::AdServices>();
    // The question is skipped when it is switched off, was settled in an earlier run, or cannot be
    // asked for lack of settings or services.
    if (!s || !s->showConsentMsg || MonetizationKeys::Get(engine(), MonetizationKeys::ConsentAcquired) == 1 || !ads) {
        Initialize();
        return;
    }
    services::ConsentPlatform::RequestParameters params;
    params.tagForUnderAgeOfConsent = s->tagForUnderAgeOfConsent;
    params.debugGeography = static_cast<int>(s->debugGeography);
    // The test device is named only in test mode, so a normal build asks as an ordinary device.
    if (s->testAds) params.testDeviceHashedIds.push_back(TestDeviceHash());
    ads->consent().RequestInfoUpdate(std::move(params),
                                     OnMain([this](const std::string& error) { ConsentUpdated(error); }));
}

void AdNetworkAdmob::ConsentUpdated(const std::string& error) {
    auto* ads = engine().Get<services::AdServices>();
    if (!error.empty() || !ads) {
        Initialize();  // an unanswered consent check must not keep ads off for good
        return;
    }
    // A form is needed, so initialization waits for ConsentFormDismissed.
    if (ads->consent().status() == services::ConsentPlatform::Status::Required) {
        ads->consent().LoadAndShowFormIfRequired(
            OnMain([this](const std::string& formError) { ConsentFormDismissed(formError); }));
        return;
    }
    Initialize();
    // Remembered so that later starts skip the consent check. The error path does not set it, so
    // the question is asked again next time.
    MonetizationKeys::Set(engine(), MonetizationKeys::ConsentAcquired, 1);
}

void AdNetworkAdmob::ConsentFormDismissed(const std::string& error) {
    auto* ads = engine().Get<services::AdServices>();
    if (!error.empty() || !ads) {
        Initialize();
        return;
    }
    // If ads may still not be requested, the network stays off and nothing is remembered, yet the
    // stored consent is forwarded below all the same.
    if (ads->consent().CanRequestAds()) {
        Initialize();
        MonetizationKeys::Set(engine(), MonetizationKeys::ConsentAcquired, 1);
    }
    // Indexed by the numeric value of the status, so the order and number of names must match the
    // consent platform's Status values.
    static constexpr const char* kStatusNames[] = {"Unknown", "NotRequired", "Required", "Obtained"};
    QM_Extensions::LogDebug(std::string("Debug Consent=>") + kStatusNames[static_cast<int>(ads->consent().status())]);
    StartCoroutine(ForwardConsent());
}

// Forwards the consent the platform stored to Firebase and Adjust, once Firebase has started
// and 5 more seconds of game time have passed.
engine::Task AdNetworkAdmob::ForwardConsent() {
    // Read before the waits, so the values forwarded are those stored when the form was dismissed.
    const std::string purposes = MonetizationKeys::Get(engine(), MonetizationKeys::IABTCF_PurposeConsents);
    const int gdprApplies = MonetizationKeys::Get(engine(), MonetizationKeys::IABTCF_gdprApplies);
    const char c = PersonalizationConsent(purposes);
    // If Firebase never starts, the coroutine stays here and forwards nothing.
    co_await engine::WaitUntil([] { return FirebaseManager::hasInitialized; });
    co_await engine::WaitForSeconds(5);
    QM_Extensions::UpdateAdjustConsentOptions(engine(), std::to_string(gdprApplies), c, c);
    QM_Extensions::SendFirebaseConsentDetail(engine(), c);
}

void AdNetworkAdmob::Initialize() {
    // Several consent paths can end here, so a start that is done or still running is not
    // repeated.
    if (isInitialized || initializing_) return;
    QM_Extensions::LogDebug("Admob: Initializing");
    services::AdSdk* sdk = Sdk();
    if (!sdk) return;
    initializing_ = true;
    sdk->Initialize(OnMain([this](bool ready) {
        // Cleared whatever the outcome, so a failed start can be tried again by a later call.
        initializing_ = false;
        if (ready) OnInitialized();
    }));
}

void AdNetworkAdmob::OnInitialized() {
    // Set before the requests and the event, so a listener that asks for an ad is not turned away
    // as uninitialized.
    isInitialized = true;
    QM_Extensions::LogDebug("Admob: Initialized");
    if (auto* ga = services::GameAnalytics::Of(engine())) ga->NewDesignEvent("Admob:Init");
    const AdsSetting* s = Settings();
    RequestFullScreen(AdType::Rewarded);
    // Only one banner kind is loaded. The rectangle is not requested here; its first load comes
    // from ShowMrec or a direct request.
    if (s && s->useAdmobCollapsableBanner) RequestCollapsableBanner();
    else RequestBanner();
    RequestFullScreen(AdType::Interstitial);
    RequestAppOpen();
    AdsManager::OnAdmobInitSuccess.Raise();
}

// ---- plain banner ----

void AdNetworkAdmob::RequestBanner() {
    QM_Extensions::LogDebug("Admob: Creating Banner, index: " + std::to_string(_bannerIndex));
    services::AdSdk* sdk = Sdk();
    const AdsSetting* s = Settings();
    const std::string unit = Unit(AdType::Banner, _bannerIndex);
    if (!sdk || !s || unit.empty()) return;
    if (_bannerView.exists) sdk->Destroy(services::AdFormat::Banner);
    // Raised after the old view is destroyed, so that view's late callbacks no longer match and
    // are ignored.
    const unsigned gen = ++generation_[static_cast<std::size_t>(AdType::Banner)];
    _bannerImp = {unit, AdType::Banner};
    _bannerView = {true, false};
    auto* device = engine().Get<engine::DeviceServices>();
    // The half width is fixed at 320; the full width is the device's screen width, or 0 when there
    // are no device services.
    const int width = s->admobBannerSize == BannerWidth::Half ? 320 : device ? device->info().screenWidth : 0;
    sdk->SetViewLayout(services::AdFormat::Banner, {width, 50, std::string(engine::EnumName(s->admobBannerPos))});
    // Holds the number of this request by value and compares it with the live counter when a
    // callback runs.
    auto current = [this, gen] { return generation_[static_cast<std::size_t>(AdType::Banner)] == gen; };
    services::AdShowCallbacks view;
    // Reads _bannerImp only after the generation check, so the revenue is booked to the unit this
    // request loaded.
    view.paid = OnMain([this, current](double r) { if (current()) Paid(_bannerImp, r); });
    view.clicked = OnMain([this, current] { if (current()) Track(Status::Click, AdType::Banner); });
    view.collapsed = OnMain([this, current] { if (current()) Track(Status::Close, AdType::Banner); });
    sdk->Load(services::AdFormat::Banner, unit, OnMain([this, current](bool filled, const std::string&) {
                  if (!current()) return;
                  services::AdSdk* sdk = Sdk();
                  if (!filled) {
                      // With two units, a failure on 0 requests 1, and a failure on 1 finds no
                      // unit 2, so DestroyBanner rewinds to 0. That bounds the run to one pass
                      // through the list, and the next ShowBanner starts it afresh.
                      ++_bannerIndex;
                      if (HasUnit(AdType::Banner, _bannerIndex)) RequestBanner();
                      else DestroyBanner();
                      Track(Status::NoInventory, AdType::Banner);
                      return;
                  }
                  _bannerView.loaded = true;
                  Track(Status::Loaded, AdType::Banner);
                  QM_Extensions::LogDebug("admob: Banner Ad Loaded");
                  // A loaded banner starts hidden, and the status is reset so that a following
                  // ShowBanner is not turned away as already showing.
                  if (sdk) sdk->Hide(services::AdFormat::Banner);
                  _bannerStatus = false;
                  const AdsSetting* s = Settings();
                  // The manager is asked only when this network is the one that serves banners or
                  // the collapsible form is in use.
                  if (s && (s->bannerAdSdkType == AdSdkType::Admob || s->useAdmobCollapsableBanner))
                      if (AdsManager* m = Manager()) m->CheckShowBannerOnLoad();
              }),
              view);
}

void AdNetworkAdmob::ShowBanner() {
    QM_Extensions::LogDebug("Admob: Show Banner Called");
    if (!isInitialized) {
        QM_Extensions::LogDebug("Admob: Not Initialized");
        return;
    }
    if (_bannerStatus) return;
    const AdsSetting* s = Settings();
    if (s && s->useAdmobCollapsableBanner) {
        // In this mode every show makes a new request, because the collapsible banner shows itself
        // as part of its request.
        RequestCollapsableBanner();
        return;
    }
    services::AdSdk* sdk = Sdk();
    // The view counts as existing from the moment its request starts, not from the moment the ad
    // arrives.
    if (!_bannerView.exists || !sdk) {
        RequestBanner();  // shows through a later request or the banner-on-load check
        return;
    }
    QM_Extensions::LogDebug("Admob: Showing Banner");
    _bannerStatus = true;
    AdsManager::BannerIsVisible = true;
    // The generation is read but not raised, because showing belongs to the load already made. A
    // new load or DestroyBanner makes these handlers stale.
    const unsigned gen = generation_[static_cast<std::size_t>(AdType::Banner)];
    auto current = [this, gen] { return generation_[static_cast<std::size_t>(AdType::Banner)] == gen; };
    services::AdShowCallbacks view;
    view.paid = OnMain([this, current](double r) { if (current()) Paid(_bannerImp, r); });
    view.clicked = OnMain([this, current] { if (current()) Track(Status::Click, AdType::Banner); });
    view.collapsed = OnMain([this, current] { if (current()) Track(Status::Close, AdType::Banner); });
    sdk->Show(services::AdFormat::Banner, _bannerImp.adUnit, view);
    Track(Status::Show, AdType::Banner);
}

void AdNetworkAdmob::HideBanner() {
    // Hiding keeps the view and its generation, so the same ad can be shown again without a new
    // request.
    if (_bannerView.exists)
        if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Banner);
    AdsManager::BannerIsVisible = false;
    _bannerStatus = false;
}

void AdNetworkAdmob::DestroyBanner() {
    // Raised even when there is no view, so a load still under way cannot bring the banner back
    // after it was destroyed.
    ++generation_[static_cast<std::size_t>(AdType::Banner)];
    if (_bannerView.exists)
        if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Banner);
    _bannerIndex = 0;
    _bannerView = {};
    _bannerStatus = false;
}

// ---- collapsible banner ----

void AdNetworkAdmob::RequestCollapsableBanner() {
    QM_Extensions::LogDebug("RequestCollapsableBanner");
    services::AdSdk* sdk = Sdk();
    const AdsSetting* s = Settings();
    const std::string unit = Unit(AdType::Banner, _bannerIndex);
    if (!sdk || !s || unit.empty()) return;
    // Both banner kinds use the SDK's single banner format but have separate view records and
    // generations here.
    if (_collapsableBannerView.exists) sdk->Destroy(services::AdFormat::Banner);
    const unsigned gen = ++generation_[kCollapsible];
    _bannerImp = {unit, AdType::Banner};
    _collapsableBannerView = {true, false};
    auto* device = engine().Get<engine::DeviceServices>();
    const int width = s->admobBannerSize == BannerWidth::Half ? 320 : device ? device->info().screenWidth : 0;
    // Placed at the bottom whatever admobBannerPos says, to match the anchor of the collapsible
    // form.
    sdk->SetViewLayout(services::AdFormat::Banner, {width, 50, "Bottom"});
    // The request asks for the collapsible form, anchored at the bottom, with a fresh id.
    const std::string requestId = NewGuid();
    engine().trace().Write("ad_request_extras",
                           {{"network", "admob"}, {"collapsible", "bottom"}, {"collapsible_request_id", requestId}});
    QM_Extensions::LogDebug("collapsible=>");
    auto current = [this, gen] { return generation_[kCollapsible] == gen; };
    services::AdShowCallbacks view;
    view.paid = OnMain([this, current](double r) { if (current()) Paid(_bannerImp, r); });
    view.clicked = OnMain([this, current] {
        if (current()) Track(Status::Click, AdType::Banner, "Collaps_Banner_Admob");
    });
    view.collapsed = OnMain([this, current] {
        if (current()) Track(Status::Close, AdType::Banner, "Collaps_Banner_Admob");
    });
    sdk->Load(services::AdFormat::Banner, unit, OnMain([this, current](bool filled, const std::string&) {
                  if (!current()) return;
                  if (!filled) {
                      RequestCollapsableBanner();  // asked again at once, as the SDK expects
                      return;
                  }
                  _collapsableBannerView.loaded = true;
                  Track(Status::Loaded, AdType::Banner, "Collaps_Banner_Admob");
                  QM_Extensions::LogDebug("admob: CollapsBanner Ad Loaded");
                  // Show was already called right after Load, so a fill means the banner is on
                  // screen, and only the flags and events are left to update.
                  _bannerStatus = true;
                  AdsManager::BannerIsVisible = true;
                  Track(Status::Show, AdType::Banner, "Collaps_Banner_Admob");
              }),
              view);
    // Does not wait for the load's answer, unlike the plain banner, which is shown by a separate
    // ShowBanner call.
    sdk->Show(services::AdFormat::Banner, unit, view);
}

void AdNetworkAdmob::DestroyCollapibleBanner() {
    ++generation_[kCollapsible];
    if (_collapsableBannerView.exists)
        if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Banner);
    // The unit index is shared with the plain banner, so this rewinds both.
    _bannerIndex = 0;
    _collapsableBannerView = {};
    _bannerStatus = false;
}

// ---- MREC ----

void AdNetworkAdmob::RequestMrec() {
    services::AdSdk* sdk = Sdk();
    AdsManager* manager = Manager();
    const std::string unit = Unit(AdType::Mrec, _mrecIndex);
    // The manager is required because it holds the rectangle's screen position.
    if (!sdk || !manager || unit.empty()) return;
    if (_mrecView.exists) sdk->Destroy(services::AdFormat::Mrec);
    const unsigned gen = ++generation_[static_cast<std::size_t>(AdType::Mrec)];
    _mrecImp = {unit, AdType::Mrec};
    _mrecView = {true, false};
    auto* device = engine().Get<engine::DeviceServices>();
    // Without device services the density falls back to 480, which leaves the format at 300 by
    // 250.
    auto [w, h] = MrecSize(device ? device->info().dpi : 480.0f);
    sdk->SetViewLayout(services::AdFormat::Mrec, {w, h, std::string(engine::EnumName(manager->AdmobMRECPos))});
    auto current = [this, gen] { return generation_[static_cast<std::size_t>(AdType::Mrec)] == gen; };
    services::AdShowCallbacks view;
    view.paid = OnMain([this, current](double r) { if (current()) Paid(_mrecImp, r); });
    view.clicked = OnMain([this, current] { if (current()) Track(Status::Click, AdType::Mrec); });
    view.collapsed = OnMain([this, current] { if (current()) Track(Status::Close, AdType::Mrec); });
    sdk->Load(services::AdFormat::Mrec, unit, OnMain([this, current](bool filled, const std::string&) {
                  if (!current()) return;
                  if (filled) {
                      // The loaded rectangle is only noted here; showing it waits for ShowMrec.
                      _mrecView.loaded = true;
                      return;
                  }
                  // Walks the unit list as the plain banner does, and DestroyMrec rewinds the
                  // index after the last one.
                  ++_mrecIndex;
                  if (HasUnit(AdType::Mrec, _mrecIndex)) {
                      RequestMrec();
                  } else {
                      DestroyMrec();
                  }
              }),
              view);
}

void AdNetworkAdmob::ShowMrec() {
    if (!isInitialized) {
        Debugger::GameLog::LogError("Admob is not initialized");
        return;
    }
    if (_mrecStatus) return;
    services::AdSdk* sdk = Sdk();
    // The first call without a view only starts the load and returns, so the rectangle appears on
    // a later call.
    if (!_mrecView.exists || !sdk) {
        RequestMrec();
        return;
    }
    // Loaded is reported here and not when the ad arrives, so rectangles that are never shown
    // leave no Loaded event.
    Track(Status::Loaded, AdType::Mrec);
    Track(Status::Show, AdType::Mrec);
    _mrecStatus = true;
    AdsManager::MrecIsVisible = true;
    const unsigned gen = generation_[static_cast<std::size_t>(AdType::Mrec)];
    auto current = [this, gen] { return generation_[static_cast<std::size_t>(AdType::Mrec)] == gen; };
    services::AdShowCallbacks view;
    view.paid = OnMain([this, current](double r) { if (current()) Paid(_mrecImp, r); });
    view.clicked = OnMain([this, current] { if (current()) Track(Status::Click, AdType::Mrec); });
    view.collapsed = OnMain([this, current] { if (current()) Track(Status::Close, AdType::Mrec); });
    sdk->Show(services::AdFormat::Mrec, _mrecImp.adUnit, view);
}

void AdNetworkAdmob::HideMrec() {
    // The flags below are cleared even without a view, so the state is consistent whichever way
    // the rectangle went.
    if (_mrecView.exists)
        if (auto* sdk = Sdk()) sdk->Hide(services::AdFormat::Mrec);
    AdsManager::MrecIsVisible = false;
    _mrecStatus = false;
}

void AdNetworkAdmob::DestroyMrec() {
    // Invalidates callbacks still on their way, including a load answer that would otherwise mark
    // the cleared view as loaded.
    ++generation_[static_cast<std::size_t>(AdType::Mrec)];
    if (_mrecView.exists)
        if (auto* sdk = Sdk()) sdk->Destroy(services::AdFormat::Mrec);
    _mrecStatus = false;
    _mrecView = {};
    _mrecIndex = 0;
}

// Prepares a rectangle view at the format's own 300 by 250 without loading an ad, unlike
// RequestMrec, which scales the size by density.
void AdNetworkAdmob::CreateMrecView() {
    services::AdSdk* sdk = Sdk();
    AdsManager* manager = Manager();
    if (!sdk || !manager) return;
    if (_mrecView.exists) DestroyMrec();
    // Read only after DestroyMrec, which rewinds the index to the first unit.
    const std::string unit = Unit(AdType::Mrec, _mrecIndex);
    if (unit.empty()) return;
    ++generation_[static_cast<std::size_t>(AdType::Mrec)];
    _mrecView = {true, false};
    _mrecImp = {unit, AdType::Mrec};
    sdk->SetViewLayout(services::AdFormat::Mrec, {300, 250, std::string(engine::EnumName(manager->AdmobMRECPos))});
}

// ---- interstitial and rewarded ----

void AdNetworkAdmob::RequestFullScreen(AdType type) {
    services::AdSdk* sdk = Sdk();
    // Serves interstitial and rewarded ads, each with its own index, flag and generation; app-open
    // has its own request because of its retry limit.
    const std::string unit = Unit(type, IndexOf(type));
    if (!sdk || unit.empty()) return;
    Held(type) = false;  // the previous ad goes, with its handlers
    const unsigned gen = ++generation_[static_cast<std::size_t>(type)];
    ImpOf(type) = {unit, type};
    sdk->Load(FormatOf(type), unit, OnMain([this, type, gen](bool filled, const std::string&) {
                  // An answer for a replaced request is dropped, so it can neither mark the new ad
                  // as held nor advance the unit index.
                  if (generation_[static_cast<std::size_t>(type)] != gen) return;
                  if (filled) Held(type) = true;
                  else FullScreenLoadFailed(type);
              }));
}

void AdNetworkAdmob::FullScreenLoadFailed(AdType type) {
    // A reference, so the increment changes the stored index that RequestFullScreen reads next.
    // With two units, failures on 0 and 1 lead to index 2, which is rewound to 0, and the run
    // stops.
    int& index = IndexOf(type);
    ++index;
    if (HasUnit(type, index)) RequestFullScreen(type);
    else index = 0;  // loads again at the next availability question or close
    Track(Status::NoInventory, type);
}

// Answers whether an ad can be shown now and, with doRequest, starts a load when the answer is no.
// That load cannot change the current answer, so false is returned even if a request was just
// made.
bool AdNetworkAdmob::Has(AdType type, bool doRequest) {
    if (!isInitialized) return false;
    if (Held(type)) {
        auto* ads = engine().Get<services::AdServices>();
        // A held ad is not ready while another full-screen ad is up. With doRequest it is then
        // given up for a fresh request.
        const bool ready = !(ads && ads->showingFullScreen());
        if (ready || !doRequest) return ready;
    } else if (!doRequest) {
        return false;
    }
    RequestFullScreen(type);
    return false;
}

bool AdNetworkAdmob::HasInterstitial(bool doRequest) { return Has(AdType::Interstitial, doRequest); }

bool AdNetworkAdmob::HasRewarded(bool doRequest) { return Has(AdType::Rewarded, doRequest); }

void AdNetworkAdmob::Present(AdType type) {
    services::AdSdk* sdk = Sdk();
    if (!sdk || !Held(type)) return;
    const unsigned gen = generation_[static_cast<std::size_t>(type)];
    // A copy, because the close handler requests the next ad and overwrites the shared record.
    // Revenue reported after that still goes to the ad that earned it, which is why the paid
    // handler has no generation check.
    const AdmobImpressionData imp = ImpOf(type);
    auto current = [this, type, gen] { return generation_[static_cast<std::size_t>(type)] == gen; };
    Track(Status::Loaded, type);
    Track(Status::Show, type);
    services::AdShowCallbacks cb;
    cb.paid = OnMain([this, imp](double r) { Paid(imp, r); });
    if (type == AdType::AppOpen) {
        cb.displayed = OnMain([this, current] { if (current()) _mIsShowingAppOpenAd = true; });
        cb.closed = OnMain([this, current] {
            if (!current()) return;
            Track(Status::Close, AdType::AppOpen);
            _appOpenIndex = 0;
            // Clears the showing flag before the next load, so ShowAppOpen is open again by the
            // time the manager hears of the dismissal.
            DestroyAppOpen();
            RequestAppOpen();
            if (AdsManager* m = Manager()) m->AppOpenDismissed();
        });
    } else {
        cb.displayed = OnMain([this, type, current] { if (current()) Track(Status::Click, type); });
        if (type == AdType::Rewarded)
            cb.rewarded = OnMain([this] {
                // The close handler reports false as well, so an earned reward leads to two calls,
                // and this is the one that grants it.
                if (AdsManager* m = Manager()) m->OnRewardedAdDismissed(true);
            });
        cb.closed = OnMain([this, type, current] {
            if (!current()) return;
            Track(Status::Close, type);
            AdsManager* m = Manager();
            if (type == AdType::Interstitial && m) m->InterstitialDismissed();
            // After each close the search starts again from the first unit, whichever one filled
            // this time.
            IndexOf(type) = 0;
            RequestFullScreen(type);
            if (type == AdType::Rewarded && m) m->OnRewardedAdDismissed(false);
        });
    }
    // A false result means the ad was not shown. An interstitial or rewarded ad stays held in that
    // case and can be presented later; after a successful show, the reload on close clears the
    // flag.
    if (sdk->Show(FormatOf(type), imp.adUnit, std::move(cb))) return;
    // The SDK refused (another full-screen ad is up). The waiting caller still gets its answer,
    // and an app-open ad counts as failed to present.
    AdsManager* m = Manager();
    if (type == AdType::Rewarded && m) m->OnRewardedAdDismissed(false);
    if (type == AdType::AppOpen) {
        // Gives up the held ad and loads from the next unit, within the retry limit.
        LoadNextAppOpen();
        if (m) m->AppOpenDismissed();
    }
}

void AdNetworkAdmob::ShowInterstitial() { Present(AdType::Interstitial); }

void AdNetworkAdmob::ShowRewardedAd() { Present(AdType::Rewarded); }

// ---- app-open ----

void AdNetworkAdmob::RequestAppOpen() {
    QM_Extensions::LogDebug("Admob: Loading App open");
    services::AdSdk* sdk = Sdk();
    const std::string unit = Unit(AdType::AppOpen, _appOpenIndex);
    if (!sdk || unit.empty()) return;
    // Set only once a request is certain; set any earlier, a missing unit would leave it on and
    // block ShowAppOpen from loading again.
    _loadingAppOpen = true;
    _appOpenAd = false;
    const unsigned gen = ++generation_[static_cast<std::size_t>(AdType::AppOpen)];
    _appOpenImp = {unit, AdType::AppOpen};
    sdk->Load(services::AdFormat::AppOpen, unit, OnMain([this, gen](bool filled, const std::string& error) {
                  // Leaves before touching the loading flag, which by now belongs to the newer
                  // request.
                  if (generation_[static_cast<std::size_t>(AdType::AppOpen)] != gen) return;
                  _loadingAppOpen = false;
                  if (!filled) {
                      QM_Extensions::LogDebug("Admob: App open Not Loaded");
                      if (!error.empty()) QM_Extensions::LogDebug("App open error is " + error);
                      LoadNextAppOpen();
                      return;
                  }
                  QM_Extensions::LogDebug("Admob: App open Loaded");
                  _appOpenAd = true;
                  // A fill restores the full number of retries for the next run of failures.
                  currentAppOpenLoadingTry = 0;
                  if (AdsManager* m = Manager()) m->CheckFirstTimeAppOpen();
              }));
}

void AdNetworkAdmob::LoadNextAppOpen() {
    ++_appOpenIndex;
    QM_Extensions::LogDebug("Loading Next App open : Index: " + std::to_string(_appOpenIndex));
    _appOpenAd = false;
    // Wraps around instead of stopping. With two units and a limit of 3, a failure on 0 is
    // followed by requests for 1, 0 and 1, after which the index rests at 0.
    if (!HasUnit(AdType::AppOpen, _appOpenIndex)) _appOpenIndex = 0;
    // A bounded run of retries, cycling through the units, so a network without fill is not
    // asked forever.
    if (currentAppOpenLoadingTry < maxAppOpenLoadingTries) {
        // Counted before the request, so the limit holds even if the answer were to come back at
        // once.
        ++currentAppOpenLoadingTry;
        RequestAppOpen();
    }
}

void AdNetworkAdmob::DestroyAppOpen() {
    QM_Extensions::LogDebug("Admob: Destroying App open");
    // Clears only the local flags; no SDK call is made and the generation stays as it is.
    _appOpenAd = false;
    _mIsShowingAppOpenAd = false;
}

void AdNetworkAdmob::ShowAppOpen() {
    QM_Extensions::LogDebug("Admob: Show App open Called");
    // The manager's flag is shared between networks, while the one checked next covers only this
    // network's own ad.
    if (AdsManager::ShowingAppOpen) return;
    if (!isInitialized || _mIsShowingAppOpenAd) {
        QM_Extensions::LogDebug("Admob: Either Not Initialized or Already Showing App open");
        return;
    }
    AdsManager* manager = Manager();
    // Taken before Present, which can clear the flag when the SDK refuses. The pass-on below has
    // to depend on what was held on entry, or a refused ad would also be handed to the other
    // network.
    const bool held = _appOpenAd;
    if (held) {
        QM_Extensions::LogDebug("Admob: Showing App open");
        // Banners are taken down before the ad is presented, so they do not stay up around it.
        if (manager) manager->HideAllBanners(true, true);
        Present(AdType::AppOpen);
    } else if (!_loadingAppOpen) {
        QM_Extensions::LogDebug("Admob: App open was null");
        // A new request to show starts with the full number of retries, even if the previous run
        // used them up.
        currentAppOpenLoadingTry = 0;
        RequestAppOpen();
        Track(Status::NoInventory, AdType::AppOpen);
    }
    // The preferred network passes a request it cannot serve to the other one, which does not
    // pass it back (it is not the preferred one).
    const AdsSetting* s = Settings();
    // Applies also while a load is already running. That load carries on, so its ad can serve a
    // later call.
    if (!held && manager && s && s->appOpenSdkType == AdSdkType::Admob && !AdsManager::ShowingAppOpen)
        if (manager->applovin && manager->applovin != this) manager->applovin->ShowAppOpen();
}

void Describe(engine::TypeBuilder<AdNetworkAdmob>& b) {
    // Only the retry limit is registered here; units and positions come from the manager.
    b.Field("maxAppOpenLoadingTries", &AdNetworkAdmob::maxAppOpenLoadingTries);
}

}  // namespace QuillmoorMonetization::AdsManagement
