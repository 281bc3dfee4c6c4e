/*
 * Lays out interface objects, turns touches and the mouse into control actions, and writes what
 * became visible, hidden or different to a trace. Layout starts at the topmost canvas and applies
 * each rectangle to its parent's in canvas units, then multiplies by the canvas scale to get
 * pixels; drawing lists, hit tests and slider drags share that path. In BeginFrame a pointer finds
 * a control by raycast, and the control changes its state, runs its data-bound calls and then its
 * code listeners. EndFrame walks a flattened copy of the canvas trees and compares it with what
 * was last traced, rebuilding the copy when the object tree changes.
 */
#include "engine/ui/Ui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Calls.h"
#include "engine/core/Log.h"
#include "engine/device/Device.h"

namespace engine {

// ---- calls ----

void UiCall::Reflect(RecordBuilder<UiCall>& b) {
    b.Field("target", &UiCall::target, true);
    b.Field("op", &UiCall::op, true);
    // Unlike target and op, args may stay null, and null has its own meaning: ArgsFor then passes
    // the event's value on. An empty array instead means a call with no arguments.
    b.Field("args", &UiCall::args);
}

namespace {

// What Resolve works out from a binding. Both the check at Awake and the real call go through it,
// so they agree on the receiver and the argument count.
struct ResolvedCall {
    Component* component = nullptr;  // null for GameObject.SetActive
    std::string op;
    std::size_t argCount = 0;
};

// Returns an error text on failure and nullopt on success; `out` is complete only on success.
std::optional<std::string> Resolve(const UiCall& call, ResolvedCall& out) {
    GameObject* target = call.target.get();
    if (!target) return std::string("the target object is missing (destroyed or not set)");
    std::string problem;
    auto name = ParseCallName(call.op, false, &problem);
    if (!name) return problem;
    // The target reference already picks the object, so an object part in the name is refused
    // rather than ignored.
    if (!name->object.empty()) return "expected \"Type.Operation\" or \"Operation\" (the target names the object), found \"" + call.op + "\"";
    out.op = name->op;
    // SetActive belongs to the object and not to a component, so it is matched by hand and
    // `out.component` stays null, which InvokeUiCall uses to tell the two cases apart.
    if (name->type == "GameObject") {
        if (out.op != "SetActive") return "GameObject has no operation \"" + out.op + "\" (SetActive)";
        out.argCount = 1;
        return std::nullopt;
    }
    out.component = FindReceiver(*target, *name, &problem);
    if (!out.component) return problem;
    // Relies on FindReceiver returning a component whose type has the operation; the result of
    // FindOp is used without a test.
    out.argCount = out.component->type()->FindOp(out.op)->argTypes.size();
    return std::nullopt;
}

/// The arguments a call gets: its own, else the event's value for a one-argument operation.
Json ArgsFor(const UiCall& call, const ResolvedCall& r, const Json& value) {
    if (!call.args.is_null()) return call.args;
    if (r.argCount == 1 && !value.is_null()) return Json::array({value});
    return Json::array();
}

// A failing call is logged with its index and the remaining calls still run.
void RunCalls(const std::vector<UiCall>& calls, const Json& value, const GameObject& owner, const char* event) {
    // A copy: a call may rebuild the interface this list lives in.
    std::vector<UiCall> copy = calls;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (auto error = InvokeUiCall(copy[i], value))
            Log::Error("\"" + owner.name + "\" " + event + "[" + std::to_string(i) + "]: " + *error);
    }
}

// Only logs: a faulty binding stays in the list and is resolved again when the event fires.
void CheckCalls(const std::vector<UiCall>& calls, bool hasValue, const GameObject& owner, const char* event) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (auto error = CheckUiCall(calls[i], hasValue))
            Log::Error("\"" + owner.name + "\" " + event + "[" + std::to_string(i) + "]: " + *error);
    }
}

template <class L>
void RemoveById(L& listeners, int id) {
    // Ids are handed out once per control, so at most one entry matches; an unknown id removes
    // nothing.
    std::erase_if(listeners, [id](const auto& l) { return l.first == id; });
}

}  // namespace

// Checks a binding without running it, comparing argument counts but not argument types.
std::optional<std::string> CheckUiCall(const UiCall& call, bool eventHasValue) {
    ResolvedCall r;
    if (auto error = Resolve(call, r)) return error;
    if (!call.args.is_null() && !call.args.is_array()) return std::string("args must be an array");
    // With null args, a one-argument operation counts the event's value. Bound to a slider's
    // onValueChanged it is given 1 and passes; bound to a button's onClick, which has no value, it
    // is given 0 and the error says 1 expected, 0 given.
    std::size_t given = call.args.is_array() ? call.args.size() : (eventHasValue && r.argCount == 1 ? 1 : 0);
    if (given != r.argCount)
        return call.op + " expects " + std::to_string(r.argCount) + " argument(s), the binding gives " +
               std::to_string(given);
    return std::nullopt;
}

