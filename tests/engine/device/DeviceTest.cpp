/*
 * Exercises the parsing of a device description from JSON and the device services that run inside
 * an Engine. The parsing tests feed objects to FromJson and check the fields or the error text.
 * The service tests add DeviceServices to an Engine, call it, and watch either the trace records
 * or the lists it keeps. Time there moves by explicit Tick calls, so expiry and time stamps come
 * out the same on every run.
 */
#include "engine/device/Device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

using ::testing::HasSubstr;

TEST(DeviceInfo, ReadsTheRunnersDeviceObject) {
    DeviceInfo d;
    std::string error;
    ASSERT_TRUE(d.FromJson(Json::parse(R"({"ram_mb": 3072, "cores": 6, "gpu_mb": 1024, "refresh_hz": 59.94,
        "screen": [2400, 1080], "dpi": 420.5, "internet": false, "platform": "android"})"), &error))
        << error;
    EXPECT_EQ(d.systemMemoryMB, 3072);
    EXPECT_EQ(d.processorCount, 6);
    EXPECT_EQ(d.graphicsMemoryMB, 1024);
    EXPECT_NEAR(d.refreshRate.hz(), 59.94, 1e-9);
    EXPECT_EQ(d.screenWidth, 2400);
    EXPECT_EQ(d.screenHeight, 1080);
    EXPECT_FLOAT_EQ(d.dpi, 420.5f);
    EXPECT_FALSE(d.internetReachable);
    EXPECT_TRUE(d.isAndroid);
    EXPECT_FALSE(d.isDesktop);
    EXPECT_EQ(d.platformName(), "android");

    // The same object is parsed again, which shows that FromJson merges into what is there instead
    // of resetting it. The rate may be a plain number or a pair, and the pair is kept as given:
    // 60000/1001 is about 59.94 Hz.
    ASSERT_TRUE(d.FromJson(Json::parse(R"({"refresh_hz": [60000, 1001]})"), &error));
    EXPECT_EQ(d.refreshRate.numerator, 60000);
    EXPECT_EQ(d.refreshRate.denominator, 1001);
    EXPECT_EQ(d.screenWidth, 2400) << "absent keys keep their values";
}

// A failed parse must leave the object as it was and name the key at fault. Each case is checked
// for a part of the message, so the wording around it may vary.
TEST(DeviceInfo, BadValuesNameTheKeyAndChangeNothing) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"ram": 4096})", "device.ram: unknown key"},
        {R"({"cores": 0})", "device.cores: expected a positive integer"},
        {R"({"gpu_mb": "lots"})", "device.gpu_mb: expected a positive integer, found a string"},
        {R"({"refresh_hz": [60]})", "device.refresh_hz: expected [numerator, denominator]"},
        {R"({"refresh_hz": -30.5})", "device.refresh_hz: expected a positive number"},
        {R"({"refresh_hz": 0.0001})", "device.refresh_hz: expected a positive number of hertz from 0.001"},
        {R"({"screen": [1920]})", "device.screen: expected [width, height]"},
        {R"({"screen": [1920.5, 1080]})", "device.screen: expected [width, height]"},
        {R"({"dpi": 0})", "device.dpi: expected a positive number"},
        {R"({"internet": 1})", "device.internet: expected true or false"},
        {R"({"platform": "windows"})", "device.platform: unknown platform \"windows\""},
        {R"([1, 2])", "device: expected an object"},
    };
    for (const Case& c : cases) {
        DeviceInfo d;
        d.screenWidth = 800;
        std::string error;
        // A good key before the bad one must not be applied either.
        Json j = Json::parse(c.json);
        // Puts a valid 640 x 480 beside the bad key, unless the case brings its own screen. Had it
        // been applied, the width would read 640 and not the 800 set above.
        if (j.is_object()) j["screen"] = j.value("screen", Json::array({640, 480}));
        EXPECT_FALSE(d.FromJson(j, &error)) << c.json;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.json;
        EXPECT_EQ(d.screenWidth, 800) << c.json;
    }
}

