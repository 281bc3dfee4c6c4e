#pragma once
// The desktop game: an SDL2 window with an OpenGL 3.3 core context, the frame loop at the game's
// fixed real step, mouse and keyboard standing in for touch, SDL2 audio feeding the engine's
// mixer, and PNG screenshots. The game itself is started through the host library, like the
// headless runner, so both run the same set-up.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/host/Host.h"

namespace desktop {

struct DesktopOptions {
    host::HostOptions host;
    int width = 1280;
    int height = 720;
    /// PNGs of the frame shown once `at` real seconds of game have run, in any order. A file
    /// that cannot be written ends the run as Failed, naming it.
    struct Screenshot {
        double at = 0;
        std::string file;
        /// When set, `at` counts from the first trace record of this kind whose fields have
        /// these (text) values, e.g. the splash's `ui` hide: the shot waits for a state, not a
        /// guessed time. Never taken when no such record comes.
        std::string afterKind;
        std::vector<std::pair<std::string, std::string>> afterFields;
    };
    std::vector<Screenshot> screenshots;
    /// Close once every screenshot is written.
    bool quitAfterScreenshots = false;
    /// With each screenshot, also write the 3D view alone (before the interface) beside it, as
    /// "<name>.scene.png": tests tell the scene and the interface apart by it.
    bool screenshotLayers = false;
    /// Close after this many real seconds of game (benchmarks, tests); none: run until closed.
    std::optional<double> quitAfter;
    /// Print frame-time statistics at exit (benchmarks).
    bool frameStats = false;
    /// Shadow-map resolution; 0 turns shadows off.
    int shadowMapSize = 2048;
    /// Shows a test advertisement of this kind ("Interstitial", "Rewarded", ...) at start, to
    /// look at the overlay without the ads manager.
    std::string previewAd;
};

/// Reads a screenshot's time: SECONDS, or KIND:FIELD=VALUE[,FIELD=VALUE...][+SECONDS] for
/// seconds after the first trace record that matches (KIND: alone matches any record of the
/// kind). False for anything else.
bool ParseScreenshotTime(const std::string& text, DesktopOptions::Screenshot& shot);

/// Result of trying to run in a window.
enum class DesktopRun { Finished, NoDisplay, Failed };

/// Runs the game in a window until it is closed (or `quitAfter`). NoDisplay (with the reason in
/// `error`) when no window can be opened, before anything of the game started; Failed with
/// `error` for unusable input (content, scenario) or a broken GL context.
DesktopRun RunDesktop(const DesktopOptions& options, std::string* error);

/// Starts the game without a window: the autoplay bot plays for `seconds` of real time and the
/// progress (scenes, waves, kills, level outcome) is printed line by line. Returns the exit code.
int RunHeadlessDemo(host::HostOptions options, double seconds);

/// Creates the running game (the one place the desktop build builds the engine). Null with
/// `error` on unusable input.
std::unique_ptr<host::Host> StartGame(host::HostOptions options, std::string* error);

}  // namespace desktop
