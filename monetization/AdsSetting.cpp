/*
 * Loads the ads settings record from a JSON asset and checks it before handing it out. Load turns
 * a content path into text, FromJsonText parses that text and fills a record through the field
 * table in Reflect, and range checks follow on the filled record. Failure at any of these stages
 * gives nullopt, so a caller never receives a half-read record. The SDK key takes a separate
 * route: it comes from the build through the constructor and is refused if the asset holds it.
 */
#include "monetization/AdsSetting.h"

#include <fstream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"

#ifndef QM_MAX_SDK_KEY
// This fallback applies only when the build does not define the macro, so the file compiles either
// way.
#define QM_MAX_SDK_KEY ""
#endif

namespace QuillmoorMonetization::AdsManagement {

// Setting the key here gives it to records read from an asset too, because FromJsonText starts
// from a constructed record.
AdsSetting::AdsSetting() : maxSDKKey(QM_MAX_SDK_KEY) {}

// Only the choice of network changes. The ad-unit identifiers of both networks stay as loaded, so
// the chosen network needs its own identifiers filled in.
void AdsSetting::OverrideAllPrioritiesTo(AdSdkType prioritySdk) {
    bannerAdSdkType = prioritySdk;
    mrecAdSdkType = prioritySdk;
    interstitialAdPriority = prioritySdk;
    rewardedAdPriority = prioritySdk;
    appOpenSdkType = prioritySdk;
}

void AdsSetting::Reflect(engine::RecordBuilder<AdsSetting>& b) {
    // Each string is the key looked up in the asset, so renaming one orphans that field in
    // existing JSON files. maxSDKKey is left out on purpose; a new field must be added here to be
    // loadable.
    b.Field("bannerIds", &AdsSetting::bannerIds)
        .Field("mrecIds", &AdsSetting::mrecIds)
        .Field("interstitialIds", &AdsSetting::interstitialIds)
        .Field("rewardedIds", &AdsSetting::rewardedIds)
        .Field("appOpenIds", &AdsSetting::appOpenIds)
        .Field("maxBanner", &AdsSetting::maxBanner)
        .Field("maxInterstitial", &AdsSetting::maxInterstitial)
        .Field("maxRewarded", &AdsSetting::maxRewarded)
        .Field("maxAppOpen", &AdsSetting::maxAppOpen)
        .Field("maxMrecId", &AdsSetting::maxMrecId)
        .Field("maxTestGoogleAdvIds", &AdsSetting::maxTestGoogleAdvIds)
        .Field("admobBannerSize", &AdsSetting::admobBannerSize)
        .Field("admobBannerPos", &AdsSetting::admobBannerPos)
        .Field("admobMrecPos", &AdsSetting::admobMrecPos)
        .Field("applovinBannerPos", &AdsSetting::applovinBannerPos)
        .Field("applovinMrecPos", &AdsSetting::applovinMrecPos)
        .Field("useCustomApplovinMrecPos", &AdsSetting::useCustomApplovinMrecPos)
        .Field("screenRectPointX", &AdsSetting::screenRectPointX)
        .Field("screenRectPointY", &AdsSetting::screenRectPointY)
        .Field("debugLogs", &AdsSetting::debugLogs)
        .Field("showDebugOnToast", &AdsSetting::showDebugOnToast)
        .Field("interstitialGap", &AdsSetting::interstitialGap)
        .Field("appOpenGap", &AdsSetting::appOpenGap)
        .Field("bannerGap", &AdsSetting::bannerGap)
        .Field("mrecGap", &AdsSetting::mrecGap)
        .Field("showMediationOn2Gb", &AdsSetting::showMediationOn2Gb)
        .Field("autoplayInterstitial", &AdsSetting::autoplayInterstitial)
        .Field("showAppOpenOnLoad", &AdsSetting::showAppOpenOnLoad)
        .Field("showBannerOnLoad", &AdsSetting::showBannerOnLoad)
        .Field("testAds", &AdsSetting::testAds)
        .Field("blockInterstitials", &AdsSetting::blockInterstitials)
        .Field("blockBanner", &AdsSetting::blockBanner)
        .Field("bannerAdSdkType", &AdsSetting::bannerAdSdkType)
        .Field("useAdmobCollapsableBanner", &AdsSetting::useAdmobCollapsableBanner)
        .Field("mrecAdSdkType", &AdsSetting::mrecAdSdkType)
        .Field("interstitialAdPriority", &AdsSetting::interstitialAdPriority)
        .Field("rewardedAdPriority", &AdsSetting::rewardedAdPriority)
        .Field("appOpenSdkType", &AdsSetting::appOpenSdkType)
        .Field("paidEventsSDKs", &AdsSetting::paidEventsSDKs)
        .Field("showConsentMsg", &AdsSetting::showConsentMsg)
        .Field("tagForUnderAgeOfConsent", &AdsSetting::tagForUnderAgeOfConsent)
        .Field("debugGeography", &AdsSetting::debugGeography)
        .Field("eventsSdkType", &AdsSetting::eventsSdkType)
        .Field("showLogsOnEditor", &AdsSetting::showLogsOnEditor)
        .Field("showLogsOnDevice", &AdsSetting::showLogsOnDevice)
        .Field("showLogsOnAndroidToast", &AdsSetting::showLogsOnAndroidToast)
        .Field("userCashPref", &AdsSetting::userCashPref)
        .Field("soundSettingsPref", &AdsSetting::soundSettingsPref)
        .Field("musicSettingPref", &AdsSetting::musicSettingPref)
        .Field("hapticSettingPref", &AdsSetting::hapticSettingPref)
        .Field("userLevPref", &AdsSetting::userLevPref)
        .Field("adLoadingIcon", &AdsSetting::adLoadingIcon);
}

std::optional<AdsSetting> AdsSetting::FromJsonText(const std::string& text, const std::string& file,
                                                   std::vector<std::string>* errors) {
    // Callers may pass null for the error list; the result is still nullopt, only without a
    // message.
    auto fail = [&](const std::string& what) -> std::optional<AdsSetting> {
        if (errors) errors->push_back(what);
        return std::nullopt;
    };
    std::string parseError;
    auto parsed = engine::ParseJson(text, file, &parseError);
    if (!parsed) return fail(parseError);
    const engine::Json& json = *parsed;
    // Tested before the record is read, so the message can point to the build macro. A JSON value
    // that is not an object contains no keys and passes on to ReadRecord.
    if (json.contains("maxSDKKey"))
        return fail(file + ": maxSDKKey: the SDK key is a build setting (QM_MAX_SDK_KEY) and must not be stored in the asset");
    engine::LoadContext ctx;
    ctx.file = file;
    AdsSetting settings;
    engine::ReadRecord(engine::RecordInfoOf<AdsSetting>(), &settings, json, ctx, "", "AdsSetting");
    // The context can hold several field errors, and all are copied out. The range checks below
    // therefore see only a record that was read without errors.
    if (!ctx.ok()) {
        if (errors)
            for (auto& e : ctx.errors()) errors->push_back(e);
        return std::nullopt;
    }
    // The condition is written as a negated "in range" test so that NaN, which fails every
    // comparison, is rejected too. Both ends are allowed: 1.0, the default for Y, passes and 1.2
    // fails.
    for (auto [name, value] : {std::pair{"screenRectPointX", settings.screenRectPointX},
                               std::pair{"screenRectPointY", settings.screenRectPointY}})
        if (!(value >= 0 && value <= 1)) return fail(file + ": " + name + ": expected a screen fraction 0..1");
    // Zero is a valid gap; -1 is refused.
    for (auto [name, value] : {std::pair{"interstitialGap", settings.interstitialGap}, std::pair{"appOpenGap", settings.appOpenGap},
                               std::pair{"bannerGap", settings.bannerGap}, std::pair{"mrecGap", settings.mrecGap}})
        if (value < 0) return fail(file + ": " + name + ": expected a non-negative number of seconds");
    // A malformed key only produces a warning and the settings are still returned, since the
    // asset's author cannot correct a build setting.
    if (!settings.maxSDKKey.empty() && !IsWellFormedSdkKey(settings.maxSDKKey))
        engine::Log::Warning("QM_MAX_SDK_KEY: expected 86 letters, digits, '-' or '_'; AppLovin will refuse this key");
    return settings;
}

std::optional<AdsSetting> AdsSetting::Load(const engine::Engine& engine, const std::string& relativePath,
                                           std::vector<std::string>* errors) {
    // The path is checked before it is joined to the content directory, so a rejected path is
    // never opened here.
    if (auto problem = engine::ContentPathProblem(relativePath)) {
        if (errors) errors->push_back(engine::QuoteForLog(relativePath) + ": " + *problem);
        return std::nullopt;
    }
    // Binary mode hands the bytes to the parser unchanged, without line-ending translation on
    // platforms that do it.
    std::ifstream in(engine.contentDir() / relativePath, std::ios::binary);
    if (!in) {
        if (errors) errors->push_back((engine.contentDir() / relativePath).string() + ": cannot be read");
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The relative path also serves as the file name in the error messages.
    return FromJsonText(text.str(), relativePath, errors);
}

bool AdsSetting::IsWellFormedSdkKey(const std::string& key) {
    if (key.size() != 86) return false;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char c : key)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace QuillmoorMonetization::AdsManagement
