#include "apps/host/CommandLine.h"

#include "engine/core/Log.h"

namespace host {

void AddCommonFlags(CLI::App& app, CommonFlags& flags) {
    app.add_option("--scenario", flags.scenarioPath, "scenario file (JSON)");
    app.add_option("--trace", flags.tracePath, "trace file, or - for standard output");
    app.add_option("--data-dir", flags.dataDir, "persistent data directory (created if missing)");
    app.add_option("--content", flags.contentDir, "content directory to load");
    // An unsigned option would take "-1" as 2^64 - 1.
    app.add_option("--seed", flags.seed, "seed of the run's random generator")->check(CLI::NonNegativeNumber);
    app.add_flag("--autoplay", flags.autoplay, "a bot plays the game");
    app.add_flag("--verbose", flags.verbose, "copy diagnostic lines to standard error");
}

bool ApplyCommonFlags(const CommonFlags& flags, HostOptions& options, std::string* error) {
    engine::Log::SetConsole(flags.verbose);
    options.contentDir = flags.contentDir;
    options.dataDir = flags.dataDir;
    options.tracePath = flags.tracePath;
    options.seed = flags.seed;
    if (!flags.scenarioPath.empty()) {
        auto scenario = LoadScenario(flags.scenarioPath, error);
        if (!scenario) return false;
        options.scenario = std::move(*scenario);
    }
    options.autoplay = flags.autoplay || (options.scenario && options.scenario->autoplay);
    return true;
}

}  // namespace host
