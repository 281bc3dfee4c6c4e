#pragma once
// The command-line flags the headless runner and the desktop game share, read into the host's
// options the same way for both.
#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/host/Host.h"

namespace host {

struct CommonFlags {
    std::string scenarioPath, tracePath, dataDir, contentDir, recordPath, replayPath;
    std::optional<std::uint64_t> seed;
    bool autoplay = false;
    bool verbose = false;
};

/// Adds --scenario, --trace, --data-dir, --content, --seed, --autoplay, --record, --replay and
/// --verbose.
void AddCommonFlags(CLI::App& app, CommonFlags& flags);

/// Fills `options` from the flags, loading the scenario file. False with one line in `error`
/// (naming the file, the place and the problem) when the scenario is unusable.
bool ApplyCommonFlags(const CommonFlags& flags, HostOptions& options, std::string* error);

}  // namespace host