// Resolves afresh at each call, since the target can be destroyed or lose the component between
// the check at Awake and the event.
std::optional<std::string> InvokeUiCall(const UiCall& call, const Json& value) {
    ResolvedCall r;
    if (auto error = Resolve(call, r)) return error;
    Json args = ArgsFor(call, r, value);
    if (!r.component) {
        // A one-element array is unwrapped. Anything else is tested as it is, so an empty array
        // fails the boolean test and gives an error.
        const Json& a = args.is_array() && args.size() == 1 ? args[0] : args;
        if (!a.is_boolean()) return std::string("GameObject.SetActive expects one boolean argument");
        call.target->SetActive(a.get<bool>());
        return std::nullopt;
    }
    return CallOperation(*r.component, r.op, args);
}

// ---- layout ----

float Canvas::ScaleFactor(Vec2 screen) const {
    if (renderMode == CanvasRenderMode::WorldSpace) return 1;
    // Sizes of zero or less have no usable logarithm or ratio. The result 1 also keeps
    // RootCanvasRect from dividing by zero.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logW + (logH - logW) * match);
}

// Climbs all the way up and lets each canvas found replace the last, so the topmost one wins and
// nested canvases are laid out as part of it. Returns null when no ancestor, nor the object
// itself, has a canvas.
Canvas* Canvas::RootOf(const GameObject& go) {
    Canvas* root = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root;
}

// The anchors mark a span inside the parent, sizeDelta is added to that span, and the pivot fixes
// which point of the result sits at the anchored position. With a parent 100 wide, anchors 0 and
// 1, sizeDelta -20, pivot 0.5 and no offset, the width is 80, the pivot lands at 50 and x is 10: a
// margin of 10 on both sides.
ScreenRect UIRect::Apply(const ScreenRect& p) const {
    float ax0 = p.x + p.width * anchorMin.x, ax1 = p.x + p.width * anchorMax.x;
    float ay0 = p.y + p.height * anchorMin.y, ay1 = p.y + p.height * anchorMax.y;
    // Equal anchors make the span zero, so sizeDelta is then the whole size.
    float w = (ax1 - ax0) + sizeDelta.x, h = (ay1 - ay0) + sizeDelta.y;
    float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x;
    float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

namespace {

ScreenRect RootCanvasRect(const Canvas& canvas, Vec2 screen) {
    if (canvas.renderMode == CanvasRenderMode::WorldSpace) {
        // A world-space canvas is laid out in its own units around its object.
        ScreenRect origin{0, 0, 0, 0};
        auto* rect = canvas.gameObject().GetComponent<UIRect>();
        return rect ? rect->Apply(origin) : origin;
    }
    float scale = canvas.ScaleFactor(screen);
    // Dividing by the scale gives canvas units: 1600x900 at scale 2 is laid out as 800x450.
    // Callers multiply by the same scale to get back to pixels.
    return {0, 0, screen.x / scale, screen.y / scale};
}

// An object without a UIRect passes its parent's rectangle through unchanged, so plain grouping
// objects do not disturb the layout.
ScreenRect LocalRect(const GameObject& go, const ScreenRect& parent) {
    auto* rect = go.GetComponent<UIRect>();
    return rect ? rect->Apply(parent) : parent;
}

ScreenRect Scaled(const ScreenRect& r, float s) { return {r.x * s, r.y * s, r.width * s, r.height * s}; }

}  // namespace

// The rectangle in canvas units, or an empty one for an object under no canvas.
// Slider::SetFromPoint relies on the empty width to do nothing in that case.
ScreenRect CanvasRectOf(const GameObject& go, Vec2 screen) {
    Canvas* root = Canvas::RootOf(go);
    if (!root) return {};
    std::vector<const GameObject*> chain;
    // The root object is left out of the chain because RootCanvasRect already supplies its
    // rectangle. The loop ends there, as RootOf found the root on this same path.
    for (const Transform* t = &go.transform(); &t->gameObject() != &root->gameObject(); t = t->parent())
        chain.push_back(&t->gameObject());
    ScreenRect r = RootCanvasRect(*root, screen);
    // The chain was gathered from the object upwards, but each rectangle needs its parent's first,
    // so it is applied in reverse.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = LocalRect(**it, r);
    return r;
}

ScreenRect ScreenRectOf(const GameObject& go, Vec2 screen) {
    Canvas* root = Canvas::RootOf(go);
    if (!root) return {};
    return Scaled(CanvasRectOf(go, screen), root->ScaleFactor(screen));
}

// Combines the enabled groups from the object upwards: alphas multiply, and one false flag makes
// the result false. A group of 0.5 under one of 0.8 gives 0.4, or 0.5 if the lower one ignores its
// parents.
CanvasGroupState CanvasGroup::Effective(const GameObject& go) {
    CanvasGroupState s;
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            s.alpha *= g->alpha;
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            stop = stop || g->ignoreParentGroups;
        }
        // Checked only after all groups on this object have been combined, so ignoreParentGroups
        // cuts off the ancestors but not the other groups beside it.
        if (stop) break;
    }
    return s;
}

// ---- graphics and controls ----

void Image::SetFillAmount(float amount) { fillAmount = std::clamp(amount, 0.0f, 1.0f); }

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::Effective(gameObject()).interactable;
}

