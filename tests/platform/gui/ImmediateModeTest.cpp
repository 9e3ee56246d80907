// Immediate-mode GUI: what is recorded, clicks by position, drawing state per component, groups,
// scroll views, windows, text fields and focus, skins, and misuse that must not break the pass.
#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "support/gui/GuiDriver.h"
#include "support/gui/GuiProbe.h"

namespace sk {
namespace {

using test::GuiDriver;
using test::GuiProbe;

// The lambda given to GuiProbe::add makes the GUI calls, and gui.step() runs a frame that records
// them as DrawItems. The test then looks items up by text, kind or control name. Colours are
// stored with each item at the moment of its call, so a later assignment doesn't reach back to
// earlier items.
TEST(GuiRecording, EveryControlLeavesItsRectangleKindTextAndColour) {
    World w;
    GuiDriver gui(w);
    GuiProbe::add(w, [] {
        GUI::Label(Rect(10, 20, 190, 20), " [Tab - MENU]");
        // This comes after the first label, which therefore stays opaque white. The box and the
        // texture that follow both get alpha 0.7.
        GUI::color = Color{1, 1, 1, 0.7f};
        GUI::Box(Rect(590, 45, 100, 30), "02:30");
        GUI::DrawTexture(Rect(0, 0, 1280, 720), "blackScreen");
        GUI::contentColor = Color{1, 0, 0, 1};
        GUI::Label(Rect(5, 5, 50, 20), "Say: ");
        // The name goes to the next control drawn, so this has to stand directly before the text
        // field. list.named("ChatField") finds the field by it below.
        GUI::SetNextControlName("ChatField");
        GUI::TextField(Rect(60, 5, 400, 20), "hello");
    });
    gui.step();
    const DisplayList& list = gui.list();
    // Two labels, a box, a texture and a text field make five. Setting a colour or a control name
    // records no item.
    ASSERT_EQ(list.size(), 5u) << gui.dump();

    const DrawItem* hint = gui.find(" [Tab - MENU]");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->kind, DrawKind::Label);
    EXPECT_EQ(hint->rect, Rect(10, 20, 190, 20));
    EXPECT_EQ(hint->color, Color(1, 1, 1, 1));

    const DrawItem* clock = gui.find("02:30");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->kind, DrawKind::Box);
    EXPECT_FLOAT_EQ(clock->color.a, 0.7f);
    EXPECT_FLOAT_EQ(clock->textColor.a, 0.7f);

    auto textures = list.ofKind(DrawKind::Texture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0]->texture, "blackScreen");
    EXPECT_FLOAT_EQ(textures[0]->color.a, 0.7f);  // the current colour blends the texture

    // The content colour tints text, not backgrounds.
    const DrawItem* say = gui.find("Say: ");
    ASSERT_NE(say, nullptr);
    EXPECT_FLOAT_EQ(say->textColor.g, 0.f);
    EXPECT_FLOAT_EQ(say->color.g, 1.f);
    const DrawItem* field = list.named("ChatField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, DrawKind::TextField);
    EXPECT_EQ(field->text, "hello");
}

// An item lasts only for the frame that drew it. Once show is false the probe still runs but draws
// nothing, and the label from the frame before must not linger.
TEST(GuiRecording, TheListIsRebuiltEveryFrameAndIsEmptyWithoutDrawing) {
    World w;
    GuiDriver gui(w);
    bool show = true;
    GuiProbe::add(w, [&] {
        if (show) GUI::Label(Rect(0, 0, 10, 10), "once");
    });
    gui.step();
    EXPECT_NE(gui.find("once"), nullptr);
    show = false;
    gui.step();
    EXPECT_EQ(gui.list().size(), 0u);
}

