/*
 * Gives the library its platform and device answers, debug toasts, consent forwarding and text
 * formatting. Platform and memory questions go to the engine's DeviceServices first and fall back
 * to build-time or system values without it. The registered settings and their engine are
 * process-wide state, so LogDebugText shows nothing until SetAdsSettings has supplied both.
 */
#include "monetization/QM_Extensions.h"

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/device/Device.h"
#include "monetization/AdsSetting.h"
#include "monetization/MonetizationKeys.h"
#include "services/OutsideServices.h"

namespace QuillmoorMonetization {

namespace {

// Both pointers are borrowed: the settings and the engine must outlive their registration, or be
// cleared first by passing null settings.
const AdsManagement::AdsSetting* g_settings = nullptr;
engine::Engine* g_settingsEngine = nullptr;

engine::DeviceServices* Device(engine::Engine& engine) { return engine.Get<engine::DeviceServices>(); }

// Null becomes empty text and strings lose their quotes, where dump would write null and quoted
// text. Integers, booleans and nested values do go through dump.
std::string ValueText(const engine::Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return FormatNumber(v.get<double>());
    return v.dump();
}

// Removes the separator the loops leave behind: "{a : 1, " becomes "{a : 1}", and a lone "{"
// becomes "{}". Commas and spaces ending the last value go as well, so a null value gives "{a :}".
std::string Finish(std::string text) {
    while (!text.empty() && (text.back() == ',' || text.back() == ' ')) text.pop_back();
    return text + "}";
}

}  // namespace

bool QM_Extensions::InternetAvailable(engine::Engine& engine) {
    if (auto* d = engine.Get<engine::DeviceServices>()) return d->info().internetReachable;
    if (auto* s = services::Find(&engine)) return s->InternetReachable();
    // With neither source to ask, a connection is assumed.
    return true;
}


// A query with a side effect: the first call stores the mark and returns false, later ones find it
// and return true. Without a store nothing can be remembered, so the answer stays false.
bool QM_Extensions::ShowAppOpenAfterwards(engine::Engine& engine) {
    if (!MonetizationKeys::Store(engine)) return false;
    if (MonetizationKeys::Has(engine, MonetizationKeys::ShowAppOpenAfterwards)) return true;
    MonetizationKeys::Mark(engine, MonetizationKeys::ShowAppOpenAfterwards);
    return false;
}

// These are Google's public test ad units; Banner and Mrec share one.
std::optional<std::string> QM_Extensions::GetAdmobTestID(AdType type) {
    switch (type) {
        case AdType::Banner: return "ca-app-pub-3940256099942544/6300978111";
        case AdType::Mrec: return "ca-app-pub-3940256099942544/6300978111";
        case AdType::Interstitial: return "ca-app-pub-3940256099942544/1033173712";
        case AdType::Rewarded: return "ca-app-pub-3940256099942544/5224354917";
        case AdType::AppOpen: return "ca-app-pub-3940256099942544/3419835294";
        case AdType::NativeAd: return "ca-app-pub-3940256099942544/2247696110";
    }
    return std::nullopt;
}

bool QM_Extensions::IOSPlatform(engine::Engine& engine) {
    // The device's answer wins over the build target, so a desktop build can act as iOS when its
    // device service says so.
    if (auto* d = Device(engine)) return d->info().isIOS;
#if defined(__APPLE__) && defined(TARGET_OS_IPHONE)
    return true;
#else
    return false;
#endif
}

bool QM_Extensions::AndroidPlatform(engine::Engine& engine) {
    if (auto* d = Device(engine)) return d->info().isAndroid;
#if defined(__ANDROID__)
    return true;
#else
    return false;
#endif
}

bool QM_Extensions::EditorPlatform(engine::Engine& engine) {
    if (auto* d = Device(engine)) return d->info().isEditor;
    return false;
}

void QM_Extensions::SetAdsSettings(const AdsManagement::AdsSetting* settings, engine::Engine* engine) {
    g_settings = settings;
    // Clearing the settings drops the engine too, so no pointer to a finished engine stays behind.
    g_settingsEngine = settings ? engine : nullptr;
}
const AdsManagement::AdsSetting* QM_Extensions::adsSettings() { return g_settings; }

void QM_Extensions::LogDebugText(const std::string& text) {
    if (g_settings && g_settingsEngine && g_settings->debugLogs && g_settings->showDebugOnToast)
        ShowAndroidToast(*g_settingsEngine, text, true);
}

void QM_Extensions::ShowAndroidToast(engine::Engine& engine, const std::string& message, bool) {
    if (auto* d = Device(engine)) d->ShowToast(message);
}

void QM_Extensions::SendFirebaseConsentDetail(engine::Engine& engine, char ad_Personalization) {
    auto* s = services::Find(&engine);
    if (!s) return;
    // One character decides all four consent types; anything other than '1' counts as denied.
    auto status = ad_Personalization == '1' ? services::ConsentStatus::Granted : services::ConsentStatus::Denied;
    s->firebaseAnalytics().SetConsent({{services::ConsentType::AnalyticsStorage, status},
                                       {services::ConsentType::AdStorage, status},
                                       {services::ConsentType::AdUserData, status},
                                       {services::ConsentType::AdPersonalization, status}});
}

void QM_Extensions::UpdateAdjustConsentOptions(engine::Engine& engine, const std::string& isEurArea,
                                               char isAdsPersonalized, char isAdUserData) {
    auto* s = services::Find(&engine);
    if (!s) return;
    services::AdjustThirdPartySharing sharing;  // overall state left unset
    // The area text is passed on unchanged, while the two flags below are reduced to "1" or "0".
    sharing.AddGranularOption("google_dma", "eea", isEurArea);
    sharing.AddGranularOption("google_dma", "ad_personalization", isAdsPersonalized == '1' ? "1" : "0");
    sharing.AddGranularOption("google_dma", "ad_user_data", isAdUserData == '1' ? "1" : "0");
    s->adjust().TrackThirdPartySharing(sharing);
}

// Example: 2048 MB gives (20480 + 1023) / 1024 = 20 tenths, so 2.0; 2049 MB gives 21513 / 1024 =
// 21 tenths, so 2.1. Zero or negative input gives 0.
float QM_Extensions::RamSizeFromMegabytes(long long megabytes) {
    // Tenths of a GB rounded up, in integers: megabytes / 102.4 in floating point lands a hair
    // above a whole tenth for exact sizes like 2048 MB.
    long long tenths = megabytes <= 0 ? 0 : (megabytes * 10 + 1023) / 1024;
    return static_cast<float>(tenths) / 10.0f;
}

float QM_Extensions::RamSize(engine::Engine& engine) {
    if (auto* d = engine.Get<engine::DeviceServices>()) return RamSizeFromMegabytes(d->info().systemMemoryMB);
    // sysconf returns -1 on failure, which ends as 0 GB. The cast comes before the multiplication
    // so that the byte count does not overflow where long has 32 bits.
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    return RamSizeFromMegabytes(pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize / (1024 * 1024) : 0);
}

// Changes only an ASCII capital, whatever the locale; empty text and other first characters come
// back as they were.
std::string QM_Extensions::FirstLetterSmall(std::string_view input) {
    std::string out(input);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

std::string QM_Extensions::FirstLetterCapital(std::string_view input) {
    std::string out(input);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string QM_Extensions::DictionaryToString(const Dictionary& dictionary) {
    std::string text = "{";
    for (auto& [key, value] : dictionary) text += key + " : " + ValueText(value) + ", ";
    return Finish(std::move(text));
}

// Members appear in insertion order, which ordered_json keeps; each value is converted to
// engine::Json so that ValueText can format it.
std::string QM_Extensions::DictionaryToString(const nlohmann::ordered_json& object) {
    std::string text = "{";
    if (object.is_object())
        for (auto& [key, value] : object.items()) text += key + " : " + ValueText(engine::Json(value)) + ", ";
    return Finish(std::move(text));
}

std::string QM_Extensions::DictionaryToString(const engine::Json& object) {
    std::string text = "{";
    // Anything but an object, null and arrays included, skips the loop and gives "{}".
    if (object.is_object())
        for (auto& [key, value] : object.items()) text += key + " : " + ValueText(value) + ", ";
    return Finish(std::move(text));
}

}  // namespace QuillmoorMonetization
