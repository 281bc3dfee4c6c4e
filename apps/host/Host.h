#pragma once
// The host: builds a running game around the engine — registration of every component type,
// the engine's subsystems, storage in the data directory, the outside-service simulations, the
// scenario's set-up and steps — and drives the frame loop at a fixed real step. The headless
// runner, the desktop game and the scenario tests all start the game through it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/host/Autoplay.h"
#include "apps/host/Scenario.h"
#include "engine/core/Engine.h"

namespace host {

struct HostOptions {
    std::filesystem::path contentDir;  // empty: the project's own content
    std::filesystem::path dataDir;     // empty: a fresh temporary directory
    std::string tracePath;             // empty: no trace file ("-" is standard output)
    bool keepTraceInMemory = false;    // tests read the records back
    std::optional<std::uint64_t> seed;
    std::optional<int> fps;
    std::optional<double> maxSeconds;
    bool autoplay = false;
    std::optional<Scenario> scenario;
};

/// Why a run ended.
enum class RunEnd { UntilReached, TimeUp, Failed };

class Host {
public:
    /// Sets everything up and loads the start scene. On unusable input (bad content, bad
    /// scenario values, unopenable data directory) returns null with one line in `error` naming
    /// the file, the place and the problem.
    static std::unique_ptr<Host> Create(HostOptions options, std::string* error);
    ~Host();

    engine::Engine& engine() { return *engine_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    int fps() const { return fps_; }
    double maxSeconds() const { return maxSeconds_; }

    /// Runs one frame of 1/fps real seconds, applying the scenario steps that are due first.
    void Frame();
    /// Runs until the scenario's `until`, or max seconds of real time.
    RunEnd Run();
    /// True once the `until` condition has been met.
    bool untilReached() const { return untilReached_; }

    /// The bot, when the run is on autoplay.
    Autoplay* autoplay() { return autoplay_.get(); }

    /// Called after every frame (the desktop game draws here; the autoplay bot thinks here).
    std::function<void(Host&)> afterFrame;

private:
    Host() = default;
    bool Setup(std::string* error);
    void ApplyStep(const ScenarioStep& step);

    HostOptions options_;
    std::unique_ptr<engine::Engine> engine_;
    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    int fps_ = 60;
    double maxSeconds_ = 600;
    std::size_t nextStep_ = 0;
    bool untilReached_ = false;
    int untilListener_ = 0;
    std::unique_ptr<Autoplay> autoplay_;
};

/// The project's own content directory (QM_CONTENT_DIR in the environment, else the source tree's).
std::filesystem::path DefaultContentDir();

/// Registers every component type of every layer (idempotent).
void RegisterAllTypes();

/// The start-up check of files components read when they start (the ad settings): adds the
/// problems of `component`'s files. Used with Engine::ValidateBuildList.
void InspectContent(const engine::Component& component, std::vector<std::string>& problems);

}  // namespace host
