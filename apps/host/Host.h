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
#include "apps/host/Replay.h"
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
    std::string recordPath;             // --record: the session's inputs go to this file
    std::optional<Recording> replay;    // --replay: the inputs come from it, hashes are checked
    // Where passes of the start-up content check are remembered (see CheckedContent.h). Unset:
    // CheckedContentDir(); empty: nowhere, the whole check runs at every start.
    std::optional<std::filesystem::path> checkedContentDir;
};

/// Why a run ended.
enum class RunEnd { UntilReached, TimeUp, Failed, Diverged };

class Host {
public:
    /// Sets everything up and loads the start scene. On unusable input (bad content, bad
    /// scenario values, unopenable data directory) returns null with one line in `error` naming
    /// the file, the place and the problem.
    static std::unique_ptr<Host> Create(HostOptions options, std::string* error);
    ~Host();

    /// Ends the run as destruction does (the recording closed, every object's teardown run and
    /// what it saves written, the stores and the trace closed, a temporary data directory
    /// removed) but leaves the world's memory for the process exit to reclaim: freeing it was
    /// a tenth of a short run. For executables about to exit; see LeaveHost.
    void Finish();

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

    /// Hands one input to the game (and to the recording, when recording). Forms:
    ///   {"input": "touch", "id": 0, "phase": "began", "x": 10, "y": 20}   pixels, y up
    ///   {"input": "press" | "release", "name": "Zoom"}   a virtual button of the touch controls
    ///   {"input": "key", "name": "Escape", "down": true}
    ///   {"input": "mouse_move", "x": 10, "y": 20}, {"input": "mouse_button", "button": 0, "down": true}
    ///   {"input": "tap", "name": "CloseButton"}, {"input": "call", "name": "Type.Op", "args": [...]}
    ///   {"input": "app", "state": "pause" | "resume"}, {"input": "screen", "w": 1280, "h": 720}
    ///   {"input": "overlay_close"}   the player closes a full-screen overlay
    /// It takes effect in the next frame. While replaying, live inputs are ignored.
    void Deliver(const engine::Json& input, const std::string& where = "input");
    bool replaying() const { return replay_.has_value(); }
    /// While replaying: the first difference from the recorded state, empty while none.
    const std::string& divergence() const { return divergence_; }

    /// The bot, when the run is on autoplay.
    Autoplay* autoplay() { return autoplay_.get(); }

    /// Called after every frame (the desktop game draws here; the autoplay bot thinks here).
    std::function<void(Host&)> afterFrame;

private:
    Host() = default;
    bool Setup(std::string* error);
    void ApplyStep(const ScenarioStep& step);
    void ApplyInput(const engine::Json& input, const std::string& where);
    void AfterTick();

    HostOptions options_;
    std::unique_ptr<engine::Engine> engine_;
    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    bool finished_ = false;
    int fps_ = 60;
    double maxSeconds_ = 600;
    std::size_t nextStep_ = 0;
    bool untilReached_ = false;
    int untilListener_ = 0;
    std::unique_ptr<Autoplay> autoplay_;
    std::unique_ptr<Recorder> recorder_;
    std::optional<Recording> replay_;
    std::size_t nextInput_ = 0;
    std::string divergence_;
    engine::Json lastScreen_;
};

/// The runner's `call` step: the named object's component ("Object/Type.Op"), else the first
/// live component of the type in hierarchy order. Error text when there is no receiver or the
/// arguments don't fit; nothing runs then.
std::optional<std::string> CallStep(engine::Engine& e, const engine::CallName& name, const engine::Json& args);

/// Refuses call steps that can be seen to be wrong before the run: an unknown type or
/// operation, an object name no scene or prefab of the content has, or such an object without
/// that component. One line "file: steps[i].call: problem", or nothing.
std::optional<std::string> CheckCallSteps(const Scenario& scenario, const std::filesystem::path& contentDir);

/// An executable's end of a run: `host` finishes (see Host::Finish) and its memory goes with
/// the process. Sanitizer builds destroy it instead, so their leak checks still see everything.
void LeaveHost(std::unique_ptr<Host> host);

/// The project's own content directory (QM_CONTENT_DIR in the environment, else the source tree's).
std::filesystem::path DefaultContentDir();

/// Registers every component type of every layer (idempotent).
void RegisterAllTypes();

/// The start-up check of files components read when they start (the ad settings): adds the
/// problems of `component`'s files. Used with Engine::ValidateBuildList.
void InspectContent(const engine::Component& component, std::vector<std::string>& problems);

}  // namespace host
