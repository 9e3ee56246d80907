// Automatic layout: areas, rows with fixed and flexible space, fixed sizes, groups that grow with their
// contents, laid-out scroll views and windows, and clicks on laid-out buttons.
#include <gtest/gtest.h>

#include "platform/gui/GUI.h"
#include "support/gui/GuiDriver.h"
#include "support/gui/GuiProbe.h"

namespace sk {
namespace {

using test::GuiDriver;
using test::GuiProbe;

// Gives the tests the margins and padding of a default skin, so expected positions are computed
// from the styles instead of being written as fixed pixels. The skin is static, which keeps the
// returned references valid after the call. The name must exist in the skin, because the result of
// find() is dereferenced without a check.
const GUIStyle& builtIn(const char* name) {
    static GUISkin skin;
    return *skin.find(name);
}

// Each line becomes a row in the "box" style, which also records a Box item to measure against.
// The flexible space takes whatever width the labels and fixed spaces leave over, and because it
// comes first it pushes them to the right.
TEST(GuiLayoutRows, FlexibleSpaceRightAlignsARowAndFixedSpacesSeparateItsLabels) {
    World w;
    GuiDriver gui(w);
    // 1280 / 3.5 is about 365.7, so the area starts near x 914.3 and ends at the right edge of a
    // 1280 wide screen.
    const Rect area(1280 - 1280 / 3.5f, 85, 1280 / 3.5f, 400);
    // The second line has an empty last text, so a row is also laid out around an empty label.
    const std::vector<std::array<const char*, 3>> lines = {{"Scout", "killed", "Medic"},
                                                           {"Tank", "connected", ""}};
    GuiProbe::add(w, [&] {
        GUILayout::BeginArea(area);
        for (const auto& l : lines) {
            GUILayout::BeginHorizontal("box");
            GUILayout::FlexibleSpace();
            GUILayout::Label(l[0]);
            GUILayout::Space(5);
            GUILayout::Label(l[1]);
            GUILayout::Space(5);
            GUILayout::Label(l[2]);
            GUILayout::Space(10);
            GUILayout::EndHorizontal();
        }
        GUILayout::EndArea();
    });
    gui.step();
    const GUIStyle& box = builtIn("box");
    const GUIStyle& label = builtIn("label");
    auto boxes = gui.list().ofKind(DrawKind::Box);
    ASSERT_EQ(boxes.size(), 2u) << gui.dump();
    for (const DrawItem* row : boxes) {
        // Each row spans the area, inside its margins.
        EXPECT_FLOAT_EQ(row->rect.x, area.x + box.margin.left);
        EXPECT_FLOAT_EQ(row->rect.xMax(), area.xMax() - box.margin.right);
    }
    // The small allowance is for float rounding where one row ends and the next begins.
    EXPECT_LT(boxes[0]->rect.yMax(), boxes[1]->rect.y + 0.01f);  // oldest on top

    const DrawItem* killer = gui.find("Scout");
    const DrawItem* verb = gui.find("killed");
    const DrawItem* victim = gui.find("Medic");
    ASSERT_TRUE(killer && verb && victim);
    // Right-aligned: the last label ends 10 pixels (plus margin and padding) before the row's edge.
    EXPECT_FLOAT_EQ(victim->rect.xMax() + label.margin.right + 10 + box.padding.right, boxes[0]->rect.xMax());
    // The gap is the right margin of one label, the space of 5 and the left margin of the next,
    // added together; a space doesn't swallow the margins beside it.
    EXPECT_FLOAT_EQ(verb->rect.x - killer->rect.xMax(), label.margin.right + 5 + label.margin.left);
    EXPECT_FLOAT_EQ(victim->rect.x - verb->rect.xMax(), label.margin.right + 5 + label.margin.left);
    // Labels keep their natural width in a row.
    EXPECT_FLOAT_EQ(killer->rect.width, label.CalcSize(GUIContent("Scout")).x);
    EXPECT_FLOAT_EQ(killer->rect.y, verb->rect.y);
}

// Controls in an area are stacked from the top, and the row counts as one of them. Options on a
// button fix its size, while a control without options stretches across the column.
TEST(GuiLayoutColumns, AnAreaStacksItsControlsTopDownAndFixedSizesHold) {
    World w;
    GuiDriver gui(w);
    GuiProbe::add(w, [] {
        GUILayout::BeginArea(Rect(100, 50, 300, 400));
        GUILayout::Label("Mouse Sensitivity: 54%");
        GUILayout::BeginHorizontal();
        GUILayout::Button("<", {GUILayout::Width(40), GUILayout::Height(40)});
        GUILayout::Button(">", {GUILayout::Width(40), GUILayout::Height(40)});
        GUILayout::EndHorizontal();
        GUILayout::Button("Leave Room");
        GUILayout::EndArea();
    });
    gui.step();
    const DrawItem* title = gui.find("Mouse Sensitivity: 54%");
    const DrawItem* less = gui.find("<");
    const DrawItem* more = gui.find(">");
    const DrawItem* leave = gui.find("Leave Room");
    ASSERT_TRUE(title && less && more && leave) << gui.dump();
    EXPECT_EQ(less->rect.size(), Vector2(40, 40));
    EXPECT_EQ(more->rect.size(), Vector2(40, 40));
    EXPECT_FLOAT_EQ(less->rect.y, more->rect.y);
    // Strictly greater, because the margins of the two buttons keep them apart.
    EXPECT_GT(more->rect.x, less->rect.xMax());
    EXPECT_GT(less->rect.y, title->rect.yMax() - 0.01f);
    EXPECT_GT(leave->rect.y, less->rect.yMax() - 0.01f);
    // Buttons and labels stretch across a column; the area's left edge holds them.
    const GUIStyle& button = builtIn("button");
    EXPECT_FLOAT_EQ(leave->rect.x, 100 + button.margin.left);
    // The area runs from 100 to 100 + 300 = 400, and the button's margins are taken off inside it.
    EXPECT_FLOAT_EQ(leave->rect.xMax(), 400 - button.margin.right);
    EXPECT_FLOAT_EQ(title->rect.x, 100 + builtIn("label").margin.left);
}

// A laid-out button gets its rectangle from the layout, not from the caller, so drawing and
// clicking have to agree on it. The flexible space puts the two at opposite ends of the row, and a
// click that lands on the wrong one shows in the counters.
TEST(GuiLayoutButtons, LaidOutButtonsClickWhereTheyWereDrawn) {
    World w;
    GuiDriver gui(w);
    int less = 0, more = 0;
    GuiProbe::add(w, [&] {
        GUILayout::BeginArea(Rect(200, 200, 300, 100));
        GUILayout::BeginHorizontal();
        if (GUILayout::Button("<", {GUILayout::Width(40), GUILayout::Height(40)})) ++less;
        GUILayout::FlexibleSpace();
        if (GUILayout::Button(">", {GUILayout::Width(40), GUILayout::Height(40)})) ++more;
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
    });
    gui.step();
    ASSERT_TRUE(gui.click(">"));
    EXPECT_EQ(more, 1);
    EXPECT_EQ(less, 0);
    ASSERT_TRUE(gui.click("<"));
    EXPECT_EQ(less, 1);
    EXPECT_EQ(more, 1);
}

// A width of 10 is too small for the two labels. The contents win, and the row becomes as wide as
// they need.
TEST(GuiLayoutGroups, AGroupGivenASmallWidthGrowsToHoldItsContents) {
    World w;
    GuiDriver gui(w);
    GuiProbe::add(w, [] {
        GUILayout::BeginArea(Rect(0, 0, 600, 100));
        GUILayout::BeginHorizontal("box", {GUILayout::Width(10)});
        GUILayout::Label("  'Scout' : ");
        GUILayout::Space(5);
        GUILayout::Label(" gg");
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
    });
    gui.step();
    // at(0) throws if no box was recorded, so a missing row fails the test instead of reading past
    // the end.
    const DrawItem* row = gui.list().ofKind(DrawKind::Box).at(0);
    const DrawItem* text = gui.find(" gg");
    ASSERT_NE(text, nullptr);
    EXPECT_GT(row->rect.width, 10);
    EXPECT_GE(row->rect.xMax(), text->rect.xMax());
    // Without the width option the row would stretch over the area's 600 pixels. Having grown past
    // 10, it must still stop at its contents.
    EXPECT_LT(row->rect.width, 600);  // a fixed width does not stretch
}

// The area runs from y 370 to 680. With three lines, the flexible space above them takes the spare
// height and pushes them to the bottom. With forty there is no height to spare, and the view shows
// the top of its content until it is scrolled.
TEST(GuiLayoutScroll, LinesAfterFlexibleSpaceSitAtTheBottomAndScrollWhenTooMany) {
    World w;
    GuiDriver gui(w);
    int count = 3;
    Vector2 scroll{0, 0};
    const Rect area(5, 720 - 300 - 50, 1280, 310);
    GuiProbe::add(w, [&] {
        GUILayout::BeginArea(area);
        // As with GUI::BeginScrollView, the caller stores the position and hands it back in the
        // next pass.
        scroll = GUILayout::BeginScrollView(scroll);
        GUILayout::FlexibleSpace();
        for (int i = 0; i < count; ++i) {
            // The narrow row grows to fit its label, so the width of 10 doesn't cut the text.
            GUILayout::BeginHorizontal({GUILayout::Width(10)});
            GUILayout::Label("line " + std::to_string(i));
            GUILayout::EndHorizontal();
        }
        GUILayout::EndScrollView();
        GUILayout::EndArea();
    });
    gui.step();
    const DrawItem* first = gui.find("line 0");
    const DrawItem* last = gui.find("line 2");
    ASSERT_TRUE(first && last) << gui.dump();
    EXPECT_LT(first->rect.y, last->rect.y);
    // The last line ends at the bottom of the view (its margin aside).
    EXPECT_NEAR(last->rect.yMax(), area.yMax() - builtIn("label").margin.bottom, 0.01f);
    // The area starts at 370, so the first of the three lines must lie below 570. It would be near
    // the top if the flexible space took no height.
    EXPECT_GT(first->rect.y, area.y + 200);

    // Far more lines than fit: the first ones are outside the view until scrolled back.
    count = 40;
    gui.step(2);
    EXPECT_EQ(gui.find("line 39"), nullptr);  // the view starts at the top of its content
    EXPECT_NE(gui.find("line 0"), nullptr);
    gui.input().moveMouse(area.center());
    // Far more than the content's length, so the position stops at the end and the last line rests
    // on the bottom edge, as it did with three lines.
    gui.input().scroll(-1000);
    gui.step();
    EXPECT_NE(gui.find("line 39"), nullptr);
    EXPECT_EQ(gui.find("line 0"), nullptr);
    EXPECT_NEAR(gui.find("line 39")->rect.yMax(), area.yMax() - builtIn("label").margin.bottom, 0.01f);
}

// A GUI call with its own rectangle can be mixed with laid-out controls. Inside the scroll view
// that rectangle is measured from the start of the content, so the button moves with it and is
// clipped by the view.
TEST(GuiLayoutScroll, ControlsPlacedByHandInsideALaidOutScrollViewFollowItsContent) {
    World w;
    GuiDriver gui(w);
    Vector2 scroll{0, 0};
    int clicks = 0;
    GuiProbe::add(w, [&] {
        GUILayout::BeginArea(Rect(100, 100, 300, 200));
        scroll = GUILayout::BeginScrollView(scroll);
        // The label is 400 high in an area of 200, which gives the view something to scroll.
        GUILayout::Label("top", {GUILayout::Height(400)});
        if (GUI::Button(Rect(10, 20, 100, 30), "pinned")) ++clicks;
        GUILayout::EndScrollView();
        GUILayout::EndArea();
    });
    gui.step();
    const DrawItem* pinned = gui.find("pinned");
    ASSERT_NE(pinned, nullptr) << gui.dump();
    // The area's corner (100, 100) plus the button's own (10, 20). The clip is the whole area,
    // since the view fills it.
    EXPECT_EQ(pinned->rect, Rect(110, 120, 100, 30));
    EXPECT_EQ(pinned->clip, Rect(100, 100, 300, 200));
    gui.click("pinned");
    EXPECT_EQ(clicks, 1);
    gui.input().moveMouse({200, 200});
    gui.input().scroll(-1);
    gui.step(2);
    // One notch is 20 pixels, so the button moves up from 120 to 100, the top of the view.
    EXPECT_EQ(scroll.y, 20);
    EXPECT_EQ(gui.find("pinned")->rect.y, 100);
}

// The window's top padding keeps its title clear of the contents, so layout starts below it. The
// button comes after that padding, the space of 10 and its own top margin.
TEST(GuiLayoutWindows, AWindowLaysOutBelowItsTitle) {
    World w;
    GuiDriver gui(w);
    int resumed = 0;
    // This works out to x 270, y 123, 750 wide and 470 high. The window keeps exactly this
    // rectangle and does not shrink to its single button.
    const Rect r(640 - 370, 360 - 237, 750, 470);
    GuiProbe::add(w, [&] {
        GUILayout::Window(
            0, r,
            [&](int) {
                GUILayout::Space(10);
                if (GUILayout::Button("Resume")) ++resumed;
            },
            "Room: Arena");
    });
    gui.step();
    const DrawItem* window = gui.find("Room: Arena");
    const DrawItem* resume = gui.find("Resume");
    ASSERT_TRUE(window && resume);
    EXPECT_EQ(window->kind, DrawKind::Window);
    EXPECT_EQ(window->rect, r);
    const GUIStyle& ws = builtIn("window");
    EXPECT_FLOAT_EQ(resume->rect.y, r.y + ws.padding.top + 10 + builtIn("button").margin.top);
    EXPECT_EQ(resume->window, 0);
    gui.click("Resume");
    EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace sk
