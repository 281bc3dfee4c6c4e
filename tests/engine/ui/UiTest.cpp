/*
 * Drives the interface subsystem from scene text: JSON is parsed into objects, added to an engine,
 * then exercised by named clicks, injected touches and frame ticks. Results are read back from the
 * components, from a component that records the calls made on it, and from trace records kept in
 * memory. Injected touches are acted on by the next Tick, so the tests tick between injecting and
 * checking. The second half builds on the same fixture to check that what becomes visible, changes
 * or disappears reaches the trace once, and it empties the trace at each reading so that a reading
 * covers just the frames since the last.
 */
#include "engine/ui/Ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr double kFrame = 1.0 / 60;

/// The receiver of interface bindings: records what it was asked.
class ClickLog : public Component {
public:
    // Entries keep call order, so tests can check sequence as well as arguments. std::to_string
    // writes floats with six decimals, so 0.5 is recorded as "SetVolume 0.500000".
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void Add(int n) { calls.push_back("Add " + std::to_string(n)); }
    void SetVolume(float v) { calls.push_back("SetVolume " + std::to_string(v)); }
};
// Gives the operations the names that bindings in scene data use. A name not listed here, such as
// "Fly", is reported as a missing operation when the scene loads.
void Describe(TypeBuilder<ClickLog>& b) {
    b.Op("Hit", &ClickLog::Hit);
    b.Op("Add", &ClickLog::Add);
    b.Op("SetVolume", &ClickLog::SetVolume);
}

class UiTest : public ::testing::Test {
protected:
    // Runs once per suite, before its first test, because loading looks component types up by
    // name. UiTraceTest inherits it and is a suite of its own, so the registrations must stand
    // being repeated in one process.
    static void SetUpTestSuite() {
        RegisterUiTypes();
        RegisterComponent<ClickLog>("ClickLog");
    }
    // Both subsystems need the same screen size: touches are given in the pixels that layout
    // results are measured in, and a mismatch would make touches miss their controls.
    UiTest() : input(e.AddSubsystem<Input>(e)), ui(e.AddSubsystem<UiSystem>(e)) {
        ui.SetScreenSize({1000, 500});
        input.SetScreenSize({1000, 500});
        e.trace().KeepInMemory(true);
        Log::SetConsole(false);
    }
    // The console switch is a static setting that outlives this engine, so it is put back for
    // whatever test runs next.
    ~UiTest() override { Log::SetConsole(true); }

    /// Adds scene objects from the text of a scene file; fails the test on load problems.
    void Load(const std::string& text) {
        // Each object is labelled with its index, such as "objects[0]", so that a load problem can
        // say where in the text it arose.
        Json j = Json::parse(text);
        SceneDef scene{"test", "test.json", {}};
        for (std::size_t i = 0; i < j["objects"].size(); ++i)
            scene.roots.push_back(std::make_shared<ObjectDef>(
                ObjectDef{"test.json", "objects[" + std::to_string(i) + "]", j["objects"][i]}));
        auto problems = e.AddSceneObjects(scene);
        // A fatal assertion returns from this helper only; the calling test carries on with
        // whatever was loaded.
        ASSERT_TRUE(problems.empty()) << problems.front();
    }
    // Reads without clearing, so errors from loading are still in the list when it is called after
    // a click.
    std::vector<std::string> LogErrors() {
        std::vector<std::string> out;
        for (auto& r : e.trace().Records())
            if (r["kind"] == "log" && r["level"] == "error") out.push_back(r["text"]);
        return out;
    }
    // Neither lookup is checked, so the scene must already hold an active object named Manager
    // with a ClickLog on it.
    ClickLog& Manager() { return *e.Find("Manager")->GetComponent<ClickLog>(); }

    // Must stay the first member: the two references below are initialised from it in declaration
    // order.
    Engine e;
    Input& input;
    UiSystem& ui;
};

/// A button object: a UIRect in canvas units from its bottom-left corner, an Image and a Button.
std::string ButtonJson(const std::string& name, float x, float y, float w, float h, const std::string& extra = "",
                       const std::string& children = "[]") {
    // The pieces are pasted in as raw JSON. extra lands inside the Button component, so it must
    // start with a comma, as in `, "interactable": false`; children must be a whole array; and a
    // name containing a quote would break the text.
    return R"({"name": ")" + name + R"(", "components": [
        {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(],
         "sizeDelta": [)" + std::to_string(w) + ", " + std::to_string(h) + R"(]},
        {"type": "Image"}, {"type": "Button")" + extra + R"(}], "children": )" + children + "}";
}

