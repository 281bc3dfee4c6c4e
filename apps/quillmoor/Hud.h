#pragma once
// What the desktop build draws over the 3D view: world-space canvases (enemy health bars, damage
// numbers), the touch controls, the interface model, and from the engine's presentation services
// toasts, the damage-direction indicator, off-screen markers, the vignette and the full-screen
// overlay (a test advertisement), then the key help and statistics.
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
    engine::Vec2 pointer{0};
    bool pointerDown = false;
};

/// A full-screen overlay being shown in place of an advertisement (DeviceServices).
struct TestAdView {
    std::string title;       // the network and placement, as the ads manager words it
    std::string kind;        // "Interstitial", "Rewarded", "AppOpen", "Notice"
    double secondsLeft = 0;  // until the close button (or the reward) arrives
    bool closable = true;
};

/// Everything the engine's device services ask to show, then the key hints (or the help panel).
void PaintHud(engine::Canvas2D& canvas, engine::Engine& engine, const engine::GlRenderer& renderer,
              engine::Vec2 screen, const HudState& state);
/// The stand-in for a full-screen ad: clearly labelled, with its countdown or close button.
void PaintTestAd(engine::Canvas2D& canvas, engine::Vec2 screen, const TestAdView& ad);
/// Rectangle of the test ad's close button, for hit tests.
engine::Rect TestAdCloseButton(engine::Vec2 screen);

/// The card the window shows from the moment it opens until the game's first scene is loaded
/// and draws itself: the title where the menu scene's splash has it, so the splash follows it
/// without a jump.
void PaintTitleCard(engine::Canvas2D& canvas, engine::Vec2 screen);

/// The key help lines shown on F1 (also printed by --help).
const char* KeyHelpText();

}  // namespace desktop