TEST(DeviceServices, HapticsToastsAndShareAreTraced) {
    Engine e;
    e.trace().KeepInMemory(true);
    auto& d = e.AddSubsystem<DeviceServices>(e);
    d.PlayHaptic(HapticPreset::LightImpact);
    d.PlayHaptic(HapticPreset::Success);
    d.ShowToast("Reward not ready", 1.0);
    d.Share("Play Quillmoor Ops!");

    std::vector<Json> got;
    for (auto& r : e.trace().Records()) {
        Json copy = r;
        // The time and frame of a record depend on when it was made, so they go. What is left is
        // compared whole, and an extra field would fail the test.
        copy.erase("t");
        copy.erase("frame");
        got.push_back(copy);
    }
    EXPECT_EQ(got, (std::vector<Json>{
                       {{"kind", "haptic"}, {"preset", "LightImpact"}},
                       {{"kind", "haptic"}, {"preset", "Success"}},
                       {{"kind", "toast"}, {"text", "Reward not ready"}},
                       {{"kind", "share"}, {"text", "Play Quillmoor Ops!"}},
                   }));

    ASSERT_EQ(d.toasts().size(), 1u);
    // 30 ticks make 0.5 s of the toast's 1.0 s; the 40 after them bring it to about 1.17 s, clear
    // of rounding at the exact end.
    for (int i = 0; i < 30; ++i) e.Tick(1.0 / 60);
    EXPECT_EQ(d.toasts().size(), 1u) << "still on screen after half a second";
    for (int i = 0; i < 40; ++i) e.Tick(1.0 / 60);
    EXPECT_TRUE(d.toasts().empty()) << "gone after its second of real time";
}

TEST(DeviceServices, MarkersFollowTheirTargetsLife) {
    Engine e;
    auto& d = e.AddSubsystem<DeviceServices>(e);
    GameObject* a = e.CreateObject("EnemyA");
    GameObject* b = e.CreateObject("EnemyB");
    // Adding the component is enough to get a marker; b is never registered by hand.
    b->AddComponent<OffscreenTarget>()->color = {0, 1, 0, 1};
    d.RegisterTarget(a, {1, 0, 0, 1});
    d.RegisterTarget(a, {0, 0, 1, 1});  // recolours, no second marker
    ASSERT_EQ(d.markers().size(), 2u);
    EXPECT_EQ(d.markers()[0].target.get(), b);
    EXPECT_EQ(d.markers()[1].color, (Color{0, 0, 1, 1}));

    // The marker must be gone at once here, with no Tick in between, while the destroyed object
    // below is checked after one.
    b->SetActive(false);
    ASSERT_EQ(d.markers().size(), 1u);
    e.Destroy(a);
    e.Tick(1.0 / 60);
    EXPECT_TRUE(d.markers().empty());
}

TEST(DeviceServices, DamageDirectionQualityAndLowMemory) {
    Engine e;
    auto& d = e.AddSubsystem<DeviceServices>(e);
    e.Tick(0.5);
    // The vector has length 5, so the stored direction is (0.6, 0, 0.8).
    d.ShowDamageDirection({3, 0, 4});
    EXPECT_TRUE(d.damageIndicator().hasHit);
    EXPECT_NEAR(d.damageIndicator().direction.x, 0.6f, 1e-6);
    EXPECT_NEAR(d.damageIndicator().time, 0.5, 1e-9);
    d.ShowDamageDirection({0, 0, 0});
    EXPECT_NEAR(d.damageIndicator().direction.z, 0.8f, 1e-6) << "a zero direction keeps the last one";
    // Lengths 1 to 10 all normalise to (1, 0, 0), and the list stops growing at its cap.
    for (int i = 0; i < 10; ++i) d.ShowDamageDirection({static_cast<float>(i + 1), 0, 0});
    ASSERT_EQ(d.damageHits().size(), DeviceServices::kMaxDamageHits) << "the newest hits, each shown at once";
    EXPECT_EQ(d.damageHits().back().direction, Vec3(1, 0, 0));

    EXPECT_FALSE(d.SetQualityLevel(99));
    EXPECT_TRUE(d.SetQualityLevel(0));
    EXPECT_EQ(d.qualityLevelName(), "Very Low");

    int calls = 0;
    // Declared ahead of the lambda, which captures it by reference and reads the id once a
    // notification runs.
    int self = 0;
    self = d.AddLowMemoryListener([&] {
        ++calls;
        d.RemoveLowMemoryListener(self);
    });
    d.AddLowMemoryListener([&] { ++calls; });
    d.NotifyLowMemory();
    d.NotifyLowMemory();
    // The first notification reaches both listeners although one removes itself during it, and the
    // second reaches the one left: 2 + 1 = 3.
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace engine