void ColorBlock::Reflect(RecordBuilder<ColorBlock>& b) {
    b.Field("normalColor", &ColorBlock::normalColor);
    b.Field("highlightedColor", &ColorBlock::highlightedColor);
    b.Field("pressedColor", &ColorBlock::pressedColor);
    b.Field("selectedColor", &ColorBlock::selectedColor);
    b.Field("disabledColor", &ColorBlock::disabledColor);
    b.Field("colorMultiplier", &ColorBlock::colorMultiplier);
    b.Field("fadeDuration", &ColorBlock::fadeDuration);
}

Color ColorBlock::ColorOf(SelectionState state) const {
    Color c = normalColor;
    switch (state) {
        case SelectionState::Normal: break;
        case SelectionState::Highlighted: c = highlightedColor; break;
        case SelectionState::Pressed: c = pressedColor; break;
        case SelectionState::Selected: c = selectedColor; break;
        case SelectionState::Disabled: c = disabledColor; break;
    }
    // The multiplier applies to alpha as well as to the colour channels. The clamp limits the
    // result, so 0.6 with a multiplier of 2 becomes 1 rather than 1.2.
    auto k = [m = colorMultiplier](float v) { return std::clamp(v * m, 0.0f, 1.0f); };
    return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

namespace {
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

// More than a query despite the const: it records state changes, so a fade starts at the first
// call that sees the new state. A control that is not interactable is shown as Disabled whatever
// state the caller passes.
Color Selectable::TintAt(SelectionState state, double now) const {
    if (!IsInteractable()) state = SelectionState::Disabled;
    auto faded = [&](double at) {
        // No fade time means an immediate change, and it also avoids dividing by zero below.
        if (colors.fadeDuration <= 0) return colors.ColorOf(tintState_);
        float t = static_cast<float>(std::clamp((at - tintSince_) / colors.fadeDuration, 0.0, 1.0));
        return Mix(tintFrom_, colors.ColorOf(tintState_), t);
    };
    if (state != tintState_) {
        // Must come before the two assignments that follow, because `faded` reads the old state
        // and start time to find the current colour.
        tintFrom_ = faded(now);  // a change mid-fade starts from what is on screen
        tintState_ = state;
        tintSince_ = now;
    }
    return faded(now);
}

// The largest rectangle of the given width-to-height ratio, centred inside `r`. For 100x50 and
// aspect 1, the full width would need a height of 100, so the height is held at 50, the width
// becomes 50 and x moves by 25.
ScreenRect FitAspect(const ScreenRect& r, float aspect) {
    // Written as a negated comparison so that a NaN aspect is also turned away, leaving the
    // rectangle unchanged.
    if (!(aspect > 0) || r.width <= 0 || r.height <= 0) return r;
    float w = r.width, h = r.width / aspect;
    if (h > r.height) {
        h = r.height;
        w = r.height * aspect;
    }
    return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
}

// Returns whether the click was accepted, not whether the bound calls succeeded; those errors go
// to the log.
bool Button::Click() {
    if (!IsInteractable()) return false;
    RunCalls(onClick, nullptr, gameObject(), "onClick");
    // Iterates a copy so that a listener may add or remove listeners. One removed during the loop
    // still gets this click, and one added waits for the next.
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners)
        if (fn) fn();
    return true;
}

int Button::AddListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    // The counter only grows, so an old id never comes to name a later listener.
    return nextListener_++;
}
void Button::RemoveListener(int id) { RemoveById(listeners_, id); }
void Button::Awake() { CheckCalls(onClick, false, gameObject(), "onClick"); }

float Slider::Constrain(float v) const {
    // std::clamp needs its lower bound first, so a slider whose minimum exceeds its maximum has
    // its ends sorted here.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValueWithoutNotify(float v) { value = Constrain(v); }

void Slider::SetValue(float v) {
    float next = Constrain(v);
    // Compared after constraining: with whole numbers and a value of 3, setting 3.2 rounds to 3
    // and notifies nobody. It also ends the recursion when a handler sets the same value again.
    if (next == value) return;
    value = next;
    RunCalls(onValueChanged, value, gameObject(), "onValueChanged");
    auto listeners = listeners_;
    // Listeners get `next`, the value this call set, even if a bound call has changed `value`
    // again in the meantime.
    for (auto& [id, fn] : listeners)
        if (fn) fn(next);
}

float Slider::normalizedValue() const {
    // Equal ends would divide by zero, so the position is then reported as 0. Reversed ends work:
    // from 10 to 0, a value of 7.5 gives 0.25.
    return maxValue == minValue ? 0.0f : (value - minValue) / (maxValue - minValue);
}

// Only the horizontal position counts. With the track starting at pixel 100 and 200 wide, a point
// at 150 gives 0.25, and points beyond either end are held to that end.
void Slider::SetFromPoint(Vec2 point, Vec2 screen) {
    ScreenRect r = ScreenRectOf(gameObject(), screen);
    if (r.width <= 0) return;
    float t = std::clamp((point.x - r.x) / r.width, 0.0f, 1.0f);
    SetValue(minValue + (maxValue - minValue) * t);
}

int Slider::AddListener(std::function<void(float)> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}
void Slider::RemoveListener(int id) { RemoveById(listeners_, id); }
void Slider::Awake() {
    // Brings the starting value into range by plain assignment, so no change event fires at Awake.
    value = Constrain(value);
    CheckCalls(onValueChanged, true, gameObject(), "onValueChanged");
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    // Set before the handlers run, so they see the new state and a handler that sets the same
    // state returns at once.
    isOn = on;
    RunCalls(onValueChanged, on, gameObject(), "onValueChanged");
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners)
        if (fn) fn(on);
}

