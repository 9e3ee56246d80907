// Screen size, full-screen toggling, resolutions, quality levels and the cursor; and template data of
// widgets that is wrong.
#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiComponents.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"

namespace sk {
namespace {

// Setters here only queue a request, and width() and fullScreen() keep giving the old values until
// w.step() runs a frame. The key handler depends on that. The first press requests full screen but
// still reads false, so it also asks for 1600 by 900. The second press requests a window, still
// reads true, and so skips the resolution call and leaves full screen.
TEST(DisplayScreen, ChangesApplyAtTheNextFrameSoAToggleReadsTheOldValueFirst) {
    World w;
    Display& d = w.system<Display>();
    EXPECT_EQ(d.width(), 1280);
    EXPECT_EQ(d.height(), 720);
    // The full-screen key: toggle, then if the screen is not full-screen yet, ask for full screen at
    // the chosen resolution. From a window this goes full-screen; from full screen it leaves it.
    auto pressP = [&d](int width, int height) {
        d.setFullScreen(!d.fullScreen());
        if (!d.fullScreen()) d.setResolution(width, height, true);
    };
    pressP(1600, 900);
    EXPECT_FALSE(d.fullScreen());
    w.step(0.02f);
    EXPECT_TRUE(d.fullScreen());
    EXPECT_EQ(d.width(), 1600);
    EXPECT_EQ(d.height(), 900);
    pressP(1600, 900);
    w.step(0.02f);
    EXPECT_FALSE(d.fullScreen());
    // The first press made two requests and the second made one, yet the count is 2: what is
    // queued within a frame is applied as a single change.
    EXPECT_EQ(d.changes(), 2);
    // The pointer reads bottom-up against the new height.
    w.system<Input>().scripted().moveMouse({10, 100});
    // The scripted pointer is 100 from the top, and 900 - 100 = 800. Against the starting height
    // of 720 it would read 620.
    w.step(0.02f);
    EXPECT_EQ(w.system<Input>().mousePosition(), Vector2(10, 800));
}

// A refused size leaves the current one untouched and logs an error, while a list of resolutions
// loses its impossible entries and is sorted from small to large.
TEST(DisplayScreen, ImpossibleSizesAreRefusedAndResolutionsKeptInOrder) {
    World w;
    // The refusals below are expected errors. Turning the echo off keeps them out of the test
    // output, and the log still counts them.
    w.log().setEchoLevel(LogLevel::Off);
    Display& d = w.system<Display>();
    d.setResolution(0, 600, false);
    d.setResolution(800, -1, true);
    w.step(0.02f);
    EXPECT_EQ(d.width(), 1280);
    EXPECT_EQ(w.log().count("refused resolution", LogLevel::Error), 2u);
    // Four entries go in out of order. The one with width 0 is dropped, leaving 800, 1280 and 1920
    // wide in that order.
    d.setResolutions({{1920, 1080, 60}, {0, 10, 60}, {800, 600, 60}, {1280, 720, 60}});
    ASSERT_EQ(d.resolutions().size(), 3u);
    EXPECT_EQ(d.resolutions().front(), (Resolution{800, 600, 60}));
    EXPECT_EQ(d.resolutions().back(), (Resolution{1920, 1080, 60}));
}

TEST(DisplayQuality, LevelsHaveNamesAndStayInRange) {
    World w;
    Display& d = w.system<Display>();
    const auto names = d.qualityNames();
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[3], "Good");
    EXPECT_EQ(d.qualityLevel(), 3);
    // Levels are indexes into the six names, so 5 is the highest. A request for 99 is clamped to
    // 5, and stepping past either end stays at that end.
    d.setQualityLevel(99);
    EXPECT_EQ(d.qualityLevel(), 5);
    d.increaseQualityLevel();
    EXPECT_EQ(d.qualityLevel(), 5);
    d.setQualityLevel(0, true);
    d.decreaseQualityLevel();
    EXPECT_EQ(d.qualityLevel(), 0);
}

// Only world a is changed, so b must still show the defaults. State shared between worlds would
// show up as a locked, hidden cursor in b.
TEST(DisplayCursor, LockAndVisibilityBelongToEachWorld) {
    World a, b;
    a.system<Display>().setCursorLock(CursorLockMode::Locked);
    a.system<Display>().setCursorVisible(false);
    EXPECT_EQ(b.system<Display>().cursorLock(), CursorLockMode::None);
    EXPECT_TRUE(b.system<Display>().cursorVisible());
    EXPECT_EQ(a.system<Display>().cursorLock(), CursorLockMode::Locked);
    EXPECT_FALSE(a.system<Display>().cursorVisible());
}

TEST(WidgetData, WrongTemplateDataNamesTheFieldAndLoadsNothing) {
    struct Case {
        const char* component;
        const char* expected;
    };
    // Each case pairs one faulty component with text the error has to contain. The faults are a
    // target path that leads nowhere, a missing member, values of the wrong type, unknown names,
    // arrays that are too short, and a reference width of 0.
    const Case cases[] = {
        {R"({"type": "Button", "onClick": [{"target": "Nowhere/At/All", "message": "Go"}]})",
         "Nowhere/At/All"},
        {R"({"type": "Button", "onClick": [{"argument": 1}]})", "message"},
        {R"({"type": "Button", "onClick": {"message": "Go"}})", "onClick"},
        {R"({"type": "InputField", "contentType": "Secret"})", "contentType"},
        {R"({"type": "Text", "alignment": "Centre"})", "alignment"},
        {R"({"type": "Slider", "minValue": "low"})", "minValue"},
        {R"({"type": "Image", "rect": [1, 2]})", "rect"},
        {R"({"type": "Panel", "anchor": "middle"})", "anchor"},
        {R"({"type": "Canvas", "referenceResolution": [0, 720]})", "referenceResolution"},
        {R"({"type": "Canvas", "referenceResolution": [1280]})", "referenceResolution"},
    };
    for (const auto& c : cases) {
        // A new Content for each case means the hasTemplate check speaks about this load alone.
        Content content;
        registerGuiComponents(content.registry());
        // The opening string leaves the component array, the root and the whole object open; the
        // closing "]}}" ends them in that order.
        std::string text = std::string(R"({"template": "T", "root": {"components": [)") + c.component + "]}}";
        Status s = content.loadText(text, "t.json");
        // This has to be an ASSERT: reading error() from a good Status stops the whole process, so
        // the next line may only run after a failure.
        ASSERT_FALSE(s.ok()) << c.component;
        EXPECT_NE(s.error().find(c.expected), std::string::npos) << s.error();
        EXPECT_FALSE(content.hasTemplate("T"));
    }
}

}  // namespace
}  // namespace sk
