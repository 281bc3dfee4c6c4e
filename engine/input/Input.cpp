/*
 * Turns queued device events into the touch, mouse, key, button and axis state that game code
 * polls during a frame. The injecting calls only append to a queue. `BeginFrame` then clears last
 * frame's edges, drops finished touches, replays the queue in order and computes the axes last, so
 * they see the frame's final keys and touches. `ApplyTouch` ties each finger to the control under
 * its first contact, and that tie lives in the TouchControls maps until the touch ends. The layout
 * component at the bottom swaps the regions which those first contacts are tested against.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"
#include "engine/device/Device.h"

namespace engine {

void ScreenRect::Reflect(RecordBuilder<ScreenRect>& b) {
    b.Field("x", &ScreenRect::x).Field("y", &ScreenRect::y);
    b.Field("width", &ScreenRect::width).Field("height", &ScreenRect::height);
}

void ControlRegion::Reflect(RecordBuilder<ControlRegion>& b) {
    b.Field("name", &ControlRegion::name, true);
    b.Field("kind", &ControlRegion::kind);
    b.Field("rect", &ControlRegion::rect, true);
}

// Only the first letter is raised, so "began" matches "Began" while "BEGAN" is looked up
// unchanged.
std::optional<TouchPhase> ParseTouchPhase(std::string_view name) {
    std::string n(name);
    // The cast to unsigned char is needed because `toupper` is undefined for negative char values.
    if (!n.empty()) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    return EnumFromName<TouchPhase>(n);
}

// ---- touch controls ----

const std::vector<std::string>& TouchControls::StandardButtons() {
    static const std::vector<std::string> names = {"Fire",  "Zoom",   "Scope",  "Melee", "Block",
                                                   "Reload", "Jump",  "Crouch", "Pause"};
    return names;
}

// Both axes scale independently: {0.75, 0.1, 0.2, 0.2} on a 1920 x 1080 screen gives {1440, 108,
// 384, 216}.
ScreenRect TouchControls::ToPixels(const ScreenRect& f, Vec2 screen) {
    return {f.x * screen.x, f.y * screen.y, f.width * screen.x, f.height * screen.y};
}

// AimPad and Stick regions do not count, since their names are labels and no touch ever presses
// them.
bool TouchControls::IsKnownButton(const std::string& name) const {
    auto& standard = StandardButtons();
    if (std::find(standard.begin(), standard.end(), name) != standard.end()) return true;
    return std::any_of(regions_.begin(), regions_.end(),
                       [&](const ControlRegion& r) { return r.kind == ControlKind::Button && r.name == name; });
}

bool TouchControls::GetButton(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.held();
}
bool TouchControls::GetButtonDown(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.down;
}
bool TouchControls::GetButtonUp(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second.up;
}
const float* TouchControls::ComputedAxis(std::string_view name) const {
    if (name == "Mouse X") return &axes_.mouseX;
    if (name == "Mouse Y") return &axes_.mouseY;
    if (name == "Horizontal") return &axes_.horizontal;
    if (name == "Vertical") return &axes_.vertical;
    return nullptr;
}

// The four computed axes come first because `ComputeAxes` has already added their set values in;
// reading `setAxes_` for them would lose the touch, key and mouse parts.
float TouchControls::GetAxis(std::string_view name) const {
    if (const float* computed = ComputedAxis(name)) return *computed;
    if (auto it = setAxes_.find(name); it != setAxes_.end()) return it->second;
    return 0;
}

// Clears only the edges. What holds a button (`pressed` and the finger set) carries over from
// frame to frame.
void TouchControls::BeginFrame() {
    for (auto& [name, b] : buttons_) b.down = b.up = false;
}

// Compares the held state around the change, so edges follow the button as a whole and not each
// source. If a finger holds Fire and `Press` arrives, no second down edge appears, and lifting the
// finger gives no up edge until `Release` comes too. Edges are only ever set here, which is how a
// press and release in one frame leave both true.
void TouchControls::SetHeld(ButtonState& b, const std::function<void(ButtonState&)>& change) {
    bool before = b.held();
    change(b);
    bool after = b.held();
    if (!before && after) b.down = true;
    if (before && !after) b.up = true;
}

// Returns null when no region contains the point. The pointer refers into `regions_`, so it must
// not be kept across a `SetLayout`.
const ControlRegion* TouchControls::RegionAt(Vec2 point, Vec2 screen) const {
    // Later regions are drawn over earlier ones, so they win where they overlap.
    for (auto it = regions_.rbegin(); it != regions_.rend(); ++it)
        if (ToPixels(it->rect, screen).Contains(point)) return &*it;
    return nullptr;
}

// ---- input ----

const Touch& Input::GetTouch(int index) const {
    static const Touch none{};
    if (index < 0 || index >= touchCount()) return none;
    return touches_[static_cast<std::size_t>(index)];
}

bool Input::GetMouseButton(int button) const {
    auto it = mouseButtons_.find(button);
    return it != mouseButtons_.end() && it->second.held;
}
bool Input::GetMouseButtonDown(int button) const {
    auto it = mouseButtons_.find(button);
    return it != mouseButtons_.end() && it->second.down;
}
bool Input::GetMouseButtonUp(int button) const {
    auto it = mouseButtons_.find(button);
    return it != mouseButtons_.end() && it->second.up;
}
bool Input::GetKey(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.held;
}
bool Input::GetKeyDown(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.down;
}
bool Input::GetKeyUp(std::string_view name) const {
    auto it = keys_.find(name);
    return it != keys_.end() && it->second.up;
}

// While DeviceServices is present its size wins, and a value given to `SetScreenSize` has no
// effect.
Vec2 Input::screenSize() const {
    if (auto* device = engine_.Get<DeviceServices>())
        return {static_cast<float>(device->info().screenWidth), static_cast<float>(device->info().screenHeight)};
    return screenSize_;
}

// The event is queued whatever the result; the return value reflects the layout at the time of the
// call, not when the event is applied.
bool Input::Press(const std::string& name) {
    queue_.push_back({.kind = Event::Press, .name = name});
    return controls_.IsKnownButton(name);
}
bool Input::Release(const std::string& name) {
    queue_.push_back({.kind = Event::Release, .name = name});
    return controls_.IsKnownButton(name);
}
void Input::InjectTouch(int id, TouchPhase phase, float x, float y) {
    queue_.push_back({.kind = Event::Touch, .id = id, .phase = phase, .position = {x, y}});
}
void Input::InjectKey(const std::string& name, bool down) {
    queue_.push_back({.kind = Event::Key, .name = name, .down = down});
}
void Input::InjectMouseMove(float x, float y) {
    queue_.push_back({.kind = Event::MouseMove, .position = {x, y}});
}
void Input::InjectMouseButton(int button, bool down) {
    queue_.push_back({.kind = Event::MouseButton, .id = button, .down = down});
}
void Input::SetAxis(const std::string& name, float value) {
    queue_.push_back({.kind = Event::Axis, .name = name, .value = value});
}

// A repeated down for something already held, such as key auto-repeat, raises no new edge, and
// neither does a release of something that is up.
void Input::SetEdge(EdgeState& s, bool down) {
    if (down && !s.held) s.down = true;
    if (!down && s.held) s.up = true;
    s.held = down;
}

// The order matters: edges and deltas are reset before the queue is replayed, otherwise this
// frame's changes would be wiped, and the axes are computed after it.
void Input::BeginFrame() {
    for (auto& [k, s] : keys_) s.down = s.up = false;
    for (auto& [k, s] : mouseButtons_) s.down = s.up = false;
    mouseDelta_ = {0, 0};
    controls_.BeginFrame();

    // Touches that ended last frame are gone; the rest stand still unless an event moves them.
    std::erase_if(touches_, [this](const Touch& t) {
        bool gone = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // The aim and stick ties outlive the end of a touch by one frame, so that a drag's last
        // movement still reaches `ComputeAxes`. They must go here, or a later touch reusing the
        // finger id would inherit them.
        if (gone) {
            controls_.aimTouches_.erase(t.fingerId);
            controls_.stickTouches_.erase(t.fingerId);
        }
        return gone;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }

    // The queue is emptied before the loop because postponed touch events are appended to it
    // again; they then sit ahead of anything injected later and keep their order.
    std::vector<Event> queue = std::exchange(queue_, {});
    std::set<int> began, ended, deferred;
    for (Event& e : queue) {
        if (e.kind == Event::Touch) {
            // An event must wait if its finger already ended this frame, or if it began this frame
            // and the event would end or restart it. A Moved after a Began is applied at once. For
            // Began, Moved, Ended in one batch, the first frame shows Began at the moved position
            // and the second shows Ended.
            bool laterPhase = ended.count(e.id) ||
                              (began.count(e.id) && (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled ||
                                                     e.phase == TouchPhase::Began));
            // Once one event of a finger is postponed, its later ones must follow, or a Moved
            // could overtake the Ended before it. Other fingers, keys and buttons are not delayed.
            if (deferred.count(e.id) || laterPhase) {
                // Keeps each finger's phases visible one frame each, in order.
                deferred.insert(e.id);
                queue_.push_back(e);
                continue;
            }
            ApplyTouch(e, began, ended);
            continue;
        }
        switch (e.kind) {
            case Event::Key: SetEdge(keys_[e.name], e.down); break;
            case Event::MouseButton: SetEdge(mouseButtons_[e.id], e.down); break;
            case Event::MouseMove:
                // Each step is measured from the previous event, so several moves in one frame add
                // up to the total motion.
                mouseDelta_ += e.position - mousePosition_;
                mousePosition_ = e.position;
                break;
            case Event::Press:
                controls_.SetHeld(controls_.buttons_[e.name], [](auto& b) { b.pressed = true; });
                break;
            case Event::Release:
                controls_.SetHeld(controls_.buttons_[e.name], [](auto& b) { b.pressed = false; });
                break;
            case Event::Axis: controls_.setAxes_[e.name] = e.value; break;
            // Touch events were handled above and never get here; the case only completes the
            // switch.
            case Event::Touch: break;
        }
    }
    ComputeAxes();
}

// `began` and `ended` collect the fingers that changed in this frame, and `BeginFrame` reads them
// to decide which later events to postpone.
void Input::ApplyTouch(const Event& e, std::set<int>& began, std::set<int>& ended) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
    if (e.phase == TouchPhase::Began) {
        if (it != touches_.end()) {
            // A finger that begins again without ending: the old contact is dropped first.
            Event end = e;
            end.phase = TouchPhase::Canceled;
            // Reusing the old position means the cancel adds no movement. The recursive call also
            // releases any button the old contact held.
            end.position = it->position;
            ApplyTouch(end, began, ended);
            // The old touch is removed at once, so the clean-up in the next `BeginFrame` will not
            // see it and its ties have to be erased here. This also invalidates `it`.
            std::erase_if(touches_, [&](const Touch& t) { return t.fingerId == e.id; });
            controls_.aimTouches_.erase(e.id);
            controls_.stickTouches_.erase(e.id);
            // Without this, a Moved for the new contact in the same frame would be postponed as if
            // the finger had lifted.
            ended.erase(e.id);
        }
        touches_.push_back({e.id, TouchPhase::Began, e.position, {0, 0}});
        began.insert(e.id);
        Vec2 screen = screenSize();
        // The touch is already listed in `touches_`, so it can still be read there; it just gets
        // no tie to a control.
        if (interfaceHit_ && interfaceHit_(e.position)) return;
        const ControlRegion* region = controls_.RegionAt(e.position, screen);
        if (!region) return;
        switch (region->kind) {
            case ControlKind::Button:
                // The button is remembered by name, so the finger can release it later even if the
                // layout has changed or the finger has left the region.
                controls_.touchButton_[e.id] = region->name;
                controls_.SetHeld(controls_.buttons_[region->name], [&](auto& b) { b.touches.insert(e.id); });
                break;
            case ControlKind::AimPad: controls_.aimTouches_.insert(e.id); break;
            case ControlKind::Stick:
                // The pixel rect is copied at first contact, so a layout change during the hold
                // does not move the stick's centre.
                controls_.stickTouches_[e.id] = TouchControls::ToPixels(region->rect, screen);
                break;
        }
        return;
    }
    if (it == touches_.end()) {
        Log::Warning("touch " + std::to_string(e.id) + " " + std::string(EnumName(e.phase)) +
                     " without having begun; ignored");
        return;
    }
    // Added rather than assigned, because several moves may arrive in one frame.
    it->deltaPosition += e.position - it->position;
    it->position = e.position;
    if (e.phase == TouchPhase::Moved || e.phase == TouchPhase::Stationary) {
        // A finger that began this frame keeps showing Began, so game code does not miss the first
        // contact.
        if (!began.count(e.id)) it->phase = e.phase;
        return;
    }
    it->phase = e.phase;
    ended.insert(e.id);
    if (auto held = controls_.touchButton_.find(e.id); held != controls_.touchButton_.end()) {
        // The up edge appears only if no other finger and no `Press` still holds the button.
        controls_.SetHeld(controls_.buttons_[held->second], [&](auto& b) { b.touches.erase(e.id); });
        controls_.touchButton_.erase(held);
    }
}

// Rebuilds all four axes from scratch, so nothing accumulates between frames except the values
// from `SetAxis`.
void Input::ComputeAxes() {
    auto& axes = controls_.axes_;
    Vec2 aim{0, 0};
    Vec2 stick{0, 0};
    for (const Touch& t : touches_) {
        if (controls_.aimTouches_.count(t.fingerId)) aim += t.deltaPosition;
        auto s = controls_.stickTouches_.find(t.fingerId);
        // A lifted finger stops steering in the very frame it ends, although its aim movement
        // above still counts. With a stick 200 pixels wide centred at x = 200, a touch at x = 250
        // gives 50 / 100 = 0.5.
        if (s != controls_.stickTouches_.end() && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            const ScreenRect& r = s->second;
            Vec2 offset = t.position - r.center();
            // A region without width or height would divide by zero, so that direction contributes
            // nothing.
            if (r.width > 0) stick.x += offset.x / (r.width / 2);
            if (r.height > 0) stick.y += offset.y / (r.height / 2);
        }
    }
    if (controls_.cursorLocked) aim += mouseDelta_;
    auto setAxis = [&](const char* name) {
        auto it = controls_.setAxes_.find(name);
        return it == controls_.setAxes_.end() ? 0.0f : it->second;
    };
    // Sensitivity scales only the pixel motion: a 30 pixel drag at 0.1 gives 3, and a value from
    // `SetAxis` is added as it is.
    axes.mouseX = aim.x * controls_.aimSensitivity + setAxis("Mouse X");
    axes.mouseY = aim.y * controls_.aimSensitivity + setAxis("Mouse Y");
    // Either key of a pair counts once, so D and Right together give 1, while opposite keys cancel
    // to 0.
    auto key = [this](const char* a, const char* b) { return (GetKey(a) || GetKey(b)) ? 1.0f : 0.0f; };
    float h = stick.x + key("D", "Right") - key("A", "Left") + setAxis("Horizontal");
    float v = stick.y + key("W", "Up") - key("S", "Down") + setAxis("Vertical");
    // The sum can leave the range, for example 0.5 from the stick plus 1 from D, which is cut to
    // 1.
    axes.horizontal = std::clamp(h, -1.0f, 1.0f);
    axes.vertical = std::clamp(v, -1.0f, 1.0f);
}

// ---- layout component ----

void TouchControlsLayout::OnEnable() {
    if (auto* input = engine().Get<Input>()) {
        input->touchControls().SetLayout(regions);
        input->touchControls().aimSensitivity = aimSensitivity;
    }
}

void TouchControlsLayout::OnDisable() {
    auto* input = engine().Get<Input>();
    if (!input) return;
    // Another overlay that is still live (shown while this one was up) takes over; without one
    // the screen has no controls.
    for (TouchControlsLayout* other : engine().FindObjectsOfType<TouchControlsLayout>()) {
        // The first other live layout found is applied, and the search stops there.
        if (other == this || !other->isActiveAndEnabled()) continue;
        input->touchControls().SetLayout(other->regions);
        input->touchControls().aimSensitivity = other->aimSensitivity;
        return;
    }
    // Only the regions are cleared; the sensitivity stays, and fingers already holding a button
    // keep it until they lift.
    input->touchControls().SetLayout({});
}

void Describe(TypeBuilder<TouchControlsLayout>& b) {
    b.Field("regions", &TouchControlsLayout::regions);
    b.Field("aimSensitivity", &TouchControlsLayout::aimSensitivity);
}

void RegisterInputTypes() { RegisterComponent<TouchControlsLayout>("TouchControlsLayout"); }

}  // namespace engine