TEST_F(UiTest, LayoutFollowsAnchorsPivotAndCanvasScale) {
    // Designed for 500x250, shown on 1000x500: two pixels per canvas unit.
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [500, 250]}],
      "children": [
        {"name": "Corner", "components": [{"type": "UIRect", "anchorMin": [1, 0], "anchorMax": [1, 0],
           "pivot": [1, 0], "anchoredPosition": [-10, 10], "sizeDelta": [100, 50]}]},
        {"name": "Panel", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
           "sizeDelta": [-20, -20]}],
         "children": [{"name": "Centre", "components": [{"type": "UIRect", "anchoredPosition": [5, 0],
           "sizeDelta": [40, 20]}]}, {"name": "Plain"}]}
      ]}]})");
    // Corner, in canvas units: the anchor is the bottom right (500, 0) and the pivot is the rect's
    // own bottom right, so its right edge is at 490 and its left at 390, which doubles to x 780.
    // Panel stretches over the canvas and loses 20 units each way, leaving 480x230 at (10, 10).
    // Centre gives no anchors or pivot and is placed from the middle of the panel: 250 + 5 - 20 =
    // 235, doubled to 470.
    struct Case {
        const char* path;
        ScreenRect expected;
    } cases[] = {
        {"Canvas/Corner", {780, 20, 200, 100}},
        {"Canvas/Panel", {20, 20, 960, 460}},
        {"Canvas/Panel/Centre", {470, 230, 80, 40}},
        {"Canvas/Panel/Plain", {20, 20, 960, 460}},  // no UIRect: fills its parent
    };
    for (const Case& c : cases) {
        ScreenRect r = ScreenRectOf(*e.Find(c.path), ui.screenSize());
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.path;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.path;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.path;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.path;
    }
}

TEST_F(UiTest, HitTestingTakesTheFrontMostControlThatTakesInput) {
    // "High" is created first but sorts in front of "Low".
    Load(R"({"objects": [
      {"name": "High", "components": [{"type": "Canvas", "sortingOrder": 10}], "children": [)" +
         ButtonJson("Top", 0, 400, 100, 100) + R"(]},
      {"name": "Low", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Back", 0, 0, 1000, 500) + "," +
         ButtonJson("Front", 100, 100, 100, 100, "",
                    R"([{"name": "Label", "components": [{"type": "Text", "text": "Go"}]}])") + "," +
         R"({"name": "Off", "active": false, "children": [)" + ButtonJson("Hidden", 300, 100, 100, 100) + "]}," +
         ButtonJson("Dead", 500, 100, 100, 100, R"(, "interactable": false)") + "," +
         R"({"name": "Ghosts", "components": [{"type": "CanvasGroup", "blocksRaycasts": false}], "children": [)" +
         ButtonJson("Ghost", 700, 100, 100, 100) + "]}," +
         R"({"name": "Locked", "components": [{"type": "CanvasGroup", "interactable": false}], "children": [)" +
         ButtonJson("Frozen", 850, 100, 100, 100) + "]}," +
         R"({"name": "Decor", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
             "pivot": [0, 0], "anchoredPosition": [300, 300], "sizeDelta": [50, 50]},
             {"type": "Image", "raycastTarget": false}]})" +
         "]}]}");
    // Back fills the whole screen, which separates two outcomes: a point that passes through
    // something lands on Back, while a point that is blocked gives null. A group with
    // blocksRaycasts off lets the point through; a button or group with interactable off still
    // takes the hit but offers no control.
    struct Case {
        Vec2 point;
        const char* control;  // null: nothing takes it
    } cases[] = {
        {{50, 50}, "Back"},
        {{150, 150}, "Front"},   // later sibling in front; hit on its label goes to it
        {{50, 450}, "Top"},      // higher sorting order in front
        {{350, 150}, "Back"},    // inactive object takes nothing
        {{550, 150}, nullptr},   // non-interactable button blocks what is behind it
        {{750, 150}, "Back"},    // group that does not block raycasts
        {{900, 150}, nullptr},   // group that is not interactable
        {{320, 320}, "Back"},    // image that is not a raycast target
        {{1200, 50}, nullptr},   // off screen
    };
    for (const Case& c : cases) {
        Selectable* s = ui.ControlAt(c.point);
        EXPECT_EQ(s ? s->name() : std::string("(none)"), c.control ? c.control : "(none)")
            << c.point.x << "," << c.point.y;
    }
    // The raycast names the graphic that was hit, while ControlAt at the same point goes on to the
    // button above it. Label has no UIRect, so it fills Front.
    EXPECT_EQ(ui.RaycastTop({150, 150})->name, "Label");
}