// The first probe changes colour, enabled and depth and never puts them back. The second must
// still start with white, enabled and depth 0, so a component needn't clean up after itself for
// the sake of others.
TEST(GuiState, ColourSkinAndEnabledStartFreshForEachComponentButDepthStaysWithIt) {
    World w;
    GuiDriver gui(w);
    GuiProbe::add(w, [] {
        GUI::color = Color{1, 0, 0, 1};
        GUI::enabled = false;
        GUI::depth = 2;
        GUI::Label(Rect(0, 0, 10, 10), "first");
    });
    GuiProbe::add(w, [] {
        EXPECT_TRUE(static_cast<bool>(GUI::enabled));
        GUI::Label(Rect(0, 0, 10, 10), "second");
    });
    auto* third = GuiProbe::add(w, [] { GUI::Label(Rect(0, 0, 10, 10), "third"); });
    gui.step();
    third->draw = [] { GUI::Label(Rect(0, 0, 10, 10), "third"); };
    gui.step();
    const DrawItem* first = gui.find("first");
    const DrawItem* second = gui.find("second");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->color, Color(1, 0, 0, 1));
    EXPECT_FALSE(first->enabled);
    EXPECT_EQ(first->depth, 2);
    EXPECT_EQ(second->color, Color(1, 1, 1, 1));
    EXPECT_TRUE(second->enabled);
    EXPECT_EQ(second->depth, 0);
    // Lower depth is drawn on top: "first" (depth 2) goes before the others.
    auto order = gui.world().system<Gui>().drawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->text, "first");
}

