#pragma once
// Input: touches, mouse, keys, and the touch-controls overlay (virtual buttons and axes).
//
// Screen space is pixels with the origin at the bottom-left corner, x right, y up (the desktop
// build flips its window's y). Every event is injected (by the runner, the desktop build's
// window, or a test) and queued; `BeginFrame` applies the queue, so a frame sees one consistent
// state and the edge queries (`...Down`, `...Up`) are true for exactly the frame of the change.
// A press and a release arriving within one frame give both edges and leave the button up.
//
// Host set-up: `engine.AddSubsystem<engine::Input>(engine)` after DeviceServices (the screen size
// for the overlay's regions comes from its DeviceInfo when present) and before UiSystem. Call
// `engine::RegisterInputTypes()` once at start-up.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Engine.h"

namespace engine {

/// Registers the input components (TouchControlsLayout).
void RegisterInputTypes();

/// A rectangle in screen space: `x`, `y` its bottom-left corner, `width` and `height` its size.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    /// Edges included.
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 center() const { return {x + width / 2, y + height / 2}; }
    static void Reflect(RecordBuilder<ScreenRect>& b);
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
QM_ENUM_NAMES(TouchPhase, "Began", "Moved", "Stationary", "Ended", "Canceled")
/// Reads a phase name in either case ("began" as the runner writes it, or "Began").
std::optional<TouchPhase> ParseTouchPhase(std::string_view name);

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0, 0};       ///< screen pixels
    Vec2 deltaPosition{0, 0};  ///< pixels moved since the last frame
};

enum class ControlKind { Button, AimPad, Stick };
QM_ENUM_NAMES(ControlKind, "Button", "AimPad", "Stick")

/// One on-screen control. `rect` is in fractions of the screen (0..1 on both axes, origin
/// bottom-left), so one layout fits every resolution.
struct ControlRegion {
    std::string name;  ///< the virtual button's name (Button), or a label (AimPad, Stick)
    ControlKind kind = ControlKind::Button;
    ScreenRect rect;
    static void Reflect(RecordBuilder<ControlRegion>& b);
};

/// The touch-controls overlay: named virtual buttons and axes driven by touches on its regions
/// and by direct presses (the runner, the desktop build's keyboard and mouse).
///
/// Buttons: a touch that begins inside a Button region holds that button until the touch ends
/// or is cancelled, wherever it moves meanwhile. `Press`/`Release` hold it independently; the
/// button is held while any source holds it.
///
/// Axes (read with Input::GetAxis):
///   "Mouse X", "Mouse Y": pixels dragged this frame by touches that began on an AimPad region
///       (plus mouse motion while the cursor is locked) times `aimSensitivity`; right and up
///       are positive. Zero on frames without motion.
///   "Horizontal", "Vertical": from a touch held on a Stick region, its offset from the region's
///       centre over half the region's size; plus the keys A/D/Left/Right and W/S/Up/Down; plus
///       any value set with `SetAxis`; the sum clamped to -1..1.
/// Other names read their `SetAxis` value (0 when never set).
class TouchControls {
public:
    /// Virtual buttons the game reads; a press of another name still works (see Press).
    static const std::vector<std::string>& StandardButtons();

    /// Replaces the regions. Touches already on a region keep the button they hold.
    void SetLayout(std::vector<ControlRegion> regions) { regions_ = std::move(regions); }
    const std::vector<ControlRegion>& layout() const { return regions_; }
    /// The region's rect in screen pixels for a screen of `screen` pixels.
    static ScreenRect ToPixels(const ScreenRect& fraction, Vec2 screen);

    float aimSensitivity = 0.1f;  ///< axis units per pixel of drag
    bool cursorLocked = false;

    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;
    float GetAxis(std::string_view name) const;

    /// True for a standard button or one with a region in the layout.
    bool IsKnownButton(const std::string& name) const;

private:
    friend class Input;
    struct ButtonState {
        bool pressed = false;        // by Press/Release
        std::set<int> touches;       // finger ids holding it
        bool down = false, up = false;
        bool held() const { return pressed || !touches.empty(); }
    };
    void BeginFrame();
    void SetHeld(ButtonState& b, const std::function<void(ButtonState&)>& change);
    const ControlRegion* RegionAt(Vec2 point, Vec2 screen) const;