TEST_F(UiTest, OnClickBindingsFromSceneDataCallOperationsWithArgs) {
    Load(R"({"objects": [{"name": "Manager", "components": [{"type": "ClickLog"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Play", 0, 0, 200, 100, R"(, "onClick": [
             {"target": "Manager", "op": "ClickLog.Add", "args": [5]},
             {"target": "Manager", "op": "Hit"},
             {"target": "Canvas/Panel", "op": "GameObject.SetActive", "args": [false]}])") + R"(,
         {"name": "Panel"}]}]})");
    auto* play = e.Find("Canvas/Play")->GetComponent<Button>();
    play->AddListener([&] { Manager().calls.push_back("listener"); });

    // Click returns nothing on success and a reason otherwise. The bindings run first, in the
    // order listed, then listeners added in code; an operation may be written with its component's
    // name or without it.
    ASSERT_EQ(ui.Click("Play"), std::nullopt);
    EXPECT_THAT(Manager().calls, ElementsAre("Add 5", "Hit", "listener"));
    // Find passes over inactive objects, so finding nothing shows that the third binding switched
    // the panel off.
    EXPECT_FALSE(e.Find("Canvas/Panel"));
    EXPECT_TRUE(LogErrors().empty());

    // A press and release through touches clicks once; one that leaves the button does not.
    Manager().calls.clear();
    // A tick between the two phases lets each be handled in its own frame. The first touch moves
    // from x 50 to 60, still inside the 200x100 button; the second ends at (500, 400), well
    // outside it.
    input.InjectTouch(0, TouchPhase::Began, 50, 50);
    e.Tick(kFrame);
    input.InjectTouch(0, TouchPhase::Ended, 60, 50);
    e.Tick(kFrame);
    input.InjectTouch(1, TouchPhase::Began, 50, 50);
    e.Tick(kFrame);
    input.InjectTouch(1, TouchPhase::Ended, 500, 400);
    e.Tick(kFrame);
    EXPECT_THAT(Manager().calls, ElementsAre("Add 5", "Hit", "listener"));
}

TEST_F(UiTest, TapByNameExplainsWhyNothingWasClicked) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Dead", 0, 0, 10, 10, R"(, "interactable": false)") + "," +
         R"({"name": "Off", "active": false, "children": [)" + ButtonJson("Hidden", 0, 0, 10, 10) + "]}," +
         R"({"name": "Volume", "components": [{"type": "Slider"}]}]}]})");
    // A click that unexpectedly worked would return no reason; value_or turns that into an empty
    // string, which then fails the match. An inactive button gets the same answer as a name that
    // does not exist.
    EXPECT_THAT(ui.Click("Nope").value_or(""), HasSubstr("no active button named \"Nope\""));
    EXPECT_THAT(ui.Click("Hidden").value_or(""), HasSubstr("no active button named \"Hidden\""));
    EXPECT_THAT(ui.Click("Dead").value_or(""), HasSubstr("not interactable"));
    EXPECT_THAT(ui.Click("Volume").value_or(""), HasSubstr("not a button"));
}

TEST_F(UiTest, TapByNameTakesTheFirstActiveButtonOfThatName) {
    Load(std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)") +
         R"({"name": "Off", "active": false, "children": [)" + ButtonJson("Twin", 0, 0, 10, 10) + "]}," +
         ButtonJson("Twin", 0, 0, 10, 10) + "," + ButtonJson("Twin", 20, 0, 10, 10) + "," +
         ButtonJson("Solo", 40, 0, 10, 10) + "]}]}");
    std::vector<std::string> clicked;
    std::vector<GameObject*> twins;
    Transform& canvas = e.Find("Canvas")->transform();
    // Going through the direct children gathers both active twins, which a lookup by name could
    // not tell apart. The inactive Twin sits one level lower, under Off, and so is not counted.
    for (Transform* t : canvas.children())
        if (t->gameObject().name == "Twin") twins.push_back(&t->gameObject());
    ASSERT_EQ(twins.size(), 2u);
    twins[0]->GetComponent<Button>()->AddListener([&] { clicked.push_back("first"); });
    twins[1]->GetComponent<Button>()->AddListener([&] { clicked.push_back("second"); });
    e.Find("Solo")->GetComponent<Button>()->AddListener([&] { clicked.push_back("solo"); });
    EXPECT_EQ(ui.Click("Twin"), std::nullopt);
    // With the first twin inactive, the same name now reaches the second. The hidden Twin comes
    // before both in the tree and is passed over each time.
    twins[0]->SetActive(false);
    EXPECT_EQ(ui.Click("Twin"), std::nullopt);
    EXPECT_EQ(ui.Click("Solo"), std::nullopt);
    EXPECT_THAT(clicked, ElementsAre("first", "second", "solo"));
}

