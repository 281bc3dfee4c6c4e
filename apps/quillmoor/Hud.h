#pragma once
// What the desktop build draws over the 3D view from the engine's presentation services: toasts,
// the damage-direction indicator, off-screen markers, the vignette, a full-screen test
// advertisement stand-in, the key help and the frame statistics.
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/gl/Canvas2D.h"
#include "engine/render/gl/GlRenderer.h"

namespace desktop {

struct HudState {
    bool showHelp = false;
    bool showStats = false;
    double fps = 0;
    double frameMs = 0;
    engine::RenderStats render;
    bool aimHeld = false;
    bool fireHeld = false;
    engine::Vec2 pointer{0};
    bool pointerDown = false;
};

/// A full-screen advertisement being shown (by the simulated ad networks).
struct TestAdView {
    std::string format;      // "Interstitial", "Rewarded", ...
    std::string network;     // "admob", "applovin"
    double secondsLeft = 0;  // until the close button (or the reward) arrives
};

/// Everything the engine's device services ask to show, then the key hints (or the help panel).
void PaintHud(engine::Canvas2D& canvas, engine::Engine& engine, const engine::GlRenderer& renderer,
              engine::Vec2 screen, const HudState& state);
/// The stand-in for a full-screen ad: clearly labelled, with its countdown or close button.
void PaintTestAd(engine::Canvas2D& canvas, engine::Vec2 screen, const TestAdView& ad);
/// Rectangle of the test ad's close button, for hit tests.
engine::Rect TestAdCloseButton(engine::Vec2 screen);

/// The key help lines shown on F1 (also printed by --help).
const char* KeyHelpText();

}  // namespace desktop