// Button() returns true in the one pass that sees the click, so the counters show how many passes
// reported it as well as which button was hit.
TEST(GuiButtons, AClickAtTheButtonCountsOnceAndOnlyThere) {
    World w;
    GuiDriver gui(w);
    int clicks = 0, other = 0;
    GuiProbe::add(w, [&] {
        if (GUI::Button(Rect(100, 100, 80, 30), "Resume")) ++clicks;
        if (GUI::Button(Rect(100, 140, 80, 30), "Leave Room")) ++other;
    });
    gui.step();
    ASSERT_TRUE(gui.click("Resume"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(other, 0);
    // Three more frames without input must not report the same click again.
    gui.step(3);
    EXPECT_EQ(clicks, 1);
    // The first point misses both buttons. The second is the far corner of "Resume" (100 + 80 =
    // 180, 100 + 30 = 130), which no longer belongs to it, and it is still 10 pixels above "Leave
    // Room".
    gui.clickAt({10, 10});
    gui.clickAt({180, 130});  // just right of the button: right edges are outside
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(other, 0);
}

// A click needs both the press and the release on the same button. The three parts try a press
// held on the button, a press dragged off it, and a press brought onto it from elsewhere.
TEST(GuiButtons, APressHeldOverFramesClicksOnReleaseInsideButNotWhenDraggedOff) {
    World w;
    GuiDriver gui(w);
    int clicks = 0;
    GuiProbe::add(w, [&] {
        if (GUI::Button(Rect(0, 0, 100, 40), "Go")) ++clicks;
    });
    gui.step();
    auto& in = gui.input();
    in.moveMouse({50, 20});
    in.mouseDown();
    // While the mouse is held the button is only marked hot; nothing is reported before the
    // release.
    gui.step(3);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(gui.find("Go")->hot);
    in.mouseUp();
    gui.step();
    EXPECT_EQ(clicks, 1);

    // The pointer is still at (50, 20), so this press begins on the button. The move to (300, 300)
    // and the release then fall in the same frame, and the release must be judged at the new
    // position.
    in.mouseDown();
    gui.step();
    in.moveMouse({300, 300});
    in.mouseUp();
    gui.step();
    EXPECT_EQ(clicks, 1);
    // Pressed elsewhere and released on the button: not a click either.
    in.mouseDown();
    // The pointer was left at (300, 300), so this frame sees the press begin away from the button.
    gui.step();
    in.moveMouse({50, 20});
    in.mouseUp();
    gui.step();
    EXPECT_EQ(clicks, 1);
}

TEST(GuiButtons, DisabledButtonsAreDrawnButNeverClick) {
    World w;
    GuiDriver gui(w);
    int clicks = 0;
    GuiProbe::add(w, [&] {
        // The flag counts at the moment Button() is called. Setting it back to true afterwards
        // affects later controls, not the button already drawn.
        GUI::enabled = false;
        if (GUI::Button(Rect(0, 0, 100, 40), "Soldier 2")) ++clicks;
        GUI::enabled = true;
    });
    gui.step();
    gui.click("Soldier 2");
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(gui.find("Soldier 2")->enabled);
}

// Controls inside a group use coordinates measured from its corner. The group covers x 100 to 300
// and y 100 to 200 on the screen, and whatever lies beyond that is neither drawn nor clickable.
TEST(GuiGroups, GroupsOffsetAndClipTheirControls) {
    World w;
    GuiDriver gui(w);
    int clicks = 0;
    GuiProbe::add(w, [&] {
        GUI::BeginGroup(Rect(100, 100, 200, 100));
        GUI::Label(Rect(10, 10, 50, 20), "inside");
        // On the screen this button covers x 250 to 350 and y 180 to 220, so only the 50 by 20
        // pixels at its top left are within the group.
        if (GUI::Button(Rect(150, 80, 100, 40), "half out")) ++clicks;
        GUI::Label(Rect(300, 0, 50, 20), "outside");
        GUI::EndGroup();
    });
    gui.step();
    EXPECT_EQ(gui.find("inside")->rect, Rect(110, 110, 50, 20));
    // Its left edge is at 100 + 300 = 400, which is 100 pixels beyond the group's right edge.
    EXPECT_EQ(gui.find("outside"), nullptr);  // clipped away entirely
    const DrawItem* half = gui.find("half out");
    ASSERT_NE(half, nullptr);
    // A click on the clipped-away part does nothing; on the visible part it works.
    gui.clickAt({half->rect.x + 60, half->rect.y + 30});
    // The point was (250 + 60, 180 + 30) = (310, 210): within the button's full rectangle, but
    // past the group's edges at 300 and 200.
    EXPECT_EQ(clicks, 0);
    gui.click("half out");
    EXPECT_EQ(clicks, 1);
}

// The view shows 170 of 400 pixels, so the position can run from 0 to 230. Rows are 40 high, which
// lets each expected position be worked out by hand.
TEST(GuiScroll, TheWheelScrollsAViewWithinItsContent) {
    World w;
    GuiDriver gui(w);
    Vector2 scroll{0, 0};
    GuiProbe::add(w, [&] {
        // The caller holds the scroll position. The returned value must be stored and passed in
        // again next time, or the wheel would have no lasting effect.
        scroll = GUI::BeginScrollView(Rect(0, 0, 240, 170), scroll, Rect(0, 0, 220, 400));
        for (int i = 0; i < 10; ++i)
            GUI::Button(Rect(0, i * 40.f, 220, 40), "row " + std::to_string(i));
        GUI::EndScrollView();
    });
    gui.step();
    // Row 4 covers y 160 to 200, so its top 10 pixels show. Row 5 starts at 200, below the view's
    // end at 170.
    EXPECT_NE(gui.find("row 4"), nullptr);
    EXPECT_EQ(gui.find("row 5"), nullptr);  // below the view
    gui.input().moveMouse({100, 100});
    gui.input().scroll(-3);  // toward the user: content moves up
    gui.step();
    // Three notches moved 60 pixels, so a notch is worth 20. Row 0 (0 to 40) is now wholly above
    // the view, row 1 sits at 40 - 60 = -20, and row 5 has come up to 200 - 60 = 140.
    EXPECT_EQ(scroll, Vector2(0, 60));
    EXPECT_EQ(gui.find("row 0"), nullptr);  // scrolled out at the top
    ASSERT_NE(gui.find("row 1"), nullptr);
    EXPECT_EQ(gui.find("row 1")->rect.y, -20);
    EXPECT_NE(gui.find("row 5"), nullptr);
    // A hundred notches would be 2000 pixels; the position stops at 230 going down, and at 0 when
    // the wheel is turned back as far.
    gui.input().scroll(-100);
    gui.step();
    EXPECT_EQ(scroll.y, 400 - 170);  // no further than the content
    gui.input().scroll(100);
    gui.step();
    EXPECT_EQ(scroll.y, 0);
}

// Window contents are placed relative to the window's corner, and drawOrder() lists items from
// back to front, so its last entry belongs to the front window. The variable front picks the
// window that the probe raises in each pass.
TEST(GuiWindows, ContentsAreRelativeToTheWindowAndTheFrontWindowDrawsLast) {
    World w;
    GuiDriver gui(w);
    int front = 0;
    GuiProbe::add(w, [&] {
        GUI::Label(Rect(0, 0, 50, 20), "under");
        GUI::Window(
            0, Rect(100, 100, 300, 200), [](int) { GUI::Label(Rect(10, 30, 100, 20), "in one"); }, "One");
        GUI::Window(
            1, Rect(150, 150, 300, 200), [](int) { GUI::Label(Rect(10, 30, 100, 20), "in two"); }, "Two");
        // A negative value skips the call. The last part of the test needs that, since raising a
        // window in every pass would undo what a mouse press does to the order.
        if (front >= 0) GUI::BringWindowToFront(front);
    });
    gui.step();
    // The window's corner (100, 100) plus the label's own (10, 30) gives (110, 130).
    EXPECT_EQ(gui.find("in one")->rect, Rect(110, 130, 100, 20));
    auto order = gui.world().system<Gui>().drawOrder();
    // One plain label, two window frames and a label in each window.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order.front()->text, "under");  // windows draw over the rest
    EXPECT_EQ(order.back()->text, "in one");
    EXPECT_EQ(gui.find("in one")->window, 0);
    EXPECT_EQ(gui.find("under")->window, DrawItem::kNoWindow);
    front = 1;
    gui.step();
    order = gui.world().system<Gui>().drawOrder();
    EXPECT_EQ(order.back()->text, "in two");
    // A press where the front window covers the one behind leaves the order; a press on the
    // uncovered part of the one behind brings it to the front.
    front = -1;
    // The point (200, 200) lies in both windows, and "Two" is on top there. "Two" starts at 150,
    // so (120, 120) in the next click touches only "One".
    gui.clickAt({200, 200});
    order = gui.world().system<Gui>().drawOrder();
    EXPECT_EQ(order.back()->text, "in two");
    gui.clickAt({120, 120});
    order = gui.world().system<Gui>().drawOrder();
    EXPECT_EQ(order.back()->text, "in one");
}

// Window 7 covers 250 to 550 across and 250 to 450 down, window 8 covers 0 to 320 both ways, and a
// plain button lies beneath. A press belongs to the topmost window at that point, even where that
// window has no control of its own.
TEST(GuiWindows, AWindowInFrontTakesThePressesOverWhatItCovers) {
    World w;
    GuiDriver gui(w);
    int hud = 0, inside = 0, behind = 0;
    GuiProbe::add(w, [&] {
        if (GUI::Button(Rect(300, 300, 100, 40), "Fire")) ++hud;
        GUI::Window(
            7, Rect(250, 250, 300, 200),
            [&](int) {
                if (GUI::Button(Rect(10, 100, 100, 40), "Resume")) ++inside;
            },
            "Paused");
        GUI::Window(
            8, Rect(0, 0, 320, 320),
            [&](int) {
                if (GUI::Button(Rect(200, 240, 100, 40), "Back")) ++behind;
            },
            "Other");
        // Repeated in every pass so that window 7 stays in front. A press on the uncovered part of
        // window 8 would otherwise raise it and spoil the last check.
        GUI::BringWindowToFront(7);
    });
    gui.step(2);
    // "Fire" covers 300 to 400 across and 300 to 340 down, so the point is on it, but window 7 is
    // there too and takes the press. Window 8 ends at 320 and plays no part.
    gui.clickAt({350, 320});  // the HUD button under the window
    EXPECT_EQ(hud, 0);
    gui.click("Resume");
    EXPECT_EQ(inside, 1);
    // "Back" covers 200 to 300 across and 240 to 280 down on the screen. This point is left of and
    // above window 7's corner at (250, 250); the next one, (270, 265), is past that corner and so
    // covered.
    gui.clickAt({210, 245});  // part of "Back" that the front window leaves uncovered
    EXPECT_EQ(behind, 1);
    gui.clickAt({270, 265});  // part of "Back" under the front window
    EXPECT_EQ(behind, 1);
}

// The field returns the edited text, and the caller stores it and passes it back in. Typing counts
// only while the field has focus, and Enter is never added to the text: the caller finds it as an
// event after the field has been drawn.
TEST(GuiTextFields, ClickToFocusTypeEditAndLeaveEnterToTheCaller) {
    World w;
    GuiDriver gui(w);
    std::string text;
    int enters = 0;
    GuiProbe::add(w, [&] {
        GUI::SetNextControlName("Name");
        text = GUI::TextField(Rect(10, 10, 200, 24), text, 8);
        // Read after the TextField call on purpose, to show that the field doesn't use up Enter
        // even when it has taken other typing in the same frame.
        Event e = Event::current();
        if (e.type == EventType::KeyDown && e.character == "\n") ++enters;
    });
    gui.step();
    gui.type("ignored");  // not focused yet
    EXPECT_EQ(text, "");
    gui.clickAt({50, 20});
    EXPECT_EQ(GUI::GetNameOfFocusedControl(), "");  // no world is current out here
    {
        // The focus belongs to a world, so a question from outside a pass needs one made current.
        // The scope does that until the end of the block.
        World::Scope s(w);
        EXPECT_EQ(GUI::GetNameOfFocusedControl(), "Name");
    }
    // The backspace removes the "x" before "!" is added, giving "Scout!".
    gui.type("Scoutx\b!");
    EXPECT_EQ(text, "Scout!");
    EXPECT_TRUE(gui.list().named("Name")->focused);
    // Six characters are already there, so with a limit of 8 only "1" and "2" fit and the rest is
    // dropped.
    gui.type("1234567");  // at most 8 characters
    EXPECT_EQ(text, "Scout!12");
    gui.type("\n");
    EXPECT_EQ(enters, 1);
    // Two backspaces take "Scout!12" back to "Scout!".
    gui.type("\b\b\n");  // edits and Enter in one frame: the field takes the edits, Enter is still seen
    EXPECT_EQ(enters, 2);
    EXPECT_EQ(text, "Scout!");
    // A press elsewhere takes the keyboard away.
    gui.clickAt({600, 600});
    gui.type("zz");
    EXPECT_EQ(text, "Scout!");
}

// The probe asks for focus in every pass, before the field is drawn, and finds it by the name
// given to it later in that pass. Typing reaches the line only while chatting is true, and losing
// the focus keeps what was typed.
TEST(GuiTextFields, FocusByNameAndTheEmptyNameTakesFocusAway) {
    World w;
    GuiDriver gui(w);
    bool chatting = false;
    std::string line;
    GuiProbe::add(w, [&] {
        if (chatting)
            GUI::FocusControl("ChatField");
        else
            GUI::FocusControl("");
        GUI::Label(Rect(5, 685, 40, 20), "Say: ");
        GUI::SetNextControlName("ChatField");
        line = GUI::TextField(Rect(50, 685, 400, 20), line);
    });
    gui.type("a");
    EXPECT_EQ(line, "");
    chatting = true;
    gui.type("gg");
    EXPECT_EQ(line, "gg");
    chatting = false;
    gui.type("x");
    EXPECT_EQ(line, "gg");
}

// The real text travels only through the return value. The list holds one star per character:
// seven for "hunter2", eight once "!" has been added.
TEST(GuiTextFields, APasswordNeverReachesTheDisplayList) {
    World w;
    GuiDriver gui(w);
    std::string pass = "hunter2";
    GuiProbe::add(w, [&] {
        GUI::SetNextControlName("Password");
        pass = GUI::PasswordField(Rect(0, 0, 200, 24), pass);
    });
    gui.step();
    EXPECT_EQ(gui.list().named("Password")->text, "*******");
    ASSERT_TRUE(gui.clickNamed("Password"));
    gui.type("!");
    EXPECT_EQ(pass, "hunter2!");
    EXPECT_EQ(gui.list().named("Password")->text, "********");
    // This searches for part of the text, so an item that held the password inside a longer string
    // would be found too.
    EXPECT_TRUE(gui.list().findContaining("hunter").empty());
}

// Three skins are used: one good, one that was never loaded, and one with a wrong value. A named
// skin is looked up only when it is used in a pass or resolved by hand, so that is when faults are
// reported, and a style that can't be had falls back to the built-in one.
TEST(GuiSkins, NamedSkinsComeFromContentAndFaultsAreReportedOnce) {
    auto content = std::make_shared<Content>();
    ASSERT_TRUE(
        content
            ->loadText(R"({"font": "Bold", "styles": {"label": {"fontSize": 20, "textColor": [0, 1, 0],
                                  "alignment": "MiddleCenter"}, "Feed": {"fontSize": 11, "background": "feedbox"}}})",
                       "skins/Menu.json", "skins/Menu")
            .ok());
    // The load succeeds because the text is valid JSON. The wrong type of fontSize comes to light
    // only when the skin is read.
    ASSERT_TRUE(
        content->loadText(R"({"styles": {"label": {"fontSize": "big"}}})", "skins/Bad.json", "skins/Bad")
            .ok());
    World w({.name = "w", .seed = 1, .content = content});
    w.log().setEchoLevel(LogLevel::Off);
    GuiDriver gui(w);
    GUISkin menu = GUISkin::named("Menu"), missing = GUISkin::named("Nope"), bad = GUISkin::named("Bad");
    GuiProbe::add(w, [&] {
        // GUI::skin is given a pointer, so the skin must outlive the pass. These are locals of the
        // test and live through all of its frames.
        GUI::skin = &menu;
        GUI::Label(Rect(0, 0, 100, 20), "skinned");
        GUI::Box(Rect(0, 30, 100, 20), "feed", "Feed");
        GUI::skin = &missing;
        GUI::Label(Rect(0, 60, 100, 20), "fallback");
        // No control is drawn with this skin. The error counted at the end shows that assigning it
        // is enough to have it read.
        GUI::skin = &bad;
        GUI::skin = nullptr;
        GUI::Label(Rect(0, 90, 100, 20), "builtin");
    });
    // Three frames assign the faulty skins three times, so the counts of 1 below show that a
    // repeated fault isn't logged again.
    gui.step(3);
    const DrawItem* skinned = gui.find("skinned");
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->fontSize, 20);
    EXPECT_EQ(skinned->font, "Bold");
    EXPECT_EQ(skinned->alignment, TextAnchor::MiddleCenter);
    // The skin gives three numbers for the colour; the alpha left out becomes 1.
    EXPECT_EQ(skinned->textColor, Color(0, 1, 0, 1));
    EXPECT_EQ(gui.find("feed")->background, "feedbox");
    EXPECT_EQ(gui.find("feed")->fontSize, 11);
    EXPECT_EQ(gui.find("fallback")->fontSize, GUIStyle::kDefaultFontSize);
    EXPECT_EQ(gui.find("builtin")->fontSize, GUIStyle::kDefaultFontSize);
    EXPECT_EQ(w.log().count("no skin \"Nope\"", LogLevel::Error), 1u);
    // Code that builds a style from a skin's values can have the named skin read at once.
    GUISkin copy = GUISkin::named("Menu");
    w.system<Gui>().resolveSkin(copy);
    EXPECT_FALSE(copy.pending());
    EXPECT_EQ(copy.label().fontSize, 20);
    EXPECT_EQ(copy.font, "Bold");
    EXPECT_EQ(w.log().count("skin \"Bad\" is malformed", LogLevel::Error), 1u);
}

