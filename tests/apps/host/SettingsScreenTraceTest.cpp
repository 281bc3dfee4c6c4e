// The settings screen as the trace sees it: opening it shows its panel and hides the touch
// controls; Resume hides it again. Runs the whole game headless from scene 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/host/Host.h"
#include "engine/core/Log.h"

namespace {

using engine::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

TEST(SettingsScreenTrace, OpeningAndClosingWritesItsUiRecords) {
    engine::Log::SetConsole(false);
    const char* text = R"({"prefs": {"StartCutScene": 6676, "tutorialFirstStep": 1},
        "steps": [{"at": 3, "call": "GameManager.SettingsScreen"}, {"at": 5, "tap": "CloseButton"}],
        "until": {"seconds": 6}})";
    std::string error;
    auto scenario = host::ParseScenario(text, "settings.json", &error);
    ASSERT_TRUE(scenario) << error;
    host::HostOptions options;
    options.keepTraceInMemory = true;
    options.scenario = *scenario;
    auto run = host::Host::Create(options, &error);
    ASSERT_TRUE(run) << error;
    run->Run();

    // "object op [value]" of the ui records in [from, to) seconds.
    auto ui = [&](double from, double to) {
        std::vector<std::string> out;
        for (const Json& r : run->engine().trace().Records()) {
            if (r["kind"] != "ui" || r["t"].get<double>() < from || r["t"].get<double>() >= to) continue;
            std::string line = r["object"].get<std::string>() + " " + r["op"].get<std::string>();
            if (r.contains("value") && r["value"].is_string()) line += " " + r["value"].get<std::string>();
            out.push_back(line);
        }
        return out;
    };
    const auto before = ui(0, 3), opened = ui(3, 5), closed = ui(5, 7);
    EXPECT_THAT(before, Contains("SettingsButton show"));
    EXPECT_THAT(before, Not(Contains("SettingsScreen show")));
    EXPECT_THAT(opened, Contains("SettingsScreen show"));
    EXPECT_THAT(opened, Contains("Title show Settings"));
    EXPECT_THAT(opened, Contains("CloseButton show"));
    EXPECT_THAT(opened, Contains("CF2 hide")) << "the touch controls give way to the screen";
    EXPECT_THAT(closed, Contains("SettingsScreen hide"));
    EXPECT_THAT(closed, Contains("CloseButton hide"));
    EXPECT_THAT(closed, Contains("CF2 show"));
    // One record per change: the screen's open frames write nothing more about it.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "SettingsScreen show"), 1);
    const auto after = ui(5.1, 7);
    EXPECT_THAT(after, ElementsAre()) << "steady frames after the close";
}

}  // namespace
