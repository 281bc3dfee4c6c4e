// The library's utilities: memory size rounding, text helpers, test ad units, the first-app-open
// flag across launches, consent forwarding and debug toasts.
#include "tests/monetization/Fixture.h"

#include "monetization/AdsSetting.h"

using QuillmoorMonetization::QM_Extensions;
using QuillmoorMonetization::AdsManagement::AdsSetting;
using QuillmoorMonetization::AdsManagement::AdSdkType;
using engine::Json;

namespace {

// Tests that need a launched engine, a service hub or trace records use this fixture, while the
// pure helpers run as plain TESTs. The suite names must differ, because googletest refuses TEST
// and TEST_F under one name.
class ExtensionsTest : public monetizationtest::LibraryTest {};

// The size is divided by 1024 and rounded up to the next tenth: 2049 / 1024 = 2.001 becomes 2.1,
// while 2048 is exactly 2.0 and stays there. 3800 / 1024 = 3.711 gives 3.8.
TEST(QM_Extensions, RamSizeRoundsUpToTenthsOfAGigabyte) {
    struct Case {
        long long mb;
        float gb;
    } cases[] = {{3800, 3.8f}, {3000, 3.0f}, {2048, 2.0f}, {2049, 2.1f}, {1024, 1.0f}, {1025, 1.1f}, {0, 0.0f},
                 {16384, 16.0f}};
    // The floats are compared exactly, so the helper must return the very float that the literal
    // stands for, with no leftover rounding error.
    for (auto& c : cases) EXPECT_EQ(QM_Extensions::RamSizeFromMegabytes(c.mb), c.gb) << c.mb;
}

TEST(QM_Extensions, TextHelpers) {
    EXPECT_EQ(QM_Extensions::FirstLetterSmall("AppUnpause"), "appUnpause");
    EXPECT_EQ(QM_Extensions::FirstLetterCapital("show"), "Show");
    // One letter and no letter are the edges: the helper must neither need a rest of the word nor
    // touch the first character of an empty text.
    EXPECT_EQ(QM_Extensions::FirstLetterSmall("x"), "x");
    EXPECT_EQ(QM_Extensions::FirstLetterCapital(""), "");

    EXPECT_EQ(QM_Extensions::DictionaryToString(QM_Extensions::Dictionary{{"level", 3}, {"network", "Admob"}}), "{level : 3, network : Admob}");
    EXPECT_EQ(QM_Extensions::DictionaryToString(QM_Extensions::Dictionary{}), "{}");
    // Enumeration order is kept (ordered JSON), absent values are empty text, trailing blanks go.
    nlohmann::ordered_json o;
    // A plain nlohmann::json would sort the keys. Inserting z before a therefore shows whether the
    // helper walks the object it was given or a sorted copy.
    o["z"] = 0.5;
    o["a"] = nullptr;
    o["flag"] = true;
    EXPECT_EQ(QM_Extensions::DictionaryToString(o), "{z : 0.5, a : , flag : true}");
    // Only the end of an entry list loses its blank: here "k : " is trimmed to "k :", whereas the
    // empty value of a above is followed by a comma and keeps its blank.
    EXPECT_EQ(QM_Extensions::DictionaryToString(QM_Extensions::Dictionary{{"k", ""}}), "{k :}");

    EXPECT_EQ(QM_Extensions::EnumIndex(AdType::Interstitial), 2);
    EXPECT_EQ(QM_Extensions::EnumIndex(AdSdkType::Admob), 1);
    // A number that is no enumerator yields -1 and not 17, so the result cannot be treated as a
    // plain cast.
    EXPECT_EQ(QM_Extensions::EnumIndex(static_cast<AdType>(17)), -1);
}

TEST(QM_Extensions, AdmobTestUnitsByFormat) {
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::Banner), "ca-app-pub-3940256099942544/6300978111");
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::Mrec), QM_Extensions::GetAdmobTestID(AdType::Banner));
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::Interstitial), "ca-app-pub-3940256099942544/1033173712");
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::Rewarded), "ca-app-pub-3940256099942544/5224354917");
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::AppOpen), "ca-app-pub-3940256099942544/3419835294");
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(AdType::NativeAd), "ca-app-pub-3940256099942544/2247696110");
    // An unknown format gets no fallback unit. The result is an empty optional, which callers have
    // to check before use.
    EXPECT_EQ(QM_Extensions::GetAdmobTestID(static_cast<AdType>(9)), std::nullopt);
}

// The query also writes: the first call stores that it was made, so the next one answers true,
// even from a new engine over the same data.
TEST_F(ExtensionsTest, ShowAppOpenAfterwardsIsFalseOnlyAtTheFirstQueryOfAnInstallation) {
    Launch();
    EXPECT_FALSE(QM_Extensions::ShowAppOpenAfterwards(*e));
    EXPECT_TRUE(QM_Extensions::ShowAppOpenAfterwards(*e));
    Launch();  // restart over the same data directory
    EXPECT_TRUE(QM_Extensions::ShowAppOpenAfterwards(*e));

    engine::Engine noStorage;  // a tool's engine: nothing to remember it in
    EXPECT_FALSE(QM_Extensions::ShowAppOpenAfterwards(noStorage));
    // Asked twice on purpose: with storage the second answer would turn to true, without it each
    // call looks like the first.
    EXPECT_FALSE(QM_Extensions::ShowAppOpenAfterwards(noStorage));
}

TEST_F(ExtensionsTest, DeviceFactsComeFromTheDevice) {
    Launch({}, {{"ram_mb", 2049}, {"internet", false}, {"platform", "android"}});
    EXPECT_EQ(QM_Extensions::RamSize(*e), 2.1f);
    EXPECT_FALSE(QM_Extensions::InternetAvailable(*e));
    EXPECT_TRUE(QM_Extensions::AndroidPlatform(*e));
    EXPECT_FALSE(QM_Extensions::IOSPlatform(*e));
    EXPECT_TRUE(QM_Extensions::NotEditor(*e));
}