TEST_F(UiTest, BrokenBindingsAreReportedOnLoadAndWhenClicked) {
    Load(R"({"objects": [{"name": "Manager", "components": [{"type": "ClickLog"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Play", 0, 0, 200, 100, R"(, "onClick": [
             {"target": "Manager", "op": "ClickLog.Fly"},
             {"target": "Manager", "op": "Add"},
             {"target": "Manager", "op": "Hit"}])") + "]}]}");
    // These two faults are logged but not returned as load problems, or Load would have failed.
    // The index counts from zero within the onClick list, and Add is faulty because its binding
    // gives no args.
    EXPECT_THAT(LogErrors(), ElementsAre(HasSubstr("\"Play\" onClick[0]: ClickLog has no operation \"Fly\""),
                                         HasSubstr("\"Play\" onClick[1]: Add expects 1 argument(s)")));
    // The click still counts as a success: a faulty binding is skipped and does not stop the ones
    // after it.
    ASSERT_EQ(ui.Click("Play"), std::nullopt);
    EXPECT_THAT(Manager().calls, ElementsAre("Hit")) << "the good call still runs";

    std::vector<std::string> errors;
    auto def = std::make_shared<ObjectDef>(ObjectDef{"bad.json", "objects[0]", Json::parse(
        R"({"name": "B", "components": [{"type": "Button", "onClick": [{"target": "Nobody", "op": "Hit"}]}]})")});
    // A target that names no object is treated more strictly than a wrong operation: nothing is
    // created, the result is null, and the reason goes into errors.
    EXPECT_EQ(e.Instantiate(def, nullptr, &errors), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("onClick[0].target: reference to \"Nobody\" does not name any object"));
}

TEST_F(UiTest, SliderBindingsGetTheValue) {
    Load(R"({"objects": [{"name": "Manager", "components": [{"type": "ClickLog"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Volume", "components": [
          {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "anchoredPosition": [100, 0], "sizeDelta": [200, 20]},
          {"type": "Slider", "minValue": 0, "maxValue": 2, "value": 1,
           "onValueChanged": [{"target": "Manager", "op": "ClickLog.SetVolume"},
                              {"target": "Manager", "op": "ClickLog.Add", "args": [7]}]}]}]}]})");
    auto* slider = e.Find("Canvas/Volume")->GetComponent<Slider>();
    std::vector<float> heard;
    slider->AddListener([&](float v) { heard.push_back(v); });

    // The slider starts at 1, so this is a real change. A binding without args is passed the new
    // value, while one with args gets those instead, which is why Add hears 7 each time. The jump
    // to 9 is reported as 2, the value after clamping.
    slider->SetValue(0.5f);
    slider->SetValue(0.5f);  // unchanged: no calls
    slider->SetValue(9);     // clamped to the range
    EXPECT_THAT(Manager().calls, ElementsAre("SetVolume 0.500000", "Add 7", "SetVolume 2.000000", "Add 7"));
    EXPECT_THAT(heard, ElementsAre(0.5f, 2.0f));

    // Dragging: value follows the pointer across the rect, x 100..300.
    input.InjectTouch(0, TouchPhase::Began, 150, 10);
    // The pointer is 50 pixels into a 200 pixel rect, a quarter of the way, and a quarter of the
    // range 0..2 is 0.5.
    e.Tick(kFrame);
    EXPECT_FLOAT_EQ(slider->value, 0.5f);
    // This point is outside the rect in both directions. The drag keeps hold of the touch it began
    // with, and the value stops at the maximum.
    input.InjectTouch(0, TouchPhase::Moved, 400, 300);
    e.Tick(kFrame);
    EXPECT_FLOAT_EQ(slider->value, 2.0f);

    // With whole numbers on, a set value is rounded: 1.4 becomes 1.
    slider->wholeNumbers = true;
    slider->SetValue(1.4f);
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
}

