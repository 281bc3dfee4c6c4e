/*
 * Runs the game in an SDL window and reads the screenshot times of the command line. RunDesktop
 * opens the window and GL context, has StartGame build the host, then loops: window events go
 * through DeliverInput to the host, the game runs the fixed steps that are due, and the 3D view,
 * image effect and interface are drawn in that order. Sound takes another path, pulled from the
 * engine's mixer on SDL's own thread through AudioDevice. So the order of leaving matters: the
 * audio device closes before the host goes, and the GL objects go before the context.
 */
#include "apps/quillmoor/Desktop.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "apps/host/Demo.h"
#include "apps/quillmoor/Hud.h"
#include "apps/quillmoor/ImageEffects.h"
#include "apps/quillmoor/Input.h"
#include "apps/quillmoor/ShotCues.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "engine/render/gl/Canvas2D.h"
#include "engine/render/gl/Font.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/audio/Audio.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "services/AdServices.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

/// The sound device: the system's default, else SDL's silent dummy driver (which still pulls
/// audio at the real rate, so playback positions advance as they would with speakers).
class AudioDevice {
public:
    ~AudioDevice() { Close(); }

    // Without an audio system in the engine this does nothing and driver() says "none". When both
    // drivers fail, the game goes on without a device and is never marked device-driven.
    void Open(engine::Engine& engine) {
        system_ = engine.Get<engine::AudioSystem>();
        if (!system_) return;
        if (!OpenWith(nullptr)) {
            // Copied because the SDL calls that follow can overwrite the error text.
            std::string first = SDL_GetError();
            // SDL picks its driver when the audio subsystem starts, so it has to be shut down for
            // the second try to read the changed SDL_AUDIODRIVER.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            if (!OpenWith("dummy")) {
                engine::Log::Warning(std::string("audio: no sound device (") + first + "), and the dummy driver failed: " +
                                     SDL_GetError());
                system_ = nullptr;
                return;
            }
            engine::Log::Info(std::string("audio: no sound device (") + first + "); playing silently");
        }
        // A device opens paused, so no callback has run yet: the mixer is told who drives it
        // before the first pull.
        system_->SetDeviceDriven(true);
        SDL_PauseAudioDevice(device_, 0);
    }

    // SDL_CloseAudioDevice returns only once the callback can no longer run, so system_ may be
    // cleared only after it. A second call, such as the destructor's after an explicit Close,
    // finds both members zero and does nothing.
    void Close() {
        if (device_) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (system_) system_->SetDeviceDriven(false);
        system_ = nullptr;
    }

    const char* driver() const { return device_ ? SDL_GetCurrentAudioDriver() : "none"; }

private:
    // Starts the subsystem and opens the default output device, with `driver` forced through the
    // environment or, when null, left to SDL. On failure the subsystem may still be running; Open
    // shuts it down before trying again.
    bool OpenWith(const char* driver) {
        if (driver) setenv("SDL_AUDIODRIVER", driver, 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &AudioDevice::Callback;
        want.userdata = this;
        // The last argument allows no changes to the format, so SDL converts for the hardware and
        // the callback gets stereo floats at 44100 Hz whatever the device uses.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) return false;
        spec_ = have;
        return true;
    }
    // Runs on SDL's audio thread, not the game's. SDL gives the length in bytes while Mix takes
    // frames: 8192 bytes / 4 per float / 2 channels = 1024 frames.
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<AudioDevice*>(user);
        int frames = bytes / static_cast<int>(sizeof(float)) / self->spec_.channels;
        self->system_->Mix(reinterpret_cast<float*>(stream), frames, self->spec_.channels, self->spec_.freq);
    }
    engine::AudioSystem* system_ = nullptr;
    SDL_AudioSpec spec_{};
    SDL_AudioDeviceID device_ = 0;
};

