// quillmoor: the game in a window. With no display it says so in one line and plays the headless
// autoplay demo instead, so the command shows the game working on any machine.
//
// Exit status: 0 after a normal run; 2 when an input is unusable (flag, scenario, content) with
// one line naming it; 1 for any other failure.
#include <cstdio>
#include <iostream>
#include <malloc.h>

#include <CLI/CLI.hpp>

#include "apps/host/CommandLine.h"
#include "apps/quillmoor/Desktop.h"
#include "apps/quillmoor/Hud.h"

int main(int argc, char** argv) {
    // A scene build and teardown frees tens of thousands of small blocks between larger ones; the
    // allocator's fast bins then swept them all again at each larger free (a fifth of checking
    // the content at start). Small blocks still go through the per-thread cache.
    mallopt(M_MXFAST, 0);
    CLI::App app{"Quillmoor Ops"};
    app.footer(std::string("Controls:\n") + desktop::KeyHelpText());
    host::CommonFlags flags;
    std::vector<std::string> screenshot;
    std::optional<double> quitAfter;
    double demoSeconds = 60;
    bool frameStats = false, noShadows = false;
    int width = 1280, height = 720;
    std::string previewAd;
    host::AddCommonFlags(app, flags);
    app.add_option("--screenshot", screenshot,
                   "WHEN FILE: write a PNG of the frame at that time and go on (may be given several times); "
                   "WHEN is SECONDS, or KIND:FIELD=VALUE[,...][+SECONDS] to count from the first trace record "
                   "that matches (ui:object=SplashScreen,op=hide+0.5)")
        ->expected(2)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    bool screenshotLayers = false;
    app.add_flag("--screenshot-layers", screenshotLayers,
                 "with --screenshot, also write the 3D view without the interface as NAME.scene.png");
    app.add_option("--quit-after", quitAfter, "close after this many seconds")->check(CLI::NonNegativeNumber);
    bool quitAfterScreenshots = false;
    app.add_flag("--quit-after-screenshots", quitAfterScreenshots, "close once every screenshot is written");
    app.add_option("--width", width, "window width")->check(CLI::Range(160, 8192));
    app.add_option("--height", height, "window height")->check(CLI::Range(120, 8192));
    app.add_option("--demo-seconds", demoSeconds, "length of the headless demo when there is no display")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--frame-stats", frameStats, "print frame-time statistics at exit");
    app.add_flag("--no-shadows", noShadows, "turn shadow mapping off");
    app.add_option("--preview-ad", previewAd, "show a test advertisement overlay at start (to look at it)")
        ->check(CLI::IsMember({"Interstitial", "Rewarded", "AppOpen", "Notice"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillmoor: " << e.what() << "\n";
        return 2;
    }
    desktop::DesktopOptions options;
    options.width = width;
    options.height = height;
    options.quitAfter = quitAfter;
    options.frameStats = frameStats;
    options.shadowMapSize = noShadows ? 0 : 2048;
    options.previewAd = previewAd;
    for (std::size_t i = 0; i + 1 < screenshot.size(); i += 2) {
        desktop::DesktopOptions::Screenshot shot;
        if (!desktop::ParseScreenshotTime(screenshot[i], shot)) {
            std::cerr << "quillmoor: --screenshot: expected SECONDS FILE or KIND:FIELD=VALUE[,...][+SECONDS] FILE, got \""
                      << screenshot[i] << "\" as the time\n";
            return 2;
        }
        shot.file = screenshot[i + 1];
        options.screenshots.push_back(shot);
    }
    options.screenshotLayers = screenshotLayers;
    options.quitAfterScreenshots = quitAfterScreenshots;
    host::HostOptions& h = options.host;
    std::string problem;
    if (!host::ApplyCommonFlags(flags, h, &problem)) {
        std::cerr << problem << "\n";
        return 2;
    }
    // The window runs until closed; the scenario's own end time still applies when one is given.
    h.maxSeconds = 1e12;

    try {
        std::string error;
        switch (desktop::RunDesktop(options, &error)) {
        case desktop::DesktopRun::Finished:
            return 0;
        case desktop::DesktopRun::Failed:
            std::cerr << error << "\n";
            return 2;
        case desktop::DesktopRun::NoDisplay:
            std::printf("quillmoor: no display available (%s); running the headless autoplay demo instead\n",
                        error.c_str());
            std::fflush(stdout);
            h.maxSeconds.reset();
            return desktop::RunHeadlessDemo(std::move(h), demoSeconds);
        }
    } catch (const std::exception& ex) {
        std::cerr << "quillmoor: " << ex.what() << "\n";
        return 1;
    }
    return 1;
}