TEST_F(UiTest, ToggleFlipsAndPassesItsState) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Haptics", "components": [{"type": "Toggle", "isOn": true,
           "onValueChanged": [{"target": "Canvas/Icon", "op": "GameObject.SetActive"}]}]},
        {"name": "Icon"}]}]})");
    // Click by name accepts a toggle as well as a button. The binding has no args, so it receives
    // the new state: isOn goes from true to false, SetActive gets false, and Icon can no longer be
    // found.
    ASSERT_EQ(ui.Click("Haptics"), std::nullopt);
    EXPECT_FALSE(e.Find("Canvas/Haptics")->GetComponent<Toggle>()->isOn);
    EXPECT_FALSE(e.Find("Canvas/Icon"));
    EXPECT_TRUE(LogErrors().empty());
}

TEST_F(UiTest, TouchesOnTheInterfaceDoNotPressTheOverlay) {
    input.touchControls().SetLayout({{"Fire", ControlKind::Button, {0, 0, 1, 1}}});
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Pause", 0, 400, 100, 100) + "]}]}");
    // Two fingers go down in the same frame: the first on Pause, which spans x 0..100 and y
    // 400..500, the second where there is no interface.
    input.InjectTouch(0, TouchPhase::Began, 50, 450);
    input.InjectTouch(1, TouchPhase::Began, 500, 100);
    e.Tick(kFrame);
    auto& fire = input.touchControls();
    EXPECT_TRUE(fire.GetButtonDown("Fire"));
    // The first finger is still down on Pause. If it had counted for the overlay, Fire would stay
    // held after the second finger lifts.
    input.InjectTouch(1, TouchPhase::Ended, 500, 100);
    e.Tick(kFrame);
    EXPECT_FALSE(fire.GetButton("Fire")) << "only the touch off the interface held it";
}

// The image kind is a field of its own in scene data: "type" already names the component.
TEST_F(UiTest, AFilledImageIsSetUpFromSceneData) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas", "renderMode": "WorldSpace"}],
      "children": [{"name": "Bar", "components": [
        {"type": "Image", "imageType": "Filled", "fillMethod": "Horizontal", "fillAmount": 0.25}]}]}]})");
    auto* bar = e.Find("Canvas/Bar")->GetComponent<Image>();
    // Scene data calls this field imageType, while the component's own field is type. Both enums
    // are given by name in the text.
    EXPECT_EQ(bar->type, ImageType::Filled);
    EXPECT_EQ(bar->fillMethod, FillMethod::Horizontal);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.25f);
}

