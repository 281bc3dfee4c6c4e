#pragma once
// The retained interface model: canvases, rect layout, images, texts, buttons, sliders, toggles
// and canvas groups, with hit testing and click dispatch. Nothing here draws; the desktop build
// draws `UiSystem::CollectElements()`.
//
// Coordinates: screen space is pixels, origin bottom-left, x right, y up (as Input). Layout is
// computed in canvas units; a screen-space canvas scales canvas units to pixels by its
// reference resolution (`Canvas::ScaleFactor`). A rect's transform rotation and scale are not
// part of layout or hit testing.
//
// Front-to-back order: root canvases by `sortingOrder` (higher in front; equal orders by
// creation, later in front), then within a canvas by hierarchy order (depth first, a child in
// front of its parent, later siblings in front of earlier ones). Nested canvases draw as part of
// their root canvas. World-space canvases are laid out but never hit by screen points.
//
// Host set-up: `engine.AddSubsystem<engine::UiSystem>(engine)` after Input (UiSystem routes its
// touches and left mouse button, and tells it which touches land on the interface). Call
// `engine::RegisterUiTypes()` once at start-up.
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace engine {

/// Registers Canvas, UIRect, Image, Text, Button, Slider, Toggle and CanvasGroup.
void RegisterUiTypes();

/// One persistent call of an interface event, as scene data writes it:
///   {"target": "GameManager", "op": "GameManager.SettingsScreen", "args": [1]}
/// `op` is "Type.Operation" (that component on the target) or a bare operation name (the first
/// component of the target that has it); "GameObject.SetActive" sets the target's active flag.
/// With no `args`, an event with a value (slider, toggle) passes its value when the operation
/// takes one argument.
struct UiCall {
    Ref<GameObject> target;
    std::string op;
    Json args;  ///< null, or the arguments (an array)
    static void Reflect(RecordBuilder<UiCall>& b);
};

/// Checks that a call can be made (target alive, operation found, argument count fits).
std::optional<std::string> CheckUiCall(const UiCall& call, bool eventHasValue);
/// Makes a call; `value` is the event's value (null for a click). Error text on failure.
std::optional<std::string> InvokeUiCall(const UiCall& call, const Json& value);

enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
QM_ENUM_NAMES(CanvasRenderMode, "ScreenSpaceOverlay", "WorldSpace")

class Canvas : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    /// Canvas units the layout was made for; (0, 0) means one unit per pixel.
    Vec2 referenceResolution{0, 0};
    /// 0 scales by width, 1 by height, between blends the two (logarithmically).
    float matchWidthOrHeight = 0;

    /// Pixels per canvas unit on a screen of `screen` pixels (1 for world-space canvases).
    float ScaleFactor(Vec2 screen) const;
    /// The root canvas of an object: the top-most Canvas among it and its ancestors.
    static Canvas* RootOf(const GameObject& go);
};

/// Rect layout of an interface object relative to its parent's rect. An interface object
/// without a UIRect fills its parent.
class UIRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};  ///< fractions of the parent rect
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};      ///< fraction of this rect
    Vec2 anchoredPosition{0, 0}; ///< the pivot's offset from the anchors' reference point (canvas units)
    Vec2 sizeDelta{100, 100};    ///< size beyond the anchors' span (canvas units)

    /// This rect inside a parent rect, both in canvas units.
    ScreenRect Apply(const ScreenRect& parent) const;
};

/// An object's rect in canvas units, and in screen pixels; empty rects when not under a canvas.
ScreenRect CanvasRectOf(const GameObject& go, Vec2 screen);
ScreenRect ScreenRectOf(const GameObject& go, Vec2 screen);

/// What the CanvasGroups on an object and its ancestors add up to.
struct CanvasGroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    /// Groups above this one are not counted.
    bool ignoreParentGroups = false;

    /// Combined state of the enabled groups on `go` and up its hierarchy.
    static CanvasGroupState Effective(const GameObject& go);
};

/// Clips what is drawn of the interface objects under it to its own rect (a bar's track with a
/// fill that slides in from outside it). Drawing only: rects and pointer hits are unchanged.
class RectMask : public Component {};

enum class ImageType { Simple, Sliced, Tiled, Filled };
QM_ENUM_NAMES(ImageType, "Simple", "Sliced", "Tiled", "Filled")
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
QM_ENUM_NAMES(FillMethod, "Horizontal", "Vertical", "Radial90", "Radial180", "Radial360")

/// A graphic that can catch pointer hits (`raycastTarget`) while enabled.
class Graphic : public Component {
public:
    Color color;
    bool raycastTarget = true;
};

