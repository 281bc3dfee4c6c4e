#pragma once
// A host started from a scenario the way the scenario tests want it: the trace kept in memory,
// the console quiet, and (unless asked otherwise) the bot at the controls.
#include <filesystem>
#include <memory>
#include <string>

#include "apps/host/Host.h"
#include "engine/core/Log.h"

namespace testsupport {

struct ScenarioStart {
    bool autoplay = true;
    std::filesystem::path contentDir;  // empty: the project's own content
    std::filesystem::path dataDir;     // empty: a fresh temporary directory
};

/// Parses `scenario` as the file `fileName` (the name errors give) and starts a host on it.
/// Null, with the one-line reason in `*error`, when the scenario or the start is refused.
inline std::unique_ptr<host::Host> StartScenario(const engine::Json& scenario, const std::string& fileName,
                                                 std::string* error, const ScenarioStart& how = {}) {
    auto parsed = host::ParseScenario(scenario.dump(), fileName, error);
    if (!parsed) return nullptr;
    engine::Log::SetConsole(false);
    host::HostOptions options;
    options.contentDir = how.contentDir;
    options.dataDir = how.dataDir;
    options.keepTraceInMemory = true;
    options.autoplay = how.autoplay;
    options.scenario = *parsed;
    return host::Host::Create(options, error);
}

}  // namespace testsupport