bool Toggle::Click() {
    if (!IsInteractable()) return false;
    SetIsOn(!isOn);
    return true;
}

int Toggle::AddListener(std::function<void(bool)> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}
void Toggle::RemoveListener(int id) { RemoveById(listeners_, id); }
void Toggle::Awake() { CheckCalls(onValueChanged, true, gameObject(), "onValueChanged"); }

// ---- the system ----

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
    // Input may not be available yet at construction. BeginFrame tries again until the hit test is
    // installed.
    if (auto* input = engine_.Get<Input>()) {
        input->SetInterfaceHitTest([this](Vec2 p) { return RaycastTop(p) != nullptr; });
        hitTestInstalled_ = true;
    }
}

// The engine may still hold the address of treeLog_, a member of this object, so the watch has to
// end before it is destroyed.
UiSystem::~UiSystem() { engine_.WatchTree(nullptr); }

Vec2 UiSystem::screenSize() const {
    if (auto* device = engine_.Get<DeviceServices>())
        return {static_cast<float>(device->info().screenWidth), static_cast<float>(device->info().screenHeight)};
    return screenSize_;
}

namespace {

// An object takes pointer input through an enabled graphic marked as a raycast target or an
// enabled control. A control counts even with no graphic beside it.
bool CatchesHits(const GameObject& go) {
    for (auto& c : go.components()) {
        if (c->IsDestroyed() || !c->enabled()) continue;
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
        if (dynamic_cast<const Selectable*>(c.get())) return true;
    }
    return false;
}

// Adds the object before its children, so the list runs back to front. An inactive object drops
// its whole subtree. Rectangles are passed down in canvas units and scaled only for the output, so
// the scale is not applied twice.
void Collect(GameObject& go, const ScreenRect& parentRect, float scale, Canvas* canvas, std::vector<UiElement>& out,
             bool isRoot) {
    if (!go.activeInHierarchy()) return;
    // The root's own UIRect is not applied here, because RootCanvasRect has already decided its
    // rectangle.
    ScreenRect rect = isRoot ? parentRect : LocalRect(go, parentRect);
    CanvasGroupState group = CanvasGroup::Effective(go);
    out.push_back({&go, Scaled(rect, scale), group.alpha, group.blocksRaycasts && CatchesHits(go), canvas});
    for (Transform* child : go.transform().children()) Collect(child->gameObject(), rect, scale, canvas, out, false);
}

// The enabled screen-overlay root canvases, back to front (by sorting order, ties in creation order).
std::vector<Canvas*> OverlayRoots(Engine& engine) {
    std::vector<Canvas*> roots;
    for (Canvas* c : engine.FindObjectsOfType<Canvas>()) {
        if (!c->enabled() || c->renderMode != CanvasRenderMode::ScreenSpaceOverlay) continue;
        // Nested canvases are skipped, since the walk from their root reaches them; listing them
        // too would collect their elements twice.
        if (Canvas::RootOf(c->gameObject()) == c) roots.push_back(c);
    }
    std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

}  // namespace

std::vector<UiElement> UiSystem::CollectElements() const {
    Vec2 screen = screenSize();
    const std::vector<Canvas*> roots = OverlayRoots(engine_);
    std::vector<UiElement> out;
    for (Canvas* c : roots)
        Collect(c->gameObject(), RootCanvasRect(*c, screen), c->ScaleFactor(screen), c, out, true);
    return out;
}

namespace {

// The front-most raycast target under `point` in `go`'s subtree: CollectElements' order walked
// backwards (later children, then earlier ones, then the object itself), stopping at the first.
GameObject* HitIn(GameObject& go, const ScreenRect& parentRect, float scale, bool isRoot, Vec2 point) {
    if (!go.activeInHierarchy()) return nullptr;
    ScreenRect rect = isRoot ? parentRect : LocalRect(go, parentRect);
    const auto& children = go.transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (GameObject* hit = HitIn((*it)->gameObject(), rect, scale, false, point)) return hit;
    // Has to agree with the hit condition in Collect. The rectangle test comes first because the
    // group test climbs all the ancestors.
    if (Scaled(rect, scale).Contains(point) && CanvasGroup::Effective(go).blocksRaycasts && CatchesHits(go)) return &go;
    return nullptr;
}

}  // namespace

GameObject* UiSystem::RaycastTop(Vec2 point) const {
    // Asked for every touch of every frame: no list of the whole interface is made for it.
    Vec2 screen = screenSize();
    const std::vector<Canvas*> roots = OverlayRoots(engine_);
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (GameObject* hit = HitIn((*it)->gameObject(), RootCanvasRect(**it, screen), (*it)->ScaleFactor(screen), true, point))
            return hit;
    return nullptr;
}

// Starts from the front-most hit and climbs, so touching a label inside a button finds the button.
// Anything in front without a control above it hides the controls behind it.
Selectable* UiSystem::ControlAt(Vec2 point) const {
    GameObject* top = RaycastTop(point);
    for (Transform* t = top ? &top->transform() : nullptr; t; t = t->parent()) {
        for (Selectable* s : t->gameObject().GetComponents<Selectable>()) {
            if (!s->enabled()) continue;
            // The nearest enabled control decides. If it is not interactable the search ends with
            // null instead of going on to a control further up.
            return s->IsInteractable() ? s : nullptr;
        }
    }
    return nullptr;
}

// Clicks by name, returning an error text or nullopt. No raycast is made, so a control covered by
// another element can still be clicked this way.
std::optional<std::string> UiSystem::Click(const std::string& objectName) {
    auto pick = [&objectName](const std::vector<Selectable*>& candidates) {
        Selectable* found = nullptr;
        for (Selectable* s : candidates) {
            if (s->name() != objectName || !s->enabled()) continue;
            // A button or toggle wins at once. Another kind of control is only remembered, so that
            // the caller can report that it is not clickable rather than not found.
            if (dynamic_cast<Button*>(s) || dynamic_cast<Toggle*>(s)) return s;
            if (!found) found = s;
        }
        return found;
    };
    // The objects of that name first: when one alone holds controls, its own order decides as
    // a scan of every control would; with several, the scan does.
    std::vector<Selectable*> own;
    int holders = 0;
    for (GameObject* go : engine_.FindAllNamed(objectName)) {
        auto controls = go->GetComponents<Selectable>();
        if (controls.empty()) continue;
        ++holders;
        own = std::move(controls);
    }
    Selectable* found = holders > 1 ? pick(engine_.FindObjectsOfType<Selectable>()) : pick(own);
    if (!found) return "no active button named \"" + objectName + "\"";
    if (!dynamic_cast<Button*>(found) && !dynamic_cast<Toggle*>(found))
        return "\"" + objectName + "\" is not a button or toggle";
    CanvasGroupState group = CanvasGroup::Effective(found->gameObject());
    if (!found->IsInteractable()) return "button \"" + objectName + "\" is not interactable";
    if (!group.blocksRaycasts) return "button \"" + objectName + "\" does not take pointer input (its CanvasGroup)";
    if (auto* b = dynamic_cast<Button*>(found)) b->Click();
    else static_cast<Toggle*>(found)->Click();
    return std::nullopt;
}

// Sliders respond on press, while buttons and toggles wait for the release.
void UiSystem::PointerDown(Vec2 point, int pointerId) {
    Selectable* s = ControlAt(point);
    if (!s) {
        // Drops an earlier press of the same pointer, so that its release cannot click a control
        // from a previous gesture.
        pressed_.erase(pointerId);
        return;
    }
    pressed_[pointerId] = Ref<Selectable>(s);
    if (auto* slider = dynamic_cast<Slider*>(s)) slider->SetFromPoint(point, screenSize());
}

void UiSystem::PointerMove(Vec2 point, int pointerId) {
    auto it = pressed_.find(pointerId);
    if (it == pressed_.end() || !it->second) return;
    // The point is not tested against the slider, so a drag goes on outside its rectangle.
    // Interactability is tested again because it can change during the drag.
    if (auto* slider = dynamic_cast<Slider*>(it->second.get()); slider && slider->IsInteractable())
        slider->SetFromPoint(point, screenSize());
}

void UiSystem::PointerUp(Vec2 point, int pointerId) {
    auto it = pressed_.find(pointerId);
    if (it == pressed_.end()) return;
    Ref<Selectable> pressed = it->second;
    // Removed before the click, whose handlers may run code that changes the interface. The
    // reference was copied first because erasing ends the iterator's life.
    pressed_.erase(it);
    // A click needs the release over the control that was pressed; sliding off and letting go does
    // nothing.
    if (!pressed || ControlAt(point) != pressed.get()) return;
    if (auto* b = dynamic_cast<Button*>(pressed.get())) b->Click();
    else if (auto* t = dynamic_cast<Toggle*>(pressed.get())) t->Click();
}

void UiSystem::PointerCancel(int pointerId) { pressed_.erase(pointerId); }

void UiSystem::BeginFrame() {
    auto* input = engine_.Get<Input>();
    if (!input) return;
    if (!hitTestInstalled_) {
        input->SetInterfaceHitTest([this](Vec2 p) { return RaycastTop(p) != nullptr; });
        hitTestInstalled_ = true;
    }
    for (const Touch& t : input->touches()) {
        switch (t.phase) {
            case TouchPhase::Began: PointerDown(t.position, t.fingerId); break;
            case TouchPhase::Moved: PointerMove(t.position, t.fingerId); break;
            case TouchPhase::Ended: PointerUp(t.position, t.fingerId); break;
            case TouchPhase::Canceled: PointerCancel(t.fingerId); break;
            case TouchPhase::Stationary: break;
        }
    }
    // The mouse uses pointer id -1 to stay apart from the finger ids in pressed_.
    if (input->GetMouseButtonDown(0)) PointerDown(input->mousePosition(), -1);
    else if (input->GetMouseButton(0)) PointerMove(input->mousePosition(), -1);
    // A separate test, not an else, so a button pressed and released within one frame still
    // clicks.
    if (input->GetMouseButtonUp(0)) PointerUp(input->mousePosition(), -1);
}

// ---- trace ----

namespace {
// Fill amounts in the trace are read by people; three decimals say what the bar shows.
double FillText(float fill) { return std::round(static_cast<double>(fill) * 1000.0) / 1000.0; }

}  // namespace

void UiSystem::EndFrame() {
    if (engine_.trace().IsOpen()) {
        TraceChanges();
    } else if (traceTreeBuilt_) {
        // Not listening: the next walk starts afresh.
        engine_.WatchTree(nullptr);
        treeLog_.clear();
        traceTreeBuilt_ = false;
    }
}

// Flattens the subtree into traceEntries_, parent first, so that a subtree is the range from its
// index to `end`. A destroyed object is left out with everything under it.
void UiSystem::AddTraceEntry(GameObject& go, int parent) {
    if (go.IsDestroyed()) return;
    const int index = static_cast<int>(traceEntries_.size());
    TraceEntry entry;
    entry.object = &go;
    entry.parent = parent;
    entry.partsBegin = static_cast<std::uint32_t>(traceParts_.size());
    // Types are told apart by their registered type, not dynamic_cast: far cheaper per object.
    for (const auto& c : go.components()) {
        Component* comp = c.get();
        const TypeInfo* type = comp->type();
        if (!type || comp->IsDestroyed()) continue;
        if (type == traceTypes_.canvas) traceParts_.emplace_back(TracePart::Canvas, comp);
        else if (type == traceTypes_.group) traceParts_.emplace_back(TracePart::Group, comp);
        else if (type == traceTypes_.text) traceParts_.emplace_back(TracePart::Text, comp);
        else if (type == traceTypes_.image) traceParts_.emplace_back(TracePart::Image, comp);
    }
    entry.partsEnd = static_cast<std::uint32_t>(traceParts_.size());
    // First seen in walk order, as the per-frame walk would first reach it.
    auto [it, fresh] = shown_.try_emplace(&go);
    Shown& s = it->second;
    // A new object can get the address of a destroyed one. The token tells them apart, and the
    // newcomer starts as hidden with a fresh order number.
    if (fresh || s.token != go.token()) s = Shown{go.token(), go.name, nextOrder_++, false, 0, {}, -1};
    s.seen = stamp_;
    ++seenCount_;
    // Entries point into shown_, so its elements must stay where they are while others are added.
    entry.shown = &s;
    traceEntries_.push_back(entry);
    int below = 0;
    for (Transform* child : go.transform().children()) {
        const std::size_t first = traceEntries_.size();
        AddTraceEntry(child->gameObject(), index);
        // A destroyed child adds no entry. Otherwise its entry is at `first`: if it is visible
        // with 2 visible objects below, it adds 3.
        if (first < traceEntries_.size())
            below += traceEntries_[first].visibleBelow + (traceEntries_[first].shown->visible ? 1 : 0);
    }
    // Reached by index because the recursive calls may have grown and moved the vector.
    traceEntries_[static_cast<std::size_t>(index)].end = static_cast<int>(traceEntries_.size());
    traceEntries_[static_cast<std::size_t>(index)].visibleBelow = below;
}

void UiSystem::RebuildTraceTree() {
    const auto& registry = TypeRegistry::Global();
    traceTypes_ = {registry.Find(typeid(Canvas)), registry.Find(typeid(CanvasGroup)), registry.Find(typeid(Text)),
                   registry.Find(typeid(Image))};
    traceEntries_.clear();
    traceParts_.clear();
    traceRoots_.clear();
    // A new stamp marks the objects reached by this rebuild; those in shown_ with an older one
    // have been lost.
    ++stamp_;
    seenCount_ = 0;
    for (Canvas* c : engine_.FindObjectsOfType<Canvas>(true)) {
        // Root canvases count here whatever their render mode or enabled state. Skipping destroyed
        // objects also guarantees that AddTraceEntry adds an entry at the index stored below.
        if (c->IsDestroyed() || c->gameObject().IsDestroyed() || Canvas::RootOf(c->gameObject()) != c) continue;
        traceRoots_.push_back({c, static_cast<int>(traceEntries_.size())});
        AddTraceEntry(c->gameObject(), -1);
    }
    traceScopes_.assign(traceEntries_.size(), TraceScope{});
    traceObjects_.clear();
    for (const TraceEntry& e : traceEntries_) traceObjects_.insert(e.object);
    // Remembered so that a canvas added later to an object outside the copied trees still causes a
    // rebuild.
    canvasesAdded_ = engine_.ComponentsAdded<Canvas>();
    traceTreeBuilt_ = true;
    engine_.WatchTree(&treeLog_);
}

// Works through entries in the range `first` to `end` in order. Parents come first, so a parent's
// scope is already fresh when its child reads it.
void UiSystem::TraceEntries(int first, int end, const TraceScope& outer) {
    Trace& trace = engine_.trace();
    for (int i = first; i < end;) {
        TraceEntry& e = traceEntries_[static_cast<std::size_t>(i)];
        const TraceScope& parent = e.parent < 0 ? outer : traceScopes_[static_cast<std::size_t>(e.parent)];
        GameObject& go = *e.object;
        TraceScope scope{parent.active && go.activeSelf(), parent.canvasOn, 1};
        float groups = 1;
        bool ignoreParents = false;
        const Text* text = nullptr;
        const Image* image = nullptr;
        for (std::uint32_t p = e.partsBegin; p < e.partsEnd; ++p) {
            auto [part, comp] = traceParts_[p];
            switch (part) {
                case TracePart::Canvas: scope.canvasOn = scope.canvasOn && comp->enabled(); break;
                case TracePart::Group: {
                    auto* group = static_cast<CanvasGroup*>(comp);
                    if (!group->enabled()) break;
                    groups *= group->alpha;
                    ignoreParents = ignoreParents || group->ignoreParentGroups;
                    break;
                }
                case TracePart::Text:
                    // The first enabled text stands for the object, and likewise the first enabled
                    // filled image below.
                    if (!text && comp->enabled()) text = static_cast<Text*>(comp);
                    break;
                case TracePart::Image: {
                    auto* im = static_cast<Image*>(comp);
                    if (!image && im->enabled() && im->type == ImageType::Filled) image = im;
                    break;
                }
            }
        }
        // Same rule as CanvasGroup::Effective, without climbing again: parent 0.5 and own groups
        // 0.8 give 0.4, or 0.8 if a group here ignores its parents.
        scope.alpha = (ignoreParents ? 1.0f : parent.alpha) * groups;
        const bool visible = scope.canvasOn && scope.active && scope.alpha > 0;
        Shown& s = *e.shown;
        if (visible != s.visible) {
            s.visible = visible;
            // Every ancestor's count has to follow the change, because the skip at the end of the
            // loop depends on it.
            for (int up = e.parent; up >= 0; up = traceEntries_[static_cast<std::size_t>(up)].parent)
                traceEntries_[static_cast<std::size_t>(up)].visibleBelow += visible ? 1 : -1;
            Json record = {{"object", go.name}, {"op", visible ? "show" : "hide"}};
            if (visible && text) {
                // Remembering the shown value prevents a second record for it on the next walk.
                // Text changed while hidden is reported here, with the show.
                s.text = text->text;
                record["value"] = s.text;
            } else if (visible && image) {
                s.fill = image->fillAmount;
                record["value"] = FillText(s.fill);
            }
            trace.Write("ui", std::move(record));
        } else if (visible) {
            if (text && text->text != s.text) {
                s.text = text->text;
                trace.Write("ui", {{"object", go.name}, {"op", "text"}, {"value", s.text}});
            }
            // Compared with the last written amount, so slow changes add up: from 0.50, 0.505
            // writes nothing and 0.511 does. The small tolerance lets a step of 0.01 count despite
            // float rounding.
            if (image && std::abs(image->fillAmount - s.fill) >= 0.01f - 1e-6f) {
                s.fill = image->fillAmount;
                trace.Write("ui", {{"object", go.name}, {"op", "fill"}, {"value", FillText(s.fill)}});
            }
        }
        traceScopes_[static_cast<std::size_t>(i)] = scope;
        // Under an inactive object or a switched-off canvas nothing can show: a subtree that
        // showed nothing last time has nothing to hide either.
        const bool dead = !scope.active || !scope.canvasOn;
        // Jumping to `end` passes over the whole subtree. Zero alpha is not treated as dead,
        // because a group further down may ignore its parents and still show.
        i = dead && e.visibleBelow == 0 ? e.end : i + 1;
    }
}

void UiSystem::TraceChanges() {
    // Any one reason is enough. A log beyond the limit forces a rebuild without being searched.
    bool rebuilt = !traceTreeBuilt_ || treeLog_.size() > Engine::kTreeLogLimit ||
                   canvasesAdded_ != engine_.ComponentsAdded<Canvas>();
    // Addresses only: a listed object may be gone already.
    for (std::size_t i = 0; i < treeLog_.size() && !rebuilt; ++i) rebuilt = traceObjects_.count(treeLog_[i]) > 0;
    treeLog_.clear();
    if (rebuilt) RebuildTraceTree();
    for (const TraceRoot& r : traceRoots_) {
        const TraceEntry& e = traceEntries_[static_cast<std::size_t>(r.entry)];
        const Transform* above = r.canvas->gameObject().transform().parent();
        const bool active = !above || above->gameObject().activeInHierarchy();
        // An inactive parent hides the canvas whatever its own flags say, so the walk is needed
        // only if something below was still showing.
        if (!active && !e.shown->visible && e.visibleBelow == 0) continue;  // nothing to show or hide
        // The groups above only matter to what is active.
        TraceScope outer{active, true, above && active ? CanvasGroup::Effective(above->gameObject()).alpha : 1.0f};
        TraceEntries(r.entry, e.end, outer);
    }
    // Objects the walk no longer reaches (destroyed, or moved out from under a canvas), in the
    // order they were first seen so that the trace does not depend on addresses. Only a changed
    // tree can lose one.
    if (rebuilt && seenCount_ != shown_.size()) {
        std::vector<const Shown*> gone;
        for (auto& [go, s] : shown_)
            if (s.seen != stamp_ && s.visible && !(sceneChanged_ && !s.token->alive)) gone.push_back(&s);
        std::sort(gone.begin(), gone.end(), [](const Shown* a, const Shown* b) { return a->order < b->order; });
        for (const Shown* s : gone) engine_.trace().Write("ui", {{"object", s->name}, {"op", "hide"}});
        // Done last, because `gone` holds pointers into shown_.
        std::erase_if(shown_, [this](const auto& entry) { return entry.second.seen != stamp_; });
    }
    sceneChanged_ = false;
}

// ---- registration ----

namespace {
/// A base-class member as a member of the registered type, for the field builder.
template <class D, class V, class B>
V D::*As(V B::*member) {
    // A pointer to an inherited member has the base class in its type. The implicit conversion to
    // the derived class lets the builder treat it as the registered type's own.
    return member;
}
}  // namespace

void Describe(TypeBuilder<Canvas>& b) {
    b.Field("renderMode", &Canvas::renderMode);
    b.Field("sortingOrder", &Canvas::sortingOrder);
    b.Field("referenceResolution", &Canvas::referenceResolution);
    b.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}
void Describe(TypeBuilder<UIRect>& b) {
    b.Field("anchorMin", &UIRect::anchorMin).Field("anchorMax", &UIRect::anchorMax);
    b.Field("pivot", &UIRect::pivot).Field("anchoredPosition", &UIRect::anchoredPosition);
    b.Field("sizeDelta", &UIRect::sizeDelta);
}
void Describe(TypeBuilder<CanvasGroup>& b) {
    b.Field("alpha", &CanvasGroup::alpha).Field("interactable", &CanvasGroup::interactable);
    b.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts).Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}