// Every helper answers for the engine it is given, not for whichever engine was made last: a
// second engine in the process (a tool, a test) must not see or receive the first one's facts.
TEST_F(ExtensionsTest, EachEngineAnswersForItself) {
    Launch({}, {{"platform", "android"}});
    engine::Engine other;
    // This engine is set up by hand and not by Launch(), so it must be told to keep the records
    // that are counted at the end.
    other.trace().KeepInMemory(true);
    std::string error;
    auto& otherDevice = other.AddSubsystem<engine::DeviceServices>(other);
    ASSERT_TRUE(otherDevice.info().FromJson(engine::Json{{"platform", "ios"}}, &error)) << error;
    auto& otherHub = other.AddSubsystem<services::OutsideServices>(other, services::ServiceScenario{});

    EXPECT_TRUE(QM_Extensions::AndroidPlatform(*e));
    EXPECT_TRUE(QM_Extensions::IOSPlatform(other));
    // The engine made last is the other one. A helper that used the latest engine would put both
    // toasts there and leave the first trace empty.
    QM_Extensions::ShowAndroidToast(*e, "first");
    QM_Extensions::ShowAndroidToast(other, "second");
    // Both consent calls go to the second engine alone, so the first hub's lists must stay empty
    // while the second hub gets one entry in each.
    QM_Extensions::SendFirebaseConsentDetail(other, '1');
    QM_Extensions::UpdateAdjustConsentOptions(other, "1", '1', '1');

    auto toasts = Records("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["text"], "first");
    EXPECT_TRUE(hub->firebaseAnalytics().consentUpdates().empty());
    EXPECT_TRUE(hub->adjust().sharingRecords().empty());
    EXPECT_EQ(otherHub.firebaseAnalytics().consentUpdates().size(), 1u);
    EXPECT_EQ(otherHub.adjust().sharingRecords().size(), 1u);
    int otherToasts = 0;
    for (auto& r : other.trace().Records()) otherToasts += r["kind"] == "toast" && r["text"] == "second";
    EXPECT_EQ(otherToasts, 1);
}

TEST_F(ExtensionsTest, ConsentChoicesReachFirebaseAndAdjust) {
    Launch();
    // One character decides all four consent types at once: '1' grants them and '0' denies them.
    QM_Extensions::SendFirebaseConsentDetail(*e, '1');
    QM_Extensions::SendFirebaseConsentDetail(*e, '0');
    using services::ConsentStatus;
    using services::ConsentType;
    auto& updates = hub->firebaseAnalytics().consentUpdates();
    ASSERT_EQ(updates.size(), 2u);
    services::ConsentUpdate granted = {{ConsentType::AnalyticsStorage, ConsentStatus::Granted},
                                       {ConsentType::AdStorage, ConsentStatus::Granted},
                                       {ConsentType::AdUserData, ConsentStatus::Granted},
                                       {ConsentType::AdPersonalization, ConsentStatus::Granted}};
    EXPECT_EQ(updates[0], granted);
    for (auto& [type, status] : updates[1]) EXPECT_EQ(status, ConsentStatus::Denied);

    // The arguments are the region flag, then personalization, then user data. "1", '1', '0' must
    // therefore come out as eea 1, ad_personalization 1, ad_user_data 0; differing last values
    // would expose a swap.
    QM_Extensions::UpdateAdjustConsentOptions(*e, "1", '1', '0');
    // An 'x' is neither yes nor no and is sent as "0", so an unreadable choice counts as a
    // refusal.
    QM_Extensions::UpdateAdjustConsentOptions(*e, "0", 'x', '1');
    auto& sharing = hub->adjust().sharingRecords();
    ASSERT_EQ(sharing.size(), 2u);
    EXPECT_FALSE(sharing[0].isEnabled.has_value());
    using Option = services::AdjustThirdPartySharing::GranularOption;
    EXPECT_EQ(sharing[0].granularOptions, (std::vector<Option>{{"google_dma", "eea", "1"},
                                                               {"google_dma", "ad_personalization", "1"},
                                                               {"google_dma", "ad_user_data", "0"}}));
    EXPECT_EQ(sharing[1].granularOptions, (std::vector<Option>{{"google_dma", "eea", "0"},
                                                               {"google_dma", "ad_personalization", "0"},
                                                               {"google_dma", "ad_user_data", "1"}}));
    auto consent = Records("consent");
    // Two records come from the Firebase calls and two from the Adjust calls, in call order; the
    // first one's entry 3 is personalization, the last type of the granted update.
    ASSERT_EQ(consent.size(), 4u);
    EXPECT_EQ(consent[0]["entries"][3], Json::parse(R"(["ad_personalization","granted"])"));
}

TEST_F(ExtensionsTest, DebugLinesBecomeToastsOnlyWithBothSwitches) {
    Launch();
    AdsSetting settings;
    QM_Extensions::LogDebug("before any ads manager");
    // The settings go in by address and the switches are flipped afterwards, so each log call has
    // to read their current state instead of a copy taken here.
    QM_Extensions::SetAdsSettings(&settings, e.get());
    settings.debugLogs = true;
    QM_Extensions::LogDebug("debug only");
    settings.showDebugOnToast = true;
    QM_Extensions::LogDebug(42);
    // Errors do not become toasts even with both switches on, so 42 remains the only toast of the
    // four lines.
    QM_Extensions::LogError("never shown");
    auto toasts = Records("toast");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0]["text"], "42");
    EXPECT_TRUE(Records("log").empty());
}

}  // namespace