// The first component closes two groups it never opened and then leaves three open. The errors are
// logged, the pass goes on, and whatever is still open ends with the component that opened it.
TEST(GuiMisuse, UnbalancedCallsAreReportedAndTheNextComponentStillDraws) {
    World w;
    w.log().setEchoLevel(LogLevel::Off);
    GuiDriver gui(w);
    GuiProbe::add(w, [] {
        GUI::EndGroup();
        GUILayout::EndHorizontal();
        GUI::BeginGroup(Rect(100, 100, 50, 50));
        GUILayout::BeginArea(Rect(0, 0, 10, 10));
        GUILayout::BeginVertical();
    });
    GuiProbe::add(w, [] { GUI::Label(Rect(0, 0, 100, 20), "after"); });
    gui.step();
    EXPECT_TRUE(w.log().contains("EndGroup without a matching BeginGroup", LogLevel::Error));
    EXPECT_TRUE(w.log().contains("left open", LogLevel::Error));
    // The second component's label is not inside the first one's group.
    ASSERT_NE(gui.find("after"), nullptr);
    // If the first component's group were still open, this label would be moved to (100, 100) and
    // clipped to 50 by 50.
    EXPECT_EQ(gui.find("after")->rect, Rect(0, 0, 100, 20));
}

// No world is current here, so each call gives a harmless answer: a button isn't clicked, a text
// field returns the text it was given, and a colour assignment is dropped, so that reading it back
// gives white.
TEST(GuiOutsideAPass, CallsWithoutAWorldDoNothing) {
    EXPECT_FALSE(GUI::Button(Rect(0, 0, 10, 10), "x"));
    EXPECT_EQ(GUI::TextField(Rect(0, 0, 10, 10), "kept"), "kept");
    GUI::color = Color{1, 0, 0, 1};
    EXPECT_EQ(static_cast<Color>(GUI::color), Color(1, 1, 1, 1));
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// Draws from two places with different texts, so the list shows which of the two calls was let
// through.
class DrawsFromUpdate : public Component {
public:
    void Update() override { GUI::Label(Rect(0, 0, 10, 10), "from update"); }
    void OnGUI() override { GUI::Label(Rect(0, 0, 10, 10), "from ongui"); }
};

// There is no GuiDriver here, so nothing asks for the Gui service before the first step. The label
// drawn by OnGUI must not be lost in that first frame, and the call from Update must leave an
// error instead of an item.
TEST(GuiOutsideAPass, TheFirstFrameDrawsEvenWhenTheServiceIsMadeByOnGuiAndUpdateCannotDraw) {
    World w;
    w.log().setEchoLevel(LogLevel::Off);
    w.createObject("Hud")->AddComponent<DrawsFromUpdate>();
    w.step(0.02f);
    // Kept as a reference, so after the second step the same variable shows the rebuilt list. Its
    // size is then 1, not 2.
    const DisplayList& list = w.system<Gui>().displayList();
    EXPECT_NE(list.find("from ongui"), nullptr);
    EXPECT_EQ(list.find("from update"), nullptr);
    w.step(0.02f);
    EXPECT_EQ(list.size(), 1u);
    // Two frames were run, but the message is logged once and doesn't fill the log frame after
    // frame.
    EXPECT_EQ(w.log().count("only possible from OnGUI", LogLevel::Error), 1u);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// What the game sees of the keys while a text field holds the keyboard, and once it lets go.
TEST(GuiTextFields, AFieldHoldingTheKeyboardHidesTheKeysFromTheGameUntilItIsGone) {
    World w;
    test::GuiDriver gui(w);
    bool chatting = true, drawn = true;
    std::string line;
    test::GuiProbe::add(w, [&] {
        // Returning here also skips FocusControl(""), so the field disappears while it still has
        // the focus. The last part of the test needs exactly that.
        if (!drawn) return;
        GUI::FocusControl(chatting ? "ChatField" : "");
        GUI::SetNextControlName("ChatField");
        line = GUI::TextField(Rect(50, 685, 400, 20), line);
    });
    Input& input = w.system<Input>();
    gui.step();  // the field takes the keyboard in this pass
    // Both keys are pressed and not released, so "w" is still down when the field lets go later.
    // It should then drive the "Vertical" axis to 1 without a new press.
    gui.input().press("w");
    gui.input().press("r");
    gui.step();
    EXPECT_FALSE(input.key("w"));
    EXPECT_FALSE(input.keyDown("r"));
    EXPECT_FALSE(input.anyKeyDown());
    EXPECT_FLOAT_EQ(input.axisRaw("Vertical"), 0.f);
    EXPECT_EQ(line, "wr") << "the field itself still gets what was typed";

    chatting = false;  // focus taken away: the held keys are the game's again
    // The first frame takes the focus away during its GUI pass; the second runs from start to end
    // without it, and the game's view of the keys is checked after that.
    gui.step();
    gui.step();
    EXPECT_TRUE(input.key("w"));
    EXPECT_FLOAT_EQ(input.axisRaw("Vertical"), 1.f);

    chatting = true;
    gui.step();
    EXPECT_FALSE(input.key("w"));
    drawn = false;  // the window with the focused field closed without giving the focus back
    gui.step();
    gui.step();
    EXPECT_TRUE(input.key("w")) << "a field that is no longer drawn must not leave the game deaf";
}

// A plain string is taken as rich text, while GUIContent::Literal shows its tags as ordinary
// characters. That matters for text typed by players, who could otherwise style what others see.
TEST(GuiRecording, LiteralContentKeepsItsMarkupAsText) {
    World w;
    test::GuiDriver gui(w);
    const std::string crafted = "<color=red>Ann</color>";
    test::GuiProbe::add(w, [&] {
        GUI::Label(Rect(0, 0, 300, 20), crafted);
        GUI::Label(Rect(0, 30, 300, 20), GUIContent::Literal(crafted));
    });
    gui.step();
    std::vector<const DrawItem*> labels = gui.list().ofKind(DrawKind::Label);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_TRUE(labels[0]->richText);
    EXPECT_FALSE(labels[1]->richText);
    EXPECT_EQ(labels[1]->text, crafted);
    const GUIStyle style;
    // As literal text the tags take up room of their own, so it measures wider than the same
    // string with its tags read as markup.
    EXPECT_GT(style.CalcSize(GUIContent::Literal(crafted)).x, style.CalcSize(GUIContent(crafted)).x);
}

}  // namespace
}  // namespace sk