// `rgba` holds w * h pixels of four bytes with no padding between rows, hence the stride of w * 4.
// False when the file cannot be written.
bool WritePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgba) {
    return stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

/// Tells the engine the window's size and hands it a frame of input. Engine input has its origin
/// at the bottom-left, the window's at the top-left.
// Everything reaches the game through the host, so a recorded session holds it all.
void DeliverInput(host::Host& game, const FrameInput& given, engine::Vec2 screen) {
    if (game.replaying()) return;  // the recording plays; the window only watches
    engine::Engine& e = game.engine();
    using engine::Json;
    // Sent ahead of the touches, whose pixel positions are relative to this size.
    game.Deliver({{"input", "screen"}, {"w", screen.x}, {"h", screen.y}});
    // Stands in for the real input while an overlay is up. Only releases and ended touches are
    // copied into it, so a button held when the overlay appeared does not stay down in the game.
    FrameInput overlaid;
    const FrameInput* use = &given;
    if (auto* device = e.Get<engine::DeviceServices>()) {
        // A full-screen overlay takes every press: a click on its close button (or Escape)
        // closes it when allowed; the game only hears what was already held being let go.
        if (device->fullScreenOverlay()) {
            bool close = given.back;
            for (const TouchEvent& t : given.touches)
                if (t.phase == "began" && TestAdCloseButton(screen).Contains(t.position)) close = true;
            // `use` still switches to the filtered input below, so the click that closes the
            // overlay is not also a press on whatever lies under it.
            if (close) game.Deliver({{"input", "overlay_close"}});
            overlaid.released = given.released;
            for (const TouchEvent& t : given.touches)
                if (t.phase == "ended") overlaid.touches.push_back(t);
            use = &overlaid;
        }
    }
    const FrameInput& input = *use;
    auto* in = e.Get<engine::Input>();
    if (!in) return;
    // In a window 720 pixels high, y = 100 from the top becomes 620 from the bottom.
    auto flip = [&](engine::Vec2 p) { return engine::Vec2(p.x, screen.y - p.y); };
    for (const TouchEvent& t : input.touches) {
        engine::Vec2 p = flip(t.position);
        if (engine::ParseTouchPhase(t.phase))
            game.Deliver({{"input", "touch"}, {"id", t.id}, {"phase", t.phase}, {"x", p.x}, {"y", p.y}});
        // Touch 0 doubles as the left mouse button. The move goes first so that the button changes
        // at the right place; a "began" puts it down, a "moved" leaves it alone and any other
        // phase lets it go.
        if (t.id == 0) game.Deliver({{"input", "mouse_move"}, {"x", p.x}, {"y", p.y}});
        if (t.id == 0 && t.phase != "moved")
            game.Deliver({{"input", "mouse_button"}, {"button", 0}, {"down", t.phase == "began"}});
    }
    // A press of the left mouse on nothing (no control, no interface) fires; on a control it is
    // only the touch above.
    bool onControl = false;
    // Only the first touch of the frame is tested, in the engine's bottom-left coordinates.
    // Without a touch the press counts as being on nothing.
    if (!input.touches.empty()) {
        engine::Vec2 p = flip(input.touches.front().position);
        for (const auto& r : in->touchControls().layout())
            if (engine::TouchControls::ToPixels(r.rect, screen).Contains(p)) onControl = true;
        if (auto* ui = e.Get<engine::UiSystem>(); ui && ui->RaycastTop(p)) onControl = true;
    }
    // The one press held back is a "Fire" that came from the mouse while it was on a control; a
    // Fire from the keyboard passes. Releases are sent in either case, so a button cannot stick.
    for (const std::string& b : input.pressed)
        if (b != "Fire" || !input.mouseFire || !onControl) game.Deliver({{"input", "press"}, {"name", b}});
    for (const std::string& b : input.released) game.Deliver({{"input", "release"}, {"name", b}});
    // Down and up go out together, so Escape is a tap and is never held.
    if (input.back) {
        game.Deliver({{"input", "key"}, {"name", "Escape"}, {"down", true}});
        game.Deliver({{"input", "key"}, {"name", "Escape"}, {"down", false}});
    }
}

// Draws and shows a single frame outside the main loop. Events are pumped but not polled, so
// whatever arrives meanwhile stays queued for the loop.
void ShowTitleCard(SDL_Window* window, engine::GlRenderer& renderer, const engine::Font* font) {
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.06f, 0.07f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine::Canvas2D canvas(font);
    PaintTitleCard(canvas, engine::Vec2(static_cast<float>(w), static_cast<float>(h)));
    renderer.DrawCanvas(canvas, w, h);
    SDL_GL_SwapWindow(window);
}

// Frame durations in milliseconds, in the order they were measured. Report sorts a copy, prints
// nothing without samples, and takes its frame rate from the wall time given, not from the sum of
// the samples.
struct FrameTimes {
    std::vector<double> ms;
    void Report(double wallSeconds) const {
        if (ms.empty()) return;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        // Picks by rank without interpolating: with 200 samples p90 is s[180]. The min keeps the
        // index on the last sample.
        auto pct = [&](double p) { return s[std::min(s.size() - 1, static_cast<std::size_t>(p * static_cast<double>(s.size())))]; };
        double sum = 0;
        for (double v : s) sum += v;
        std::printf("frames %zu  fps %.1f  mean %.2f ms  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n",
                    s.size(), static_cast<double>(s.size()) / wallSeconds, sum / static_cast<double>(s.size()),
                    pct(0.5), pct(0.9), pct(0.99), s.back());
    }
};

}  // namespace

