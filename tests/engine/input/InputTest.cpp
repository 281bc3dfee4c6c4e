/*
 * Drives the Input subsystem with injected touches, keys, mouse moves and virtual button presses,
 * and checks what game code would read back. Injected events wait until the next Tick, which turns
 * them into that frame's edges, axes and touch phases, so the tests inject first, tick, and then
 * query. Touches also pass through a layout of on-screen controls that the fixture sets up, where
 * they become button holds, aim motion or stick movement.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr double kFrame = 1.0 / 60;

// The three states of a button or key in one frame, compared together so that a wrong edge cannot
// hide behind a right one.
struct Edges {
    bool down, held, up;
    bool operator==(const Edges&) const = default;
};
// Lets GoogleTest print the flags by name when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Edges& e) {
    return os << "{down " << e.down << ", held " << e.held << ", up " << e.up << "}";
}

class InputTest : public ::testing::Test {
protected:
    // The reference is bound to a subsystem owned by the engine, so e has to stay declared before
    // input: members are initialised in the order of their declaration.
    InputTest() : input(e.AddSubsystem<Input>(e)) {
        // On this screen Fire covers x 750 to 1000 and y 0 to 250, Aim x 500 to 1000 at full
        // height, and Move x and y 0 to 200. Fire lies wholly inside Aim.
        input.SetScreenSize({1000, 500});
        // Fire on the bottom-right quarter, the aim pad on the rest of the right half, a stick
        // on the bottom-left.
        input.touchControls().SetLayout({
            {"Aim", ControlKind::AimPad, {0.5f, 0.0f, 0.5f, 1.0f}},
            {"Fire", ControlKind::Button, {0.75f, 0.0f, 0.25f, 0.5f}},
            {"Move", ControlKind::Stick, {0.0f, 0.0f, 0.2f, 0.4f}},
        });
    }
    Edges Button(const std::string& name) const {
        return {input.GetButtonDown(name), input.GetButton(name), input.GetButtonUp(name)};
    }
    Edges Key(const std::string& name) const { return {input.GetKeyDown(name), input.GetKey(name), input.GetKeyUp(name)}; }

    Engine e;
    Input& input;
};

TEST_F(InputTest, VirtualButtonEdgesLastOneFrame) {
    EXPECT_TRUE(input.Press("Zoom"));
    EXPECT_EQ(Button("Zoom"), (Edges{false, false, false})) << "nothing before the frame";
    e.Tick(kFrame);
    EXPECT_EQ(Button("Zoom"), (Edges{true, true, false}));
    e.Tick(kFrame);
    EXPECT_EQ(Button("Zoom"), (Edges{false, true, false}));
    input.Release("Zoom");
    e.Tick(kFrame);
    EXPECT_EQ(Button("Zoom"), (Edges{false, false, true}));
    e.Tick(kFrame);
    EXPECT_EQ(Button("Zoom"), (Edges{false, false, false}));

    // A tap within one frame shows both edges and leaves the button up.
    input.Press("Reload");
    input.Release("Reload");
    e.Tick(kFrame);
    EXPECT_EQ(Button("Reload"), (Edges{true, false, true}));

    // Zoom, a known name, gave true above.
    EXPECT_FALSE(input.Press("Zom")) << "an unknown name is reported (and pressed anyway)";
}

TEST_F(InputTest, TouchOnAButtonRegionHoldsItUntilTheTouchEnds) {
    // The point is inside Aim as well as Fire, and the button gets the touch.
    input.InjectTouch(3, TouchPhase::Began, 900, 100);  // on Fire
    e.Tick(kFrame);
    EXPECT_EQ(Button("Fire"), (Edges{true, true, false}));
    // The touch and the press hold the button separately. Adding the second gives no new down
    // edge, and the up edge waits until both have let go.
    input.Press("Fire");  // a second source
    input.InjectTouch(3, TouchPhase::Moved, 100, 400);  // off the region: still held
    e.Tick(kFrame);
    EXPECT_EQ(Button("Fire"), (Edges{false, true, false}));
    input.InjectTouch(3, TouchPhase::Ended, 100, 400);
    e.Tick(kFrame);
    EXPECT_EQ(Button("Fire"), (Edges{false, true, false})) << "Press still holds it";
    input.Release("Fire");
    e.Tick(kFrame);
    EXPECT_EQ(Button("Fire"), (Edges{false, false, true}));
}

TEST_F(InputTest, AimPadDragGivesMouseAxes) {
    // Inside Aim but left of and above Fire, so this touch aims.
    input.InjectTouch(0, TouchPhase::Began, 600, 400);
    e.Tick(kFrame);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
    input.InjectTouch(0, TouchPhase::Moved, 620, 395);
    input.InjectTouch(0, TouchPhase::Moved, 630, 390);  // two moves in one frame add up
    e.Tick(kFrame);
    // The moves add 20 and 10 pixels in x, and -5 and -5 in y; at 0.1 per pixel the axes read 3
    // and -1.
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 30 * 0.1f);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -10 * 0.1f);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    e.Tick(kFrame);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f) << "no motion, no axis";
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);

    // A drag that began off every region does not aim.
    input.InjectTouch(1, TouchPhase::Began, 300, 400);
    e.Tick(kFrame);
    // Both points lie left of Aim, and above the stick's region.
    input.InjectTouch(1, TouchPhase::Moved, 350, 400);
    e.Tick(kFrame);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);

    input.touchControls().cursorLocked = true;
    // The first move gives a position to measure from; the second is 20 pixels further on in x,
    // which reads as 2.0. Touch 0 is still down on the pad but at rest, so it adds nothing.
    input.InjectMouseMove(10, 10);
    e.Tick(kFrame);
    input.InjectMouseMove(30, 0);
    e.Tick(kFrame);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 2.0f) << "locked mouse motion aims too";
}

TEST_F(InputTest, StickAndKeysGiveMovementAxes) {
    input.InjectTouch(2, TouchPhase::Began, 150, 100);  // stick centre (100, 100), half size (100, 100)
    e.Tick(kFrame);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0.0f);
    input.InjectKey("D", true);
    input.InjectKey("W", true);
    e.Tick(kFrame);
    // The stick's 0.5 and the D key's 1 would sum to 1.5.
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1.0f) << "clamped";
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1.0f);
    input.InjectTouch(2, TouchPhase::Ended, 150, 100);
    input.InjectKey("D", false);
    input.InjectKey("A", true);
    e.Tick(kFrame);
    // With the stick released and D up, the A key alone decides the axis.
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -1.0f);
}

TEST_F(InputTest, KeyEdges) {
    input.InjectKey("Escape", true);
    e.Tick(kFrame);
    EXPECT_EQ(Key("Escape"), (Edges{true, true, false}));
    e.Tick(kFrame);
    EXPECT_EQ(Key("Escape"), (Edges{false, true, false}));
    input.InjectKey("Escape", false);
    e.Tick(kFrame);
    EXPECT_EQ(Key("Escape"), (Edges{false, false, true}));
    input.InjectKey("Escape", true);
    input.InjectKey("Escape", false);
    e.Tick(kFrame);
    // A press and release between two ticks show both edges in one frame, with the key not held.
    EXPECT_EQ(Key("Escape"), (Edges{true, false, true}));
}

// Touches differ from keys here: a begin and an end that arrive together are spread over two
// frames, so code that looks for either phase sees it.
TEST_F(InputTest, QuickTapShowsEachPhaseForAFrame) {
    input.InjectTouch(5, TouchPhase::Began, 100, 300);
    input.InjectTouch(5, TouchPhase::Ended, 110, 300);
    e.Tick(kFrame);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    e.Tick(kFrame);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    // The 10 pixels between the two points are not lost, although no Moved event came between
    // them.
    EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(10, 0));
    e.Tick(kFrame);
    EXPECT_EQ(input.touchCount(), 0);

    // The switch is static and so shared by other tests in the process, hence it goes back on
    // after the tick.
    Log::SetConsole(false);
    input.InjectTouch(9, TouchPhase::Moved, 1, 1);  // never began
    e.Tick(kFrame);
    Log::SetConsole(true);
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_EQ(ParseTouchPhase("stationary"), TouchPhase::Stationary);
    EXPECT_EQ(ParseTouchPhase("lifted"), std::nullopt);
}

TEST_F(InputTest, InterfaceHitKeepsTouchesOffTheOverlay) {
    // The test receives pixels, so x above 950 covers the right-hand strip of Fire.
    input.SetInterfaceHitTest([](Vec2 p) { return p.x > 950; });
    input.InjectTouch(0, TouchPhase::Began, 960, 100);  // over Fire and over the interface
    e.Tick(kFrame);
    EXPECT_FALSE(input.GetButton("Fire"));
    EXPECT_EQ(input.touchCount(), 1) << "the touch itself is still reported";
}

}  // namespace
}  // namespace engine
