/*
 * Folds SDL events into one FrameInput that the caller reads through frame(). BeginFrame is meant
 * to run before a frame's events, since it empties the lists that Handle appends to. Held buttons,
 * the pointer and the quit flag carry over from frame to frame. Keys and mouse buttons reach the
 * named virtual buttons through SetButton, which turns changes of state into presses and releases.
 */
#include "apps/quillmoor/Input.h"

#include <SDL.h>

namespace desktop {

void InputBridge::BeginFrame() {
    frame_.touches.clear();
    frame_.pressed.clear();
    frame_.released.clear();
    frame_.back = frame_.toggleHelp = frame_.toggleStats = frame_.mouseFire = false;
}

void InputBridge::SetButton(const std::string& name, bool down) {
    // An unknown name is created as not held, so a release without an earlier press reports
    // nothing. Two sources share one state: with F down, a left click adds no second "Fire" press.
    bool& state = frame_.held[name];
    if (state == down) return;
    state = down;
    (down ? frame_.pressed : frame_.released).push_back(name);
}

void InputBridge::Handle(const SDL_Event& e, engine::Vec2 screen) {
    switch (e.type) {
    case SDL_QUIT:
        frame_.quit = true;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        // Auto-repeat would otherwise raise the one-shot flags again, such as toggling the help
        // while F1 is held.
        if (down && e.key.repeat) break;
        switch (e.key.keysym.sym) {
        case SDLK_SPACE: SetButton("Zoom", down); break;
        case SDLK_f: SetButton("Fire", down); break;
        case SDLK_q: SetButton("Scope", down); break;
        case SDLK_r: SetButton("Reload", down); break;
        case SDLK_ESCAPE:
            if (down) frame_.back = true;
            break;
        case SDLK_F1:
            if (down) frame_.toggleHelp = true;
            break;
        case SDLK_F3:
            if (down) frame_.toggleStats = true;
            break;
        default: break;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // real touches arrive as finger events
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        engine::Vec2 p(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        frame_.pointer = p;
        if (e.button.button == SDL_BUTTON_RIGHT) {
            SetButton("Zoom", down);
        } else if (e.button.button == SDL_BUTTON_LEFT) {
            frame_.pointerDown = down;
            frame_.touches.push_back({0, down ? "began" : "ended", p});
            // Until the touch-controls facility says which control a touch is on, a press away
            // from the interface fires.
            if (down || leftFiring_) {
                // Remembers that the left button started the firing, so its release lets go of
                // "Fire".
                leftFiring_ = down;
                if (down) frame_.mouseFire = true;
                SetButton("Fire", down);
            }
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        engine::Vec2 p(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        frame_.pointer = p;
        if (frame_.pointerDown) frame_.touches.push_back({0, "moved", p});
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // SDL gives finger positions as fractions of the window, 0 to 1; scaling makes them pixels
        // like the mouse's.
        engine::Vec2 p(e.tfinger.x * screen.x, e.tfinger.y * screen.y);
        const char* phase = e.type == SDL_FINGERDOWN ? "began" : (e.type == SDL_FINGERUP ? "ended" : "moved");
        // Adding 1 keeps fingers off the mouse's id 0: finger 0 becomes 1 and finger 999 becomes
        // 1000, while 1000 wraps back to 1.
        frame_.touches.push_back({static_cast<int>(e.tfinger.fingerId % 1000) + 1, phase, p});
        break;
    }
    default:
        break;
    }
}

}  // namespace desktop
