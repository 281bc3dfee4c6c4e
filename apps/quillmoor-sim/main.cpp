// quillmoor-sim: the headless runner. Scenario in, trace out.
//
// Exit status: 0 when the run ended normally (its `until` reached or time up); 2 when an input
// is unusable (scenario, content, flag), with one line on standard error naming the file, the
// place and the problem; 1 for any other failure, among them a replay whose state differs from
// its recording (the line names the first differing frame and what differs).
#include <iostream>

#include <malloc.h>

#include <CLI/CLI.hpp>

#include "apps/host/CommandLine.h"
#include "apps/host/Host.h"

int main(int argc, char** argv) {
    // A scene build and teardown frees tens of thousands of small blocks between larger ones; the
    // allocator's fast bins then swept them all again at each larger free (a fifth of checking
    // the content at start). Small blocks still go through the per-thread cache.
    mallopt(M_MXFAST, 0);
    CLI::App app{"Quillmoor Ops headless runner: runs a scenario and writes the trace"};
    host::CommonFlags flags;
    std::optional<int> fps;
    std::optional<double> maxSeconds;
    host::AddCommonFlags(app, flags);
    app.add_option("--fps", fps, "frames per second of real time simulated")->check(CLI::Range(1, 1000));
    app.add_option("--max-seconds", maxSeconds, "stop after this many seconds of real time")
        ->check(CLI::Range(0.0, host::kMaxRunSeconds));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillmoor-sim: " << e.what() << "\n";
        return 2;
    }

    host::HostOptions options;
    options.fps = fps;
    options.maxSeconds = maxSeconds;
    std::string error;
    try {
        if (!host::ApplyCommonFlags(flags, options, &error)) {
            std::cerr << error << "\n";
            return 2;
        }
        auto runner = host::Host::Create(std::move(options), &error);
        if (!runner) {
            std::cerr << error << "\n";
            return 2;
        }
        const bool diverged = runner->Run() == host::RunEnd::Diverged;
        if (diverged) std::cerr << runner->divergence() << "\n";
        host::LeaveHost(std::move(runner));
        return diverged ? 1 : 0;
    } catch (const std::exception& ex) {
        std::cerr << "quillmoor-sim: " << ex.what() << "\n";
        return 1;
    }
}
