#pragma once
// The level scene started through the host as most level tests want it: the opening cut scene
// and the tutorial's first step already seen (unless the prefs say otherwise), the trace kept in
// memory, the console quiet. And the small JSON file helpers those tests edit content copies with.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "tests/support/ScenarioHost.h"

namespace testsupport {

inline std::unique_ptr<host::Host> StartLevelScene(engine::Json prefs, const std::filesystem::path& content,
                                                   std::string* error) {
    if (!prefs.contains("StartCutScene")) prefs["StartCutScene"] = 6676;
    if (!prefs.contains("tutorialFirstStep")) prefs["tutorialFirstStep"] = 1;
    engine::Json sc = {{"prefs", prefs}, {"start_scene", "Level"}};
    return StartScenario(sc, "test.json", error, {.autoplay = false, .contentDir = content});
}

inline engine::Json ReadJsonFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    return engine::Json::parse(in);
}

inline void WriteJsonFile(const std::filesystem::path& p, const engine::Json& j) { std::ofstream(p) << j.dump(1); }

}  // namespace testsupport
