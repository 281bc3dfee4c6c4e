#pragma once
// Mouse and keyboard standing in for touch. SDL events become what a phone would report: touches
// (the mouse is finger 0 while its left button is down; real touch events keep their own ids),
// presses and releases of the touch controls' named virtual buttons, aim-pad drag as the
// "Mouse X"/"Mouse Y" axes, and the back key.
//
// Keys: Space or right mouse held = "Zoom" (aim), left mouse (away from any control) or F =
// "Fire", Q = "Scope", R = "Reload", Escape = back.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"

union SDL_Event;

namespace desktop {

struct TouchEvent {
    int id = 0;
    std::string phase;  // began, moved, stationary, ended
    engine::Vec2 position{0};  // pixels, y down from the top-left
};

/// What one frame of input amounts to.
struct FrameInput {
    std::vector<TouchEvent> touches;
    std::vector<std::string> pressed;   // virtual buttons that went down this frame
    std::vector<std::string> released;  // and up
    std::map<std::string, bool> held;   // current state of every virtual button
    bool back = false;
    bool mouseFire = false;             // this frame's Fire press came from the left mouse
    bool quit = false;
    bool toggleHelp = false;
    bool toggleStats = false;
    engine::Vec2 pointer{0};
    bool pointerDown = false;
};

class InputBridge {
public:
    /// Starts a new frame of input (clears the per-frame lists).
    void BeginFrame();
    /// Takes one SDL event; `screen` is the window's size in pixels.
    void Handle(const SDL_Event& event, engine::Vec2 screen);
    const FrameInput& frame() const { return frame_; }

private:
    void SetButton(const std::string& name, bool down);
    FrameInput frame_;
    bool leftFiring_ = false;
};

}  // namespace desktop