// A control's colour block from scene data tints per state, fading over its duration; the
// defaults tint nothing. An image that keeps its aspect draws centred at its own ratio.
TEST_F(UiTest, ColourBlockTintsPerStateAndFadesAndAspectFitsTheRect) {
    Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
         ButtonJson("Plain", 0, 0, 100, 50) + "," +
         ButtonJson("Styled", 200, 0, 100, 50, R"(, "colors": {"normalColor": [1, 0.5, 0, 1],
             "pressedColor": [0.5, 0.5, 0.5, 0.8], "disabledColor": [0.2, 0.2, 0.2, 0.5],
             "colorMultiplier": 1.5, "fadeDuration": 0.2})") +
         R"(, {"name": "Icon", "components": [{"type": "Image", "preserveAspect": true}]}]}]})");
    auto* plain = e.Find("Canvas/Plain")->GetComponent<Button>();
    auto* styled = e.Find("Canvas/Styled")->GetComponent<Button>();
    // Without a "colors" entry the block equals a default one, which gives white in the three
    // states checked, disabled included.
    EXPECT_EQ(plain->colors, ColorBlock{});
    for (SelectionState st : {SelectionState::Normal, SelectionState::Pressed, SelectionState::Disabled})
        EXPECT_EQ(plain->colors.ColorOf(st), (Color{1, 1, 1, 1})) << EnumName(st);
    EXPECT_TRUE(e.Find("Canvas/Icon")->GetComponent<Image>()->preserveAspect);

    // The rows form one timeline, not separate cases: TintAt remembers the state and the tint it
    // last showed, so reordering rows or moving a time backwards changes the results.
    struct Case {
        const char* what;
        SelectionState state;
        double at;
        Color expected;
    };
    // Multiplied by 1.5 and clamped; a change fades from what was on screen.
    const Case cases[] = {
        {"normal, settled", SelectionState::Normal, 0.0, {1, 0.75f, 0, 1}},
        {"pressed, halfway", SelectionState::Pressed, 1.0, {1, 0.75f, 0, 1}},
        {"pressed, halfway", SelectionState::Pressed, 1.1, {0.875f, 0.75f, 0.375f, 1}},
        {"pressed, done", SelectionState::Pressed, 1.3, {0.75f, 0.75f, 0.75f, 1}},
        {"highlighted uses its own colour (white, clamped)", SelectionState::Highlighted, 5.0, {0.75f, 0.75f, 0.75f, 1}},
        {"highlighted, done", SelectionState::Highlighted, 5.5, {1, 1, 1, 1}},
    };
    // Starts the timeline well before zero, so that any fade into the normal colour is over by the
    // first row. Normal then settles at (1, 0.5, 0, 1) times 1.5, clamped to (1, 0.75, 0, 1). At
    // 1.1 the 0.2 s fade to pressed is half done, so red is midway between 1 and 0.75, at 0.875.
    styled->TintAt(SelectionState::Normal, -10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.at));
        Color got = styled->TintAt(c.state, c.at);
        EXPECT_NEAR(got.r, c.expected.r, 1e-4);
        EXPECT_NEAR(got.g, c.expected.g, 1e-4);
        EXPECT_NEAR(got.b, c.expected.b, 1e-4);
        EXPECT_NEAR(got.a, c.expected.a, 1e-4);
    }
    styled->interactable = false;
    // The first call starts the fade to the disabled colour and the second reads it 0.5 s later,
    // when it is over: 0.2 times 1.5 is 0.3, and alpha 0.5 becomes 0.75. Asking for Pressed must
    // not start another fade, or the tint would not have settled.
    styled->TintAt(SelectionState::Normal, 9.0);
    Color off = styled->TintAt(SelectionState::Pressed, 9.5);
    EXPECT_NEAR(off.r, 0.3f, 1e-4);
    EXPECT_NEAR(off.a, 0.75f, 1e-4) << "not interactable: the disabled colour, whatever the pointer does";

    // Wide and tall rects around a square sprite, a wide sprite, and no usable ratio.
    struct Fit {
        ScreenRect rect;
        float aspect;
        ScreenRect expected;
    };
    // The aspect is width over height, and spare room is split evenly. A square in 200x100 becomes
    // 100x100 with x at 50; in the 100x300 rect y is 20 + 200 / 2 = 120. An aspect of 0 gives no
    // ratio to fit, so the rect comes back unchanged.
    const Fit fits[] = {{{0, 0, 200, 100}, 1, {50, 0, 100, 100}},
                        {{10, 20, 100, 300}, 1, {10, 120, 100, 100}},
                        {{0, 0, 100, 100}, 2, {0, 25, 100, 50}},
                        {{0, 0, 100, 100}, 0, {0, 0, 100, 100}}};
    for (const Fit& f : fits) {
        ScreenRect got = FitAspect(f.rect, f.aspect);
        EXPECT_EQ(std::vector<float>({got.x, got.y, got.width, got.height}),
                  std::vector<float>({f.expected.x, f.expected.y, f.expected.width, f.expected.height}))
            << "aspect " << f.aspect;
    }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// `ui` records: what the screen shows, one record per change.