void Describe(TypeBuilder<RectMask>&) {}
void Describe(TypeBuilder<Image>& b) {
    b.Field("sprite", &Image::sprite).Field("color", As<Image>(&Image::color)).Field("raycastTarget", As<Image>(&Image::raycastTarget));
    b.Field("imageType", &Image::type).Field("fillMethod", &Image::fillMethod).Field("fillAmount", &Image::fillAmount);
    b.Field("preserveAspect", &Image::preserveAspect);
    // Takes one argument, so a slider's onValueChanged bound to it with null args passes the
    // slider's value straight to the fill.
    b.Op("SetFillAmount", &Image::SetFillAmount);
}
void Describe(TypeBuilder<Text>& b) {
    b.Field("text", &Text::text).Field("fontSize", &Text::fontSize).Field("color", As<Text>(&Text::color));
    b.Field("alignment", &Text::alignment).Field("raycastTarget", As<Text>(&Text::raycastTarget));
}
void Describe(TypeBuilder<Button>& b) {
    b.Field("interactable", As<Button>(&Button::interactable)).Field("colors", As<Button>(&Button::colors));
    b.Field("onClick", &Button::onClick);
}
void Describe(TypeBuilder<Slider>& b) {
    b.Field("interactable", As<Slider>(&Slider::interactable)).Field("colors", As<Slider>(&Slider::colors));
    b.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue);
    // Bound to the member itself and not to SetValue, so a value written through this field is not
    // held to the range; Slider::Awake does that.
    b.Field("wholeNumbers", &Slider::wholeNumbers).Field("value", &Slider::value);
    b.Field("onValueChanged", &Slider::onValueChanged);
    b.Op("SetValue", &Slider::SetValue);
}
void Describe(TypeBuilder<Toggle>& b) {
    b.Field("interactable", As<Toggle>(&Toggle::interactable)).Field("colors", As<Toggle>(&Toggle::colors));
    b.Field("isOn", &Toggle::isOn);
    b.Field("onValueChanged", &Toggle::onValueChanged);
    b.Op("SetIsOn", &Toggle::SetIsOn);
}

// RebuildTraceTree looks up Canvas, CanvasGroup, Text and Image in the type registry, so this has
// to run before the first traced frame.
void RegisterUiTypes() {
    RegisterComponent<Canvas>("Canvas");
    RegisterComponent<UIRect>("UIRect");
    RegisterComponent<CanvasGroup>("CanvasGroup");
    RegisterComponent<RectMask>("RectMask");
    RegisterComponent<Image>("Image");
    RegisterComponent<Text>("Text");
    RegisterComponent<Button>("Button");
    RegisterComponent<Slider>("Slider");
    RegisterComponent<Toggle>("Toggle");
}

}  // namespace engine
