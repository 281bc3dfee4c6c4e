/*
 * Binds the shared flags to a CommonFlags, then carries them over into HostOptions. CLI11 writes
 * through the bound references while it parses, so the CommonFlags must outlive the parse, and
 * ApplyCommonFlags belongs after it. Scenario and recording files are loaded here, so a bad one is
 * reported before the host gets its options.
 */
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
    app.add_option("--record", flags.recordPath, "write the session's inputs and state hashes to this file");
    app.add_option("--replay", flags.replayPath, "play a recorded session again and check its state hashes");
    app.add_flag("--verbose", flags.verbose, "copy diagnostic lines to standard error");
}

// On false, `options` may already be partly filled and should not be used.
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
    // Has to follow the scenario's loading: either the flag or the scenario can turn the bot on.
    options.autoplay = flags.autoplay || (options.scenario && options.scenario->autoplay);
    options.recordPath = flags.recordPath;
    if (!flags.replayPath.empty()) {
        // Tests what was given, not its value, so `--seed 0` is refused as well. The first clash
        // in this order is the one reported.
        for (auto [given, flag] : {std::pair{!flags.scenarioPath.empty(), "--scenario"}, {flags.seed.has_value(), "--seed"},
                                   {flags.autoplay, "--autoplay"}, {!flags.recordPath.empty(), "--record"}}) {
            if (!given) continue;
            *error = std::string("--replay: a recorded session runs with its own scenario, seed and bot; drop ") + flag;
            return false;
        }
        auto recording = Recording::Load(flags.replayPath, error);
        if (!recording) return false;
        options.replay = std::move(*recording);
    }
    return true;
}

}  // namespace host