std::unique_ptr<host::Host> StartGame(host::HostOptions options, std::string* error) {
    engine::RegisterRenderTypes();
    // Read before `options` is moved into the host below; afterwards its contents can't be relied
    // on.
    const bool autoplay = options.autoplay || (options.scenario && options.scenario->autoplay);
    auto game = host::Host::Create(std::move(options), error);
    if (!game) return nullptr;
    // The render subsystems attach to an engine, so they can come only after the host has made
    // one.
    engine::AddRenderSubsystems(game->engine());
    // A player at the window closes full-screen ads with the close button; only the bot needs
    // the simulated viewer.
    if (auto* ads = game->engine().Get<services::AdServices>()) ads->scenario().viewerClosesAds = autoplay;
    return game;
}

// `error` is written without a test and must not be null. The early returns after SDL_Init undo by
// hand what was opened before them; from the GL context on, failures go through `result` and share
// the clean-up at the end.
DesktopRun RunDesktop(const DesktopOptions& options, std::string* error) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // A named SDL_VIDEODRIVER skips this test, which lets the offscreen driver run on a machine
    // with no display at all.
    if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return DesktopRun::NoDisplay;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = SDL_GetError();
        return DesktopRun::NoDisplay;
    }
    // Without a display SDL falls back to its offscreen driver: nobody would see the window.
    // Asked for by name (SDL_VIDEODRIVER=offscreen) it is fine: tests and benchmarks render so.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
        !(asked && std::string(asked) == driver)) {
        *error = std::string("SDL found only its ") + driver + " video driver";
        SDL_Quit();
        return DesktopRun::NoDisplay;
    }
    // SDL reads these when it makes the window and context, so they must be set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("Quillmoor Ops", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        *error = SDL_GetError();
        SDL_Quit();
        return DesktopRun::NoDisplay;
    }
    // The new context is also made current on this thread, which the GL calls below depend on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return DesktopRun::NoDisplay;
    }
    SDL_GL_SetSwapInterval(1);  // fails harmlessly where there is no swap control

    // Doubles as the go-ahead: each stage below runs only while it is still Finished, and a Failed
    // set inside the loop ends the loop.
    DesktopRun result = DesktopRun::Finished;
    {
        // The block's closing brace destroys these objects while the GL context still exists.
        // Moving them out to function scope would destroy them after SDL_GL_DeleteContext.
        engine::GlRenderer renderer;
        std::unique_ptr<engine::Font> font;
        std::unique_ptr<host::Host> game;
        AudioDevice audio;
        ShotCues cues;
        ChromaticAberration aberration;
        if (!renderer.Init(error)) result = DesktopRun::Failed;
        if (result == DesktopRun::Finished) {
            std::string fontError;
            font = engine::Font::Load(engine::DefaultFontPath(), &fontError);
            if (!font) engine::Log::Warning("desktop: " + fontError + "; interface texts are not drawn");
            renderer.SetFont(font.get());
            // The title card covers the start-up; the game's first frame replaces it as soon as
            // its first scene is loaded (the loop below draws at once).
            ShowTitleCard(window, renderer, font.get());
            if (!(game = StartGame(options.host, error))) result = DesktopRun::Failed;
        }
        if (result == DesktopRun::Finished) {
            renderer.SetShadowMapSize(options.shadowMapSize);
            std::string effectError;
            if (!aberration.Init(&effectError)) engine::Log::Warning("desktop: " + effectError + "; drawn without it");
            // Opened only now because it needs the engine's audio system, which exists once the
            // game has started.
            audio.Open(game->engine());
            cues.Attach(game->engine());
            if (!options.previewAd.empty()) {
                // A name that matches no overlay kind leaves `kind` empty and shows nothing; it is
                // not an error.
                auto kind = engine::EnumFromName<engine::OverlayKind>(options.previewAd);
                if (auto* device = game->engine().Get<engine::DeviceServices>(); device && kind)
                    device->ShowFullScreenOverlay({"Preview: what the ads manager shows in place of an ad", *kind,
                                                   *kind == engine::OverlayKind::Rewarded ? 15.0 : 5.0, true});
            }
        }
        engine::Canvas2D canvas(font.get());
        InputBridge input;
        HudState hud;
        FrameTimes times;
        // Runs parallel to options.screenshots, as triggeredAt does: index i means the same shot
        // in all three.
        std::vector<bool> shotTaken(options.screenshots.size(), false);
        // Real time each trace-triggered screenshot's record came (negative: not yet).
        std::vector<double> triggeredAt(options.screenshots.size(), -1);
        // Stays 0 when the game did not start, which tells the exit below that there is no
        // listener to remove.
        int triggerListener = 0;
        if (result == DesktopRun::Finished) {
            engine::Engine& te = game->engine();
            // The listener holds references to locals of this block, so it must be removed before
            // they go out of scope.
            triggerListener = te.trace().AddListener([&options, &triggeredAt, &te](const engine::Json& r) {
                for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
                    const auto& shot = options.screenshots[i];
                    // A shot whose time is already set is skipped, so only the first matching
                    // record counts.
                    if (shot.afterKind.empty() || triggeredAt[i] >= 0 || r.value("kind", "") != shot.afterKind) continue;
                    bool match = true;
                    for (const auto& [field, value] : shot.afterFields) {
                        auto it = r.find(field);
                        // Text is compared without its JSON quotes and other values as JSON writes
                        // them: 3 matches "3" and true matches "true". A missing field is no
                        // match.
                        match = match && it != r.end() && (it->is_string() ? it->get<std::string>() : it->dump()) == value;
                    }
                    // The same clock as `now` in the loop, so the two can be compared directly.
                    if (match) triggeredAt[i] = te.time().realtimeSinceStartup;
                }
            });
        }
        // At 60 frames per second a step is about 16.7 ms. After a failed start there is no game
        // to ask, and the loop that divides time by it does not run.
        const double step = result == DesktopRun::Finished ? 1.0 / game->fps() : 0;
        double accumulator = step;  // the first frame simulates at once
        auto last = Clock::now();
        const auto startWall = last;
        auto statsStart = last;
        double fpsWindowStart = 0;
        int fpsFrames = 0;

        while (result == DesktopRun::Finished) {
            auto frameStart = Clock::now();
            input.BeginFrame();
            int w = 0, h = 0;
            // Asked again each pass because the window can be resized. These are pixels, which on
            // a high-density display outnumber the window's own units.
            SDL_GL_GetDrawableSize(window, &w, &h);
            engine::Vec2 screen(static_cast<float>(w), static_cast<float>(h));
            for (SDL_Event e; SDL_PollEvent(&e);) input.Handle(e, screen);
            const FrameInput& in = input.frame();
            if (in.quit) break;
            if (in.toggleHelp) hud.showHelp = !hud.showHelp;
            if (in.toggleStats) hud.showStats = !hud.showStats;
            hud.pointer = in.pointer;
            hud.pointerDown = in.pointerDown;
            DeliverInput(*game, in, screen);

            // The game runs at its fixed real step; a slow frame catches up at most a few steps,
            // so a stall never turns into a burst of seconds.
            double real = std::chrono::duration<double>(frameStart - last).count();
            last = frameStart;
            // With a step of 1/60 s, a stall of one second leaves four steps (about 67 ms) to run
            // and drops the rest, so the game falls behind real time instead of racing.
            accumulator = std::min(accumulator + real, step * 4);
            // A pass may run no step at all: on a 120 Hz display a 60-step game advances about
            // every second pass, and the others draw the same state again.
            while (accumulator >= step) {
                game->Frame();
                accumulator -= step;
                // Keys a scenario presses reach the desktop's own overlays like real ones.
                if (auto* keys = game->engine().Get<engine::Input>()) {
                    // Looked at after each step, not once a pass, because one pass can run several
                    // steps.
                    if (keys->GetKeyDown("F1")) hud.showHelp = !hud.showHelp;
                    if (keys->GetKeyDown("F3")) hud.showStats = !hud.showStats;
                }
            }
            engine::Engine& e = game->engine();

            // The game's own clock, not the wall clock. Cues, screenshots and quitAfter all count
            // in it, so dropped stall time does not bring them forward.
            const double now = e.time().realtimeSinceStartup;
            // Updated before the view kick is read, so the scene is drawn with this frame's kick.
            cues.Update(e, now);
            renderer.SetViewKick(cues.viewKick(now));
            renderer.RenderScene(e, w, h);
            // The image effect works on the 3D view, under the interface.
            if (auto* device = e.Get<engine::DeviceServices>(); device && device->imageEffects.enabled)
                aberration.Apply(w, h, device->imageEffects.chromaticAberration);
            // Every screenshot due by now; the scene layer is read before the interface is drawn.
            std::vector<std::size_t> due;
            for (std::size_t i = 0; i < options.screenshots.size(); ++i) {
                const bool triggered = options.screenshots[i].afterKind.empty() || triggeredAt[i] >= 0;
                const double from = options.screenshots[i].afterKind.empty() ? 0 : triggeredAt[i];
                // A shot with `at` 0.5 whose record came at 3.2 s is due in the first frame at or
                // after 3.7 s. A shot without a trigger counts from 0.
                if (!shotTaken[i] && triggered && now >= from + options.screenshots[i].at) due.push_back(i);
            }
            // A failure does not leave the pass at once: the frame is still finished and shown,
            // then the loop condition sees Failed and stops.
            auto writeOrFail = [&](const std::string& file, const std::vector<unsigned char>& pixels) {
                if (WritePng(file, w, h, pixels)) return true;
                *error = "quillmoor: cannot write the screenshot " + file;
                result = DesktopRun::Failed;
                return false;
            };
            if (!due.empty() && options.screenshotLayers) {
                // One read serves all the shots that are due together.
                auto pixels = renderer.ReadPixels(w, h);
                for (std::size_t i : due) {
                    std::filesystem::path scene = options.screenshots[i].file;
                    // Turns "shot.png" into "shot.scene.png".
                    scene.replace_extension(".scene.png");
                    writeOrFail(scene.string(), pixels);
                }
            }
            canvas.Clear();
            PaintHud(canvas, e, renderer, screen, hud);
            cues.Paint(canvas, screen, now);
            renderer.DrawCanvas(canvas, w, h);
            // Taken after the canvas is drawn, so the statistics line shows the previous frame's
            // counts.
            hud.render = renderer.stats();

            if (!due.empty()) {
                // The pixels are read before the swap, since the back buffer's contents are
                // undefined after it.
                glFinish();
                auto pixels = renderer.ReadPixels(w, h);
                for (std::size_t i : due) {
                    // Marked before writing, so a shot is tried once even when its file cannot be
                    // written.
                    shotTaken[i] = true;
                    if (writeOrFail(options.screenshots[i].file, pixels))
                        std::printf("quillmoor: screenshot at %.2f s written to %s\n", now,
                                    options.screenshots[i].file.c_str());
                }
                std::fflush(stdout);
            }
            SDL_GL_SwapWindow(window);

            // Measured after the swap, so a wait for the display's refresh is part of the frame
            // time.
            double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
            // The first frames (shader compiles, first texture uploads) are start-up, not play.
            if (options.frameStats && e.time().frameCount > 30) {
                // The clock starts with the first frame that counts, which keeps start-up out of
                // the reported frame rate too.
                if (times.ms.empty()) statsStart = frameStart;
                times.ms.push_back(frameMs);
            }
            ++fpsFrames;
            double wall = std::chrono::duration<double>(Clock::now() - startWall).count();
            // Refreshes the displayed rate about twice a second so that it can be read: 30 frames
            // in 0.5 s show as 60. The milliseconds beside it are those of the latest frame alone.
            if (wall - fpsWindowStart >= 0.5) {
                hud.fps = fpsFrames / (wall - fpsWindowStart);
                hud.frameMs = frameMs;
                fpsWindowStart = wall;
                fpsFrames = 0;
            }
            // Tested at the end of the pass, so a screenshot due at the same moment is written
            // first.
            if (options.quitAfter && now >= *options.quitAfter) break;
            // all_of is true for an empty list, so with no screenshots asked for this ends the run
            // after one pass.
            if (options.quitAfterScreenshots && std::all_of(shotTaken.begin(), shotTaken.end(), [](bool b) { return b; }))
                break;
        }
        if (triggerListener) game->engine().trace().RemoveListener(triggerListener);
        if (options.frameStats) {
            std::printf("renderer: %s, %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                        options.width, options.height);
            times.Report(std::chrono::duration<double>(Clock::now() - statsStart).count());
            // `game` is null when the start failed, and this code is reached then too.
            if (game)
                if (auto* mixer = game->engine().Get<engine::AudioSystem>()) {
                    auto m = mixer->mixStats();
                    std::printf("audio: %llu samples mixed, loudest sum %.3f, loudest output %.3f, %llu at full scale\n",
                                static_cast<unsigned long long>(m.samples), m.peakIn, m.peakOut,
                                static_cast<unsigned long long>(m.fullScaleSamples));
                }
        }
        // A replay watched in the window says so when it left the recording (the runner exits 1).
        if (game && !game->divergence().empty()) std::fprintf(stderr, "quillmoor: %s\n", game->divergence().c_str());
        // The audio thread mixes from a system the engine owns, so the device has to stop before
        // LeaveHost takes the game. The cues are attached to the same engine and let go of it
        // first as well.
        audio.Close();
        cues.Detach();
        host::LeaveHost(std::move(game));
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}