class UiTraceTest : public UiTest {
protected:
    // The scene holds a visible panel, a closed popup, and a text under World that has no canvas
    // above it. One frame writes the opening "show" records and they are then dropped, so each
    // test starts from a settled screen with an empty trace.
    void SetUp() override {
        Load(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Panel", "components": [{"type": "CanvasGroup"}], "children": [
                {"name": "Score", "components": [{"type": "Text", "text": "0"}]},
                {"name": "Bar", "components": [{"type": "Image", "imageType": "Filled", "fillAmount": 0.5}]}]},
            {"name": "Popup", "active": false, "children": [
                {"name": "Caption", "components": [{"type": "Text", "text": "MAXED!"}]}]}]},
            {"name": "World", "children": [{"name": "NotInterface", "components": [{"type": "Text"}]}]}]})");
        Frames(1);
        e.trace().ClearRecords();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Tick(kFrame);
    }
    // "object op value" per ui record since the last call.
    std::vector<std::string> Ui() {
        std::vector<std::string> out;
        for (auto& r : e.trace().Records()) {
            if (r["kind"] != "ui") continue;
            std::string line = r["object"].get<std::string>() + " " + r["op"].get<std::string>();
            // Strings are added without quotes and other values as JSON, so a fill of 1 reads
            // "1.0". Records without a value, such as "hide", end after the operation.
            if (r.contains("value")) line += " " + (r["value"].is_string() ? r["value"].get<std::string>() : r["value"].dump());
            out.push_back(line);
        }
        // This drops records of every kind, not just the interface ones, so logged errors from
        // before this call are gone too.
        e.trace().ClearRecords();
        return out;
    }
    // Under the canvas, active or not.
    GameObject& Obj(const std::string& path) {
        // Paths must begin with "Canvas"; substr(7) cuts off "Canvas/" and the rest is looked up
        // from the canvas transform, which also finds inactive objects. The canvas itself comes
        // from the engine's Find and has to be active. No result is checked, so a wrong path
        // crashes.
        GameObject* canvas = e.Find("Canvas");
        Transform* t = path == "Canvas" ? &canvas->transform() : canvas->transform().Find(path.substr(7));
        return t->gameObject();
    }
    template <class T>
    T& Get(const std::string& path) {
        return *Obj(path).GetComponent<T>();
    }
};

TEST_F(UiTraceTest, FirstFrameShowsWhatIsVisibleWithItsValuesAndNothingOutsideCanvases) {
    // The fixture's own first frame has already been dropped, so a second engine is needed to see
    // one.
    Engine other;
    other.trace().KeepInMemory(true);
    auto& ui2 = other.AddSubsystem<UiSystem>(other);
    (void)ui2;
    GameObject* canvas = other.CreateObject("C");
    canvas->AddComponent<Canvas>();
    other.CreateObject("T", &canvas->transform())->AddComponent<Text>()->text = "Hi";
    other.CreateObject("Loose")->AddComponent<Text>()->text = "unseen";
    other.Tick(kFrame);
    std::vector<std::string> lines;
    for (auto& r : other.trace().Records())
        if (r["kind"] == "ui") lines.push_back(r["object"].get<std::string>() + " " + r.value("value", ""));
    // The parent is written before its child. A canvas has no value, so its line ends in a space,
    // and the text outside a canvas gives no line at all.
    EXPECT_THAT(lines, ElementsAre("C ", "T Hi"));
}

TEST_F(UiTraceTest, ChangesAreWrittenOnceAndSteadyFramesWriteNothing) {
    Frames(10);
    EXPECT_TRUE(Ui().empty()) << "nothing changed";

    Get<Text>("Canvas/Panel/Score").text = "10";
    // Five frames pass, but the new text is written in the first of them and not repeated.
    Frames(5);
    EXPECT_THAT(Ui(), ElementsAre("Score text 10"));

    // Fill: a step of 0.01 or more from the value last written; small steps add up.
    auto& bar = Get<Image>("Canvas/Panel/Bar");
    bar.fillAmount = 0.505f;
    Frames(1);
    EXPECT_TRUE(Ui().empty());
    // 0.505 was not written, so the step is measured from 0.5 and comes to 0.01. Measured from the
    // previous frame it would be 0.005, and a slow fill might not be reported at all.
    bar.fillAmount = 0.51f;
    Frames(3);
    EXPECT_THAT(Ui(), ElementsAre("Bar fill 0.51"));

    // A popup's caption shows with it; its children go with it when it closes.
    Obj("Canvas/Popup").SetActive(true);
    Frames(2);
    // The caption's text travels in its "show" record, so no separate "text" record follows.
    EXPECT_THAT(Ui(), ElementsAre("Popup show", "Caption show MAXED!"));
    Obj("Canvas/Popup").SetActive(false);
    Frames(2);
    EXPECT_THAT(Ui(), ElementsAre("Popup hide", "Caption hide"));

    // A change and its undo within one frame is no change on screen.
    Get<Text>("Canvas/Panel/Score").text = "11";
    Get<Text>("Canvas/Panel/Score").text = "10";
    Frames(1);
    EXPECT_TRUE(Ui().empty());
}

