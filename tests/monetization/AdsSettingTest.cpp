// The ads settings record: constructor defaults, the shipped asset, the priority override and
// bad assets refused with the file and the field named.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "monetization/AdsSetting.h"

using namespace QuillmoorMonetization::AdsManagement;
using QuillmoorMonetization::HasFlag;

namespace {

// Builds the record with no asset behind it, so these are the values that code sees before
// anything is loaded. Later tests lean on them, for instance on Applovin as the banner network.
TEST(AdsSetting, ConstructorDefaults) {
    AdsSetting s;
    EXPECT_EQ(s.admobBannerSize, BannerWidth::Full);
    EXPECT_EQ(s.admobBannerPos, AdmobAdPosition::Bottom);
    EXPECT_EQ(s.admobMrecPos, AdmobAdPosition::BottomLeft);
    EXPECT_EQ(s.applovinMrecPos, ApplovinAdPosition::BottomCenter);
    // 0.5 and 1 are exact in a float, so plain equality needs no tolerance here.
    EXPECT_EQ(s.screenRectPointX, 0.5f);
    EXPECT_EQ(s.screenRectPointY, 1.0f);
    // A failure prints the value but not which of the four gaps held it.
    for (int gap : {s.interstitialGap, s.appOpenGap, s.bannerGap, s.mrecGap}) EXPECT_EQ(gap, 5);
    EXPECT_EQ(s.bannerAdSdkType, AdSdkType::Applovin);
    EXPECT_EQ(s.mrecAdSdkType, AdSdkType::Admob);
    EXPECT_EQ(s.interstitialAdPriority, AdSdkType::Applovin);
    EXPECT_EQ(s.paidEventsSDKs, PaidEventsSDKs::None);
    EXPECT_EQ(s.eventsSdkType, SDKType::None);
    EXPECT_EQ(s.debugGeography, DebugGeography::Disabled);
    EXPECT_EQ(s.userCashPref, "Coins");
    EXPECT_EQ(s.soundSettingsPref, "SoundToggle");
    EXPECT_EQ(s.musicSettingPref, "MusicToggle");
    EXPECT_EQ(s.hapticSettingPref, "HapticsToggle");
    EXPECT_EQ(s.userLevPref, "Level");
    EXPECT_FALSE(s.testAds);
}

TEST(AdsSetting, OverrideAllPrioritiesLeavesTheCollapsibleBannerAndRevenueReceivers) {
    AdsSetting s;
    s.useAdmobCollapsableBanner = true;
    // The receivers are moved off their default of None first. Otherwise an override that reset
    // the field could not be told from one that left it alone.
    s.paidEventsSDKs = PaidEventsSDKs::Firebase | PaidEventsSDKs::Adjust;
    s.OverrideAllPrioritiesTo(AdSdkType::Admob);
    // Banner and interstitial start as Applovin, so for them the check proves a change. The MREC
    // already defaults to Admob and only has to stay there.
    for (AdSdkType t : {s.bannerAdSdkType, s.mrecAdSdkType, s.interstitialAdPriority, s.rewardedAdPriority,
                        s.appOpenSdkType})
        EXPECT_EQ(t, AdSdkType::Admob);
    EXPECT_TRUE(s.useAdmobCollapsableBanner);
    EXPECT_EQ(s.paidEventsSDKs, PaidEventsSDKs::Firebase | PaidEventsSDKs::Adjust);
}

TEST(AdsSetting, TheShippedAssetLoads) {
    // An environment variable of this name wins over the path compiled in as a macro of the same
    // name.
    const char* content = std::getenv("QM_CONTENT_DIR");
    engine::Engine e({.contentDir = content ? content : QM_CONTENT_DIR});
    std::vector<std::string> errors;
    auto s = AdsSetting::Load(e, "settings/AdsSetting.json", &errors);
    // The front of an empty vector is undefined, so the message is read only when there is one.
    ASSERT_TRUE(s) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(HasFlag(s->paidEventsSDKs, PaidEventsSDKs::Adjust));
    EXPECT_FALSE(s->bannerIds.empty());
}

TEST(AdsSetting, FlagSetsReadByNameAndAppMetricaHoldsAdjust) {
    std::vector<std::string> errors;
    auto s = AdsSetting::FromJsonText(R"({"paidEventsSDKs": ["AppMetrica"], "eventsSdkType": []})", "a.json", &errors);
    ASSERT_TRUE(s);
    // 6 is binary 110: one name that stands for two bits, which the next checks find to be Adjust
    // and GameAnalytics.
    EXPECT_EQ(static_cast<int>(s->paidEventsSDKs), 6);
    EXPECT_TRUE(HasFlag(s->paidEventsSDKs, PaidEventsSDKs::Adjust));
    EXPECT_TRUE(HasFlag(s->paidEventsSDKs, PaidEventsSDKs::GameAnalytics));
    EXPECT_FALSE(HasFlag(s->paidEventsSDKs, PaidEventsSDKs::Firebase));
    // Containment runs one way. Adjust has only one of the two AppMetrica bits, and a partial
    // match is not enough.
    EXPECT_FALSE(HasFlag(PaidEventsSDKs::Adjust, PaidEventsSDKs::AppMetrica));
    // Written back as single bits, it reads the same.
    auto written = engine::WriteValue(s->paidEventsSDKs);
    EXPECT_EQ(written, engine::Json::parse(R"(["Adjust","GameAnalytics"])"));
}

TEST(AdsSetting, BadAssetsNameTheFileAndTheField) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{", "s.json: line 1, column 1: malformed JSON"},
        {R"({"interstitialGap": "soon"})", "s.json: interstitialGap: expected an integer"},
        {R"({"bannerAdSdkType": "Nowhere"})", "s.json: bannerAdSdkType: unknown value \"Nowhere\""},
        {R"({"paidEventsSDKs": ["Firebase", "Nobody"]})", "s.json: paidEventsSDKs[1]: unknown flag"},
        {R"({"bannerGap": -1})", "s.json: bannerGap: expected a non-negative"},
        {R"({"screenRectPointX": 1.5})", "s.json: screenRectPointX: expected a screen fraction"},
        {R"({"typo": 1})", "s.json: unknown field \"typo\""},
        {R"({"maxSDKKey": "abc"})", "s.json: maxSDKKey: the SDK key is a build setting"},
    };
    for (auto& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(AdsSetting::FromJsonText(c.text, "s.json", &errors)) << c.text;
        ASSERT_FALSE(errors.empty()) << c.text;
        // rfind with start 0 matches only at the beginning, so the table may hold just the first
        // part of a longer message.
        EXPECT_EQ(errors.front().rfind(c.message, 0), 0u) << errors.front();
    }
    EXPECT_TRUE(AdsSetting::IsWellFormedSdkKey(std::string(86, 'a')));
    EXPECT_FALSE(AdsSetting::IsWellFormedSdkKey(std::string(85, 'a')));
    // 85 letters and the mark make the right length of 86, so this one can only fail on its
    // character.
    EXPECT_FALSE(AdsSetting::IsWellFormedSdkKey(std::string(85, 'a') + "!"));
}

}  // namespace