    std::vector<ControlRegion> regions_;
    std::map<std::string, ButtonState, std::less<>> buttons_;
    std::map<int, std::string> touchButton_;  // finger -> button it holds
    std::set<int> aimTouches_;
    std::map<int, ScreenRect> stickTouches_;  // finger -> stick rect (pixels)
    // The four computed axes, worked out at each BeginFrame ("Mouse X", "Mouse Y",
    // "Horizontal", "Vertical"); plain values, as a map rebuilt every frame cost four nodes.
    struct ComputedAxes {
        float mouseX = 0, mouseY = 0, horizontal = 0, vertical = 0;
    } axes_;
    const float* ComputedAxis(std::string_view name) const;
    std::map<std::string, float, std::less<>> setAxes_;
};

class Input : public Subsystem {
public:
    explicit Input(Engine& engine) : engine_(engine) {}

    // ---- touches (this frame) ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const std::vector<Touch>& touches() const { return touches_; }
    /// Touch `index` (0..touchCount-1), in order of their first contact; a default Touch when
    /// out of range.
    const Touch& GetTouch(int index) const;

    // ---- mouse (this frame); buttons 0 left, 1 right, 2 middle ----
    Vec2 mousePosition() const { return mousePosition_; }
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;

    // ---- keys by name ("Escape" is the back key; "A", "Space", "Left"...) ----
    bool GetKey(std::string_view name) const;
    bool GetKeyDown(std::string_view name) const;
    bool GetKeyUp(std::string_view name) const;

    // ---- the touch-controls overlay ----
    TouchControls& touchControls() { return controls_; }
    const TouchControls& touchControls() const { return controls_; }
    bool GetButton(std::string_view name) const { return controls_.GetButton(name); }
    bool GetButtonDown(std::string_view name) const { return controls_.GetButtonDown(name); }
    bool GetButtonUp(std::string_view name) const { return controls_.GetButtonUp(name); }
    float GetAxis(std::string_view name) const { return controls_.GetAxis(name); }
    /// No smoothing is applied, so this is GetAxis.
    float GetAxisRaw(std::string_view name) const { return controls_.GetAxis(name); }

    /// Screen size in pixels: DeviceServices' when it is there, else the value set here.
    Vec2 screenSize() const;
    void SetScreenSize(Vec2 pixels) { screenSize_ = pixels; }

    /// The interface's hit test: touches that begin over an interface control are left to the
    /// interface and press nothing in the overlay. UiSystem installs it.
    void SetInterfaceHitTest(std::function<bool(Vec2)> test) { interfaceHit_ = std::move(test); }

    // ---- injection (applied at the next BeginFrame, in order) ----
    /// Holds a virtual button. Returns IsKnownButton(name); unknown names are pressed anyway.
    bool Press(const std::string& name);
    bool Release(const std::string& name);
    /// A touch event for finger `id` at screen pixel (x, y). Moved/Stationary/Ended of a finger
    /// that is not down are ignored (with a warning). At most one Began and one Ended per finger
    /// show in a frame: a Began and an Ended of the same finger in one frame show over two.
    void InjectTouch(int id, TouchPhase phase, float x, float y);
    void InjectKey(const std::string& name, bool down);
    void InjectMouseMove(float x, float y);
    void InjectMouseButton(int button, bool down);
    /// Sets an axis value that holds until changed (desktop keyboard, tests).
    void SetAxis(const std::string& name, float value);

    void BeginFrame() override;

private:
    struct Event {
        enum Kind { Touch, Key, MouseMove, MouseButton, Press, Release, Axis } kind;
        int id = 0;
        TouchPhase phase = TouchPhase::Began;
        Vec2 position{0, 0};
        std::string name;
        bool down = false;
        float value = 0;
    };
    struct EdgeState {
        bool held = false, down = false, up = false;
    };
    void ApplyTouch(const Event& e, std::set<int>& began, std::set<int>& ended);
    static void SetEdge(EdgeState& s, bool down);
    void ComputeAxes();

    Engine& engine_;
    std::vector<Event> queue_;
    std::vector<Touch> touches_;
    Vec2 mousePosition_{0, 0};
    Vec2 mouseDelta_{0, 0};
    std::map<int, EdgeState> mouseButtons_;
    std::map<std::string, EdgeState, std::less<>> keys_;
    TouchControls controls_;
    Vec2 screenSize_{1920, 1080};
    std::function<bool(Vec2)> interfaceHit_;
};

/// Scene data for the overlay: applies its regions and sensitivity to the Input's touch controls
/// when enabled. When disabled, another layout that is still active and enabled is applied in its
/// place; with none, the regions are cleared.
class TouchControlsLayout : public Component {
public:
    std::vector<ControlRegion> regions;
    float aimSensitivity = 0.1f;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