TEST_F(UiTraceTest, CanvasGroupAlphaCrossingZeroHidesAndShowsWithTheCurrentValues) {
    auto& group = Get<CanvasGroup>("Canvas/Panel");
    // Partly transparent still counts as visible, and the alpha value itself is not written, so
    // fading produces no records until it reaches zero.
    group.alpha = 0.2f;
    Frames(1);
    EXPECT_TRUE(Ui().empty()) << "still visible";
    group.alpha = 0;
    Frames(1);
    // The group's alpha applies to everything beneath it, so each visible object under the panel
    // gets its own "hide" record.
    EXPECT_THAT(Ui(), ElementsAre("Panel hide", "Score hide", "Bar hide"));
    // What changes while hidden is not seen; it shows with the panel.
    Get<Text>("Canvas/Panel/Score").text = "99";
    Get<Image>("Canvas/Panel/Bar").fillAmount = 1;
    Frames(1);
    EXPECT_TRUE(Ui().empty());
    group.alpha = 1;
    Frames(1);
    // The current values come with the "show" records: the text and fill changed while hidden
    // appear here once, not as changes of their own.
    EXPECT_THAT(Ui(), ElementsAre("Panel show", "Score show 99", "Bar show 1.0"));
}

TEST_F(UiTraceTest, DestroyedObjectsAndSwitchedOffCanvasesHide) {
    e.Destroy(&Obj("Canvas/Panel/Score"));
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Score hide"));
    // Disabling just the Canvas component is enough to hide the tree below it. Score is missing
    // from the list because its "hide" was written a frame earlier.
    Get<Canvas>("Canvas").SetEnabled(false);
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Canvas hide", "Panel hide", "Bar hide"));
}

// The walk remembers the tree under the canvases between frames: every way that tree can
// change after the first walk must still reach the trace.
TEST_F(UiTraceTest, TreeChangesAfterTheFirstWalkAreSeen) {
    // Made elsewhere, then moved under the panel.
    GameObject* loose = e.CreateObject("Late");
    loose->AddComponent<Text>()->text = "late";
    Frames(1);
    EXPECT_TRUE(Ui().empty()) << "not under a canvas yet";
    // Moving an object under a visible parent counts as its first appearance, so it gets "show"
    // with its text, not a "text" record.
    loose->transform().SetParent(&Obj("Canvas/Panel").transform(), false);
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Late show late"));

    // A component added to an object already walked.
    Obj("Canvas/Panel").AddComponent<Text>()->text = "title";
    // Panel was already on screen, so gaining a text is reported as a change of text and not as a
    // new "show".
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Panel text title"));

    // A canvas added to an object nowhere near the interface makes a new root.
    e.Find("World")->AddComponent<Canvas>();
    Frames(1);
    // World becomes a root with its existing child. That child's text is empty, so its line ends
    // in a space.
    EXPECT_THAT(Ui(), ElementsAre("World show", "NotInterface show "));

    // Sibling order is walk order.
    Obj("Canvas/Panel/Bar").transform().SetAsFirstSibling();
    // Reordering alone changes nothing the trace describes, so no record is due. The new order
    // shows up in the next hide and show, where Bar comes before Score.
    Frames(1);
    EXPECT_TRUE(Ui().empty());
    Get<CanvasGroup>("Canvas/Panel").alpha = 0;
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Panel hide", "Bar hide", "Score hide", "Late hide"));
    Get<CanvasGroup>("Canvas/Panel").alpha = 1;
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Panel show title", "Bar show 0.5", "Score show 0", "Late show late"));

    // Moved out from under the canvas, and a text taken away.
    loose->transform().SetParent(nullptr, false);
    // Only the Text component goes, not its object. Score itself stays visible, so nothing is
    // written for it, and Late, now outside the canvas, is the one that hides.
    e.Destroy(Obj("Canvas/Panel/Score").GetComponent<Text>());
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Late hide"));
    // Late is no longer under a canvas. If the remembered tree still held it, this change would
    // reach the trace.
    loose->GetComponent<Text>()->text = "gone";
    Frames(2);
    EXPECT_TRUE(Ui().empty());

    // Under a closed popup nothing is read; opened, it shows what changed meanwhile.
    Get<Text>("Canvas/Popup/Caption").text = "NEW";
    Frames(1);
    EXPECT_TRUE(Ui().empty());
    Obj("Canvas/Popup").SetActive(true);
    Frames(1);
    EXPECT_THAT(Ui(), ElementsAre("Popup show", "Caption show NEW"));
}

}  // namespace
}  // namespace engine
