// The input service: edge flags across frames, key names, axes, mouse, typed text, driven axes and
// the touch-controls layer's virtual keys.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/KeyNames.h"
#include "platform/input/ScriptedInput.h"

namespace sk {
namespace {

// Feeds scripted devices into a world's input service and checks what game code reads in each
// frame. Presses, movement and text are queued on the ScriptedInput and take effect at the next
// step, which also ends the one-frame readings of the frame before. Virtual keys of the touch
// layer are the exception: they are set during a frame and can be read at once. Each test has its
// own World, so no key stays down from one test to the next.
struct Flags {
    bool down, held, up;
};

// Takes the three readings without a step between them, so they describe the same frame.
Flags keyFlags(Input& in, const char* key) {
    return {in.keyDown(key), in.key(key), in.keyUp(key)};
}

// Walks one key through four frames: pressed, still held, released, at rest. Each edge is true in
// one of them only.
TEST(InputKeys, DownHeldAndUpHoldForExactlyTheirFrames) {
    World w;
    Input& in = w.system<Input>();
    ScriptedInput& src = in.scripted();

    src.press("space");
    w.step(0.02f);
    Flags f = keyFlags(in, "space");
    EXPECT_TRUE(f.down && f.held && !f.up);
    w.step(0.02f);
    f = keyFlags(in, "space");
    EXPECT_TRUE(!f.down && f.held && !f.up);
    src.release("space");
    w.step(0.02f);
    f = keyFlags(in, "space");
    EXPECT_TRUE(!f.down && !f.held && f.up);
    w.step(0.02f);
    f = keyFlags(in, "space");
    EXPECT_TRUE(!f.down && !f.held && !f.up);
}

// Press and release fall in the same frame. Both edges are kept, so a quick tap is not lost, while
// held gives the state at the end of the frame.
TEST(InputKeys, ATapInsideOneFrameIsDownAndUpButNeverHeld) {
    World w;
    Input& in = w.system<Input>();
    in.scripted().tap("r");
    w.step(0.02f);
    Flags f = keyFlags(in, "r");
    EXPECT_TRUE(f.down && !f.held && f.up);
    w.step(0.02f);
    f = keyFlags(in, "r");
    EXPECT_TRUE(!f.down && !f.held && !f.up);
}

TEST(InputKeys, EachWorldReadsOnlyItsOwnKeys) {
    World a, b;
    a.system<Input>().scripted().press("w");
    a.step(0.02f);
    // The second world is stepped too, so its keys are not unpressed merely because no frame has
    // run.
    b.step(0.02f);
    EXPECT_TRUE(a.system<Input>().key("w"));
    EXPECT_TRUE(a.system<Input>().keyDown("W"));
    EXPECT_FALSE(b.system<Input>().key("w"));
    EXPECT_FALSE(b.system<Input>().keyDown("w"));
}

// Names are brought to one spelling before keys are compared, so letter case, joined words and the
// Alpha prefix do not matter.
TEST(InputKeys, NamesInEverySpellingMeanOneKey) {
    struct Case {
        const char* name;
        const char* canonical;
    };
    const Case cases[] = {
        {"space", "space"},
        {"Space", "space"},
        {"left shift", "left shift"},
        {"LeftShift", "left shift"},
        {"Left Control", "left ctrl"},
        {"left ctrl", "left ctrl"},
        {"LeftControl", "left ctrl"},
        {"Tab", "tab"},
        {"Return", "return"},
        {"enter", "return"},
        {"Alpha3", "3"},
        {"3", "3"},
        {"UpArrow", "up"},
        {"Escape", "escape"},
        {"W", "w"},
        {"mouse 0", "mouse 0"},
        {"nonsense", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalKeyName(c.name), c.canonical) << c.name;

    World w;
    Input& in = w.system<Input>();
    // Pressed under one spelling and read back under two others.
    in.scripted().press("Left Control");
    w.step(0.02f);
    EXPECT_TRUE(in.key("left ctrl"));
    EXPECT_TRUE(in.keyDown("LeftControl"));
}

TEST(InputKeys, AnUnknownKeyNameIsReportedOnceAndReadsUnpressed) {
    World w;
    Input& in = w.system<Input>();
    w.step(0.02f);
    EXPECT_FALSE(in.key("jump button"));
    EXPECT_FALSE(in.keyDown("jump button"));
    // Two reads of the same name leave one log entry, so polling it every frame does not flood the
    // log. Scripting an unknown key throws instead.
    EXPECT_EQ(w.log().count("no key is named \"jump button\"", LogLevel::Error), 1u);
    EXPECT_THROW(in.scripted().press("jump button"), std::invalid_argument);
}

TEST(InputAxes, MovementAxesFollowTheirKeysAtTheirSensitivityAndSnapOnReversal) {
    World w;
    Input& in = w.system<Input>();
    ScriptedInput& src = in.scripted();
    src.press("d");
    w.step(0.02f);
    // One frame of 0.02 s gives 0.06, a rate of 3 per second. axisRaw skips the ramp.
    EXPECT_NEAR(in.axis("Horizontal"), 0.06f, 1e-5f);
    EXPECT_EQ(in.axisRaw("Horizontal"), 1.f);
    // Thirty more frames would add 1.8, so the axis has to stop at 1.
    for (int i = 0; i < 30; ++i)
        w.step(0.02f);
    EXPECT_EQ(in.axis("Horizontal"), 1.f);
    // Reversing starts from zero rather than sliding through it.
    src.release("d");
    src.press("a");
    w.step(0.02f);
    // Sliding back from 1 would give 0.94 here. The snap to zero makes the first reversed frame
    // -0.06.
    EXPECT_NEAR(in.axis("Horizontal"), -0.06f, 1e-5f);
    src.release("a");
    w.step(0.02f);
    EXPECT_NEAR(in.axis("Horizontal"), 0.f, 1e-5f);
}

TEST(InputAxes, KeysAndArrowsMapOntoTheMovementAxes) {
    struct Case {
        std::vector<const char*> keys;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {{"w"}, 0, 1},     {{"s"}, 0, -1},     {{"a"}, -1, 0},         {{"d"}, 1, 0},          {{"up"}, 0, 1},
        {{"left"}, -1, 0}, {{"a", "d"}, 0, 0}, {{"w", "right"}, 1, 1}, {{"down", "s"}, 0, -1},
    };
    for (const auto& c : cases) {
        World w;
        Input& in = w.system<Input>();
        // With these settings the axis reaches its full value in one step, so whole numbers can be
        // compared exactly.
        in.setAxisSettings("Horizontal", {0, 0, true});
        in.setAxisSettings("Vertical", {0, 0, true});
        for (auto* k : c.keys)
            in.scripted().press(k);
        w.step(0.02f);
        EXPECT_EQ(in.axis("Horizontal"), c.horizontal) << c.keys[0];
        EXPECT_EQ(in.axis("Vertical"), c.vertical) << c.keys[0];
    }
}

// Keys and driven values are summed, then limited: 0.5 driven plus 1 from the key reads 1, not
// 1.5. An axis nobody knows reads 0.
TEST(InputAxes, DrivenAxesAddToTheKeysAndStayInRange) {
    World w;
    Input& in = w.system<Input>();
    in.setAxisSettings("Horizontal", {0, 0, true});
    in.scripted().setAxis("Horizontal", 0.5f);
    in.scripted().setAxis("Fire1", 1);
    w.step(0.02f);
    EXPECT_EQ(in.axis("Horizontal"), 0.5f);
    EXPECT_EQ(in.axis("Fire1"), 1.f);
    in.scripted().press("d");
    w.step(0.02f);
    EXPECT_EQ(in.axis("Horizontal"), 1.f);
    EXPECT_EQ(in.axis("Unknown axis"), 0.f);
}

TEST(InputMouse, MovementWheelAndButtonsForOneFrame) {
    World w;
    Input& in = w.system<Input>();
    ScriptedInput& src = in.scripted();
    src.moveMouse({100, 200});
    // Lets the jump to the starting position pass, so the next frame measures only the movement
    // made after it.
    w.step(0.02f);
    src.moveMouseBy({10, -5});
    src.scroll(1);
    src.mouseDown(1);
    w.step(0.02f);
    // Movement reads a tenth per pixel: 10 gives 1 and -5 gives -0.5. One wheel notch reads 0.1.
    EXPECT_NEAR(in.axis("Mouse X"), 1.0f, 1e-6f);
    EXPECT_NEAR(in.axis("Mouse Y"), -0.5f, 1e-6f);
    EXPECT_NEAR(in.axis("Mouse ScrollWheel"), 0.1f, 1e-6f);
    EXPECT_TRUE(in.mouseButtonDown(1));
    EXPECT_TRUE(in.mouseButton(1));
    EXPECT_FALSE(in.mouseButton(0));
    // The pointer is kept in top-left pixels and read bottom-left as camera points are.
    EXPECT_EQ(in.pointer(), Vector2(100, 200));
    EXPECT_EQ(in.mousePosition(), Vector2(100, kDefaultScreenHeight - 200));
    // Movement, wheel and the down edge last one frame. The button stays held until it is
    // released.
    w.step(0.02f);
    EXPECT_EQ(in.axis("Mouse X"), 0.f);
    EXPECT_EQ(in.axis("Mouse ScrollWheel"), 0.f);
    EXPECT_FALSE(in.mouseButtonDown(1));
    EXPECT_TRUE(in.mouseButton(1));
    src.mouseUp(1);
    w.step(0.02f);
    EXPECT_TRUE(in.mouseButtonUp(1));
    EXPECT_FALSE(in.mouseButton(1));
    // Moving the pointer to a position counts as movement too (+y is up).
    src.moveMouse({120, 190});
    w.step(0.02f);
    // From (100, 200) to (120, 190) is 20 right and 10 up.
    EXPECT_NEAR(in.axis("Mouse X"), 2.f, 1e-6f);
    EXPECT_NEAR(in.axis("Mouse Y"), 1.f, 1e-6f);
}

TEST(InputText, TypedCharactersArriveInTheirFrameOnly) {
    World w;
    Input& in = w.system<Input>();
    in.scripted().type("Hé!");
    w.step(0.02f);
    EXPECT_EQ(in.inputString(), "Hé!");
    // Typing also presses the key: the capital H is read as the key "h".
    EXPECT_TRUE(in.keyDown("h"));
    w.step(0.02f);
    EXPECT_EQ(in.inputString(), "");
}

TEST(InputTouchLayer, VirtualKeysHaveEdgesAndAddToTheDevices) {
    World w;
    Input& in = w.system<Input>();
    w.step(0.02f);
    // An on-screen button sets its key during the frame.
    in.setVirtualKey("mouse 0", true);
    in.setVirtualAxis("Horizontal", -0.25f);
    EXPECT_TRUE(in.touchMouseButtonDown(0));
    EXPECT_TRUE(in.touchMouseButton(0));
    EXPECT_FALSE(in.mouseButton(0));  // the engine's own input knows nothing of it
    EXPECT_EQ(in.touchAxis("Horizontal"), -0.25f);
    w.step(0.02f);
    EXPECT_FALSE(in.touchMouseButtonDown(0));
    EXPECT_TRUE(in.touchMouseButton(0));
    in.setVirtualKey("mouse 0", false);
    EXPECT_TRUE(in.touchMouseButtonUp(0));
    // The keyboard still works through the layer.
    in.scripted().press("m");
    w.step(0.02f);
    // No virtual key was set for m, so the press can have come only from the keyboard.
    EXPECT_TRUE(in.touchKeyDown("m"));
}

}  // namespace
}  // namespace sk