class Image : public Graphic {
public:
    std::string sprite;  ///< sprite name; empty draws a plain rect in `color`
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  ///< 0..1, used by Filled images
    /// The sprite keeps its own width-to-height ratio: drawn as large as fits, centred in the
    /// rect (see FitAspect), instead of stretched over it. Layout and hit testing keep the rect.
    bool preserveAspect = false;
    /// Clamps to 0..1.
    void SetFillAmount(float amount);
};

/// The largest rect of `aspect` (width / height) centred in `r`; `r` itself for a
/// non-positive aspect or an empty rect.
ScreenRect FitAspect(const ScreenRect& r, float aspect);

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
QM_ENUM_NAMES(TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
              "LowerLeft", "LowerCenter", "LowerRight")

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

/// What a control shows it is doing.
enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
QM_ENUM_NAMES(SelectionState, "Normal", "Highlighted", "Pressed", "Selected", "Disabled")

/// How a control tints the graphic on its own object per state: the graphic's colour times the
/// state's colour times `colorMultiplier` (clamped to 0..1 a channel), cross-faded over
/// `fadeDuration` real seconds when the state changes. The defaults tint nothing: a control
/// left at them gets the front end's generic pointer feedback instead.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{1, 1, 1, 1};
    Color pressedColor{1, 1, 1, 1};
    Color selectedColor{1, 1, 1, 1};
    Color disabledColor{1, 1, 1, 1};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;

    /// The state's colour times the multiplier.
    Color ColorOf(SelectionState state) const;
    bool operator==(const ColorBlock&) const = default;
    static void Reflect(RecordBuilder<ColorBlock>& b);
};

/// Base of the controls a pointer works: Button, Slider, Toggle.
class Selectable : public Component {
public:
    bool interactable = true;
    ColorBlock colors;
    /// Interactable, enabled, active in the hierarchy and not switched off by a CanvasGroup.
    bool IsInteractable() const;
    /// The tint to draw at real time `now` (seconds) for a control in `state`: the block's
    /// colour, fading from the previous state's when the state changed less than
    /// `fadeDuration` ago. Disabled whenever the control is not interactable.
    Color TintAt(SelectionState state, double now) const;

private:
    mutable SelectionState tintState_ = SelectionState::Normal;
    mutable Color tintFrom_{1, 1, 1, 1};
    mutable double tintSince_ = -1e9;
};

class Button : public Selectable {
public:
    std::vector<UiCall> onClick;

    /// Runs the click: the persistent calls in order, then the listeners. Does nothing and
    /// returns false when not interactable. A failing call is logged and the rest still run.
    bool Click();
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    void RemoveAllListeners() { listeners_.clear(); }

    void Awake() override;

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;
    std::vector<UiCall> onValueChanged;

    /// Clamps (and rounds for whole numbers); when the value changes, the persistent calls run
    /// with it, then the listeners.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    /// `value` as a fraction of the range, 0..1.
    float normalizedValue() const;
    /// Sets the value from a screen point over the slider's rect (left edge min, right edge max).
    void SetFromPoint(Vec2 screenPoint, Vec2 screen);
    int AddListener(std::function<void(float)> listener);
    void RemoveListener(int id);

    void Awake() override;

private:
    float Constrain(float v) const;
    std::vector<std::pair<int, std::function<void(float)>>> listeners_;
    int nextListener_ = 1;
};

class Toggle : public Selectable {
public:
    bool isOn = false;
    std::vector<UiCall> onValueChanged;

    /// When it changes, the persistent calls run with the new state, then the listeners.
    void SetIsOn(bool on);
    /// A click flips it when interactable.
    bool Click();
    int AddListener(std::function<void(bool)> listener);
    void RemoveListener(int id);

    void Awake() override;

private:
    std::vector<std::pair<int, std::function<void(bool)>>> listeners_;
    int nextListener_ = 1;
};

/// One interface object in draw order, for drawing and hit testing.
struct UiElement {
    GameObject* object = nullptr;
    ScreenRect rect;        ///< screen pixels
    float alpha = 1;        ///< combined CanvasGroup alpha
    bool raycastTarget = false;  ///< catches pointer hits (graphic or control, groups allowing)
    Canvas* canvas = nullptr;    ///< its root canvas
};

class UiSystem : public Subsystem {
public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;

    /// Screen size in pixels: DeviceServices' when present, else the value set here.
    Vec2 screenSize() const;
    void SetScreenSize(Vec2 pixels) { screenSize_ = pixels; }