// A time limit already in the options wins over `seconds`.
int RunHeadlessDemo(host::HostOptions options, double seconds) {
    if (!options.maxSeconds) options.maxSeconds = seconds;
    return host::RunDemo(std::move(options), std::cout);
}

// "ui:event=hide+1.5" gives the kind "ui", the field event = "hide" and `at` 1.5; a plain "12"
// sets only `at`. On false, `shot` may already be partly filled, so the caller should not use it.
bool ParseScreenshotTime(const std::string& text, DesktopOptions::Screenshot& shot) {
    // The whole text must be a number of zero or more: "1.5s" and "-1" are refused. stod throws on
    // text such as "" or "abc", and the catch turns that into false.
    auto number = [](const std::string& t, double& out) {
        try {
            std::size_t used = 0;
            out = std::stod(t, &used);
            return used == t.size() && out >= 0;
        } catch (const std::exception&) {
            return false;
        }
    };
    shot.afterKind.clear();
    shot.afterFields.clear();
    const auto colon = text.find(':');
    if (colon == std::string::npos) return number(text, shot.at);
    std::string rest = text.substr(colon + 1);
    shot.at = 0;
    // The last plus starts the seconds. A field value may contain a plus itself only if +SECONDS
    // follows it.
    if (auto plus = rest.rfind('+'); plus != std::string::npos) {
        if (!number(rest.substr(plus + 1), shot.at)) return false;
        rest.resize(plus);
    }
    shot.afterKind = text.substr(0, colon);
    // No fields: any record of the kind.
    for (std::size_t start = 0; !rest.empty() && start <= rest.size();) {
        // A trailing comma is refused: for "a=1," the second turn starts at 4, equal to the size,
        // and finds an empty pair. Without the comma, `start` ends one past the size and the loop
        // stops.
        std::size_t end = rest.find(',', start);
        if (end == std::string::npos) end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        const auto eq = pair.find('=');
        // The name may not be empty but the value may. The split is at the first equals sign, so a
        // value can contain further ones.
        if (eq == std::string::npos || eq == 0) return false;
        shot.afterFields.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        start = end + 1;
    }
    // Refuses text that begins with the colon and so names no kind.
    return !shot.afterKind.empty();
}

}  // namespace desktop
