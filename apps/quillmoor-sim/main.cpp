// quillmoor-sim: the headless runner. Scenario in, trace out.
//
// Exit status: 0 when the run ended normally (its `until` reached or time up); 2 when an input
// is unusable (scenario, content, flag), with one line on standard error naming the file, the
// place and the problem; 1 for any other failure.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "apps/host/Host.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillmoor Ops headless runner: runs a scenario and writes the trace"};
    std::string scenarioPath, tracePath, dataDir, contentDir;
    std::optional<std::uint64_t> seed;
    std::optional<int> fps;
    std::optional<double> maxSeconds;
    bool autoplay = false, verbose = false;
    app.add_option("--scenario", scenarioPath, "scenario file (JSON)");
    app.add_option("--trace", tracePath, "trace file, or - for standard output");
    app.add_option("--data-dir", dataDir, "persistent data directory (created if missing)");
    app.add_option("--content", contentDir, "content directory to load");
    app.add_option("--seed", seed, "seed of the run's random generator");
    app.add_option("--fps", fps, "frames per second of real time simulated")->check(CLI::Range(1, 1000));
    app.add_option("--max-seconds", maxSeconds, "stop after this many seconds of real time")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--autoplay", autoplay, "a bot plays the game");
    app.add_flag("--verbose", verbose, "copy diagnostic lines to standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillmoor-sim: " << e.what() << "\n";
        return 2;
    }
    engine::Log::SetConsole(verbose);

    host::HostOptions options;
    options.contentDir = contentDir;
    options.dataDir = dataDir;
    options.tracePath = tracePath;
    options.seed = seed;
    options.fps = fps;
    options.maxSeconds = maxSeconds;
    if (!scenarioPath.empty()) {
        std::string error;
        auto scenario = host::LoadScenario(scenarioPath, &error);
        if (!scenario) {
            std::cerr << error << "\n";
            return 2;
        }
        options.scenario = std::move(*scenario);
    }
    options.autoplay = autoplay || (options.scenario && options.scenario->autoplay);

    try {
        std::string error;
        auto runner = host::Host::Create(std::move(options), &error);
        if (!runner) {
            std::cerr << error << "\n";
            return 2;
        }
        runner->Run();
        return 0;
    } catch (const std::exception& ex) {
        std::cerr << "quillmoor-sim: " << ex.what() << "\n";
        return 1;
    }
}