    /// Active interface objects of screen-space canvases, back to front.
    std::vector<UiElement> CollectElements() const;
    /// The front-most raycast target under a screen point, or null.
    GameObject* RaycastTop(Vec2 point) const;
    /// The control that would take a pointer at `point`: the nearest Selectable at or above the
    /// front-most raycast target, when interactable. Null when nothing (or a blocker) is there.
    Selectable* ControlAt(Vec2 point) const;

    /// The runner's `tap`: clicks the active button (or toggle) with this object name. Returns
    /// the reason when there is none or it cannot be clicked.
    std::optional<std::string> Click(const std::string& objectName);

    /// Pointer events in screen pixels. A button clicks when the pointer goes up over the control
    /// it went down on; a slider follows the pointer while it is down.
    void PointerDown(Vec2 point, int pointerId = 0);
    void PointerMove(Vec2 point, int pointerId = 0);
    void PointerUp(Vec2 point, int pointerId = 0);
    void PointerCancel(int pointerId = 0);

    /// Routes this frame's touches (pointer = finger id) and left mouse button (pointer -1).
    void BeginFrame() override;
    /// Writes `ui` trace records for what the frame changed on screen (see TraceChanges).
    void EndFrame() override;
    void SceneUnloading() override { sceneChanged_ = true; }

    /// Compares every interface object under a canvas with the last frame it was compared in and
    /// writes one `ui` record per change: `show` / `hide` when it becomes visible or hidden (its
    /// own or an ancestor's active flag, its canvas switched off, a canvas group's alpha reaching
    /// or leaving 0; `value` carries the text or fill amount it shows with), `text` when a
    /// visible text's string changes, `fill` when a visible filled image's amount has moved 0.01
    /// or more since the value last written. Objects that go with their scene are dropped
    /// silently; the scene records say so. Runs at the end of each frame while the trace is open.
    void TraceChanges();

private:
    struct Shown {
        std::shared_ptr<LifeToken> token;
        std::string name;
        std::uint64_t order = 0;  // first seen; orders hide records of objects that went
        bool visible = false;
        std::uint64_t seen = 0;  // the walk that last reached it
        std::string text;
        float fill = -1;
    };
    struct TraceScope {
        bool active = true;    // every ancestor active
        bool canvasOn = true;  // every canvas on the way enabled
        float alpha = 1;       // the canvas groups' product, as CanvasGroup::Effective
    };
    // The objects under root canvases in walk order (depth first), with the components the
    // trace reads, kept while the engine's object tree stays as it was: a frame then reads
    // flags and values only, and skips subtrees that are switched off and showed nothing.
    enum class TracePart : std::uint8_t { Canvas, Group, Text, Image };
    struct TraceEntry {
        GameObject* object = nullptr;
        Shown* shown = nullptr;
        int parent = -1;           // entry index; -1 under the root's outer scope
        int end = 0;               // one past its last descendant's entry
        int visibleBelow = 0;      // descendants showing at the last walk
        std::uint32_t partsBegin = 0, partsEnd = 0;
    };
    struct TraceRoot {
        Canvas* canvas = nullptr;
        int entry = 0;
    };
    void RebuildTraceTree();
    void AddTraceEntry(GameObject& go, int parent);
    void TraceEntries(int first, int end, const TraceScope& outer);
    struct TraceTypes {
        const TypeInfo* canvas = nullptr;
        const TypeInfo* group = nullptr;
        const TypeInfo* text = nullptr;
        const TypeInfo* image = nullptr;
    } traceTypes_;
    std::vector<TraceEntry> traceEntries_;
    std::vector<std::pair<TracePart, Component*>> traceParts_;
    std::vector<TraceRoot> traceRoots_;
    std::vector<TraceScope> traceScopes_;  // per entry, this walk's
    // The entries stand while no object among them (or becoming one of them) changed its place
    // in the tree and no canvas was added elsewhere.
    std::vector<const GameObject*> treeLog_;
    std::unordered_set<const GameObject*> traceObjects_;
    std::uint64_t canvasesAdded_ = 0;
    bool traceTreeBuilt_ = false;

    Engine& engine_;
    std::unordered_map<const GameObject*, Shown> shown_;
    bool sceneChanged_ = false;
    std::uint64_t nextOrder_ = 0;
    std::uint64_t stamp_ = 0;        // walks so far
    std::size_t seenCount_ = 0;      // objects this walk reached
    Vec2 screenSize_{1920, 1080};
    std::map<int, Ref<Selectable>> pressed_;
    bool hitTestInstalled_ = false;
};

}  // namespace engine
