// The match manager's optional overlay and in-room window on the real first map: where its fixed parts
// sit at two screen sizes, which team buttons it offers, and the sensitivity scale.
#include <gtest/gtest.h>

#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/MatchCluster.h"

namespace sk {
namespace {

using test::MatchCluster;

// Finds the first drawn item whose kind and whole text both match, or null. The result points into
// the display list, so look it up again after stepping the cluster instead of keeping it.
const DrawItem* item(World& w, DrawKind kind, const std::string& text) {
    for (const DrawItem& d : w.system<Gui>().displayList().items())
        if (d.kind == kind && d.text == text) return &d;
    return nullptr;
}

TEST(RoomOverlay, FixedRectanglesAndTextsAtTwoScreenSizes) {
    struct Case {
        int w, h;
    };
    // The odd size checks integer halving: 1281 / 2 and 721 / 2 give 640 and 360, the same centre
    // as 1280x720. The window therefore stays at (270, 123), while the labels tied to the right
    // and bottom edges move by one, e.g. x from 1120 to 1121.
    for (const Case c : {Case{1280, 720}, Case{1281, 721}}) {
        MatchCluster m(1);
        m.world(0).system<Display>().setResolution(c.w, c.h, false);
        ASSERT_TRUE(m.startMatch("TDM", 5));
        RoomMultiplayerMenu& rmm = m.menu(0);
        rmm.guiEnabled = true;
        m.seconds(0.5);
        // This client has joined no team and pressed no key, yet the in-room window is expected to
        // be open.
        ASSERT_TRUE(rmm.isPaused);
        World& w = m.world(0);
        const float W = static_cast<float>(c.w), H = static_cast<float>(c.h);
        const float cx = static_cast<float>(c.w / 2), cy = static_cast<float>(c.h / 2);
        struct Expected {
            DrawKind kind;
            std::string text;
            Rect rect;
        };
        // The clock and window texts are taken from the menu after the last step, because item()
        // searches by exact text and the clock's text changes as time runs.
        const Expected expected[] = {
            {DrawKind::Label, " [Tab - MENU]", Rect(W - 160, H - 80, 190, 20)},
            {DrawKind::Label, " [P -FullScreen on/off]", Rect(W - 160, H - 100, 190, 20)},
            {DrawKind::Box, rmm.teamClockText, Rect(cx - 50, 45, 100, 30)},
            {DrawKind::Window, "Room: " + rmm.servnamefix, Rect(cx - 370, cy - 237, 750, 470)},
        };
        for (const Expected& e : expected) {
            const DrawItem* d = item(w, e.kind, e.text);
            ASSERT_NE(d, nullptr) << e.text << " at " << c.w << "x" << c.h;
            EXPECT_EQ(d->rect, e.rect) << e.text << " at " << c.w << "x" << c.h;
        }
        EXPECT_EQ(item(w, DrawKind::Label, " [Tab - MENU]")->textColor, Color(0, 0, 0, 1));
        EXPECT_NE(item(w, DrawKind::Label, "Soldier: "), nullptr);
        EXPECT_NE(item(w, DrawKind::Label, "Zombie:"), nullptr);
        EXPECT_EQ(rmm.servnamefix, "Test match: TDM") << "a short room name is shown whole";
    }
}

TEST(RoomOverlay, TeamButtonsFollowTheTeamSizesWhicheverTabIsOpen) {
    MatchCluster m(3);
    ASSERT_TRUE(m.startMatch("TDM", 5));
    m.seconds(0.5);
    // Client 0 joins no team, so the sizes start at 1 against 1 and its own window offers both
    // buttons.
    m.menu(1).JoinTeam(0);
    m.menu(2).JoinTeam(1);
    m.seconds(0.5);
    RoomMultiplayerMenu& rmm = m.menu(0);
    rmm.guiEnabled = true;
    rmm.isPaused = true;
    rmm.playerList = false;  // the controls tab: the sizes must stay current all the same
    m.seconds(0.5);
    World& w = m.world(0);
    // The caption carries the team size, so finding "Soldier 1" checks the count as well as the
    // button.
    ASSERT_NE(item(w, DrawKind::Button, "Soldier 1"), nullptr);
    ASSERT_NE(item(w, DrawKind::Button, "Zombie 1"), nullptr);
    EXPECT_TRUE(item(w, DrawKind::Button, "Soldier 1")->enabled);

    m.menu(2).SwapTeams("Soldier");  // 2 against 0 now
    m.seconds(1);
    // At 2 against 0 the larger team's button is still drawn but disabled, and the empty team
    // stays open for joining.
    ASSERT_NE(item(w, DrawKind::Button, "Soldier 2"), nullptr) << "counted while the controls tab is open";
    EXPECT_FALSE(item(w, DrawKind::Button, "Soldier 2")->enabled);
    ASSERT_NE(item(w, DrawKind::Button, "Zombie 0"), nullptr);
    EXPECT_TRUE(item(w, DrawKind::Button, "Zombie 0")->enabled);
    // This label belongs to the controls tab and shows that the tab really was open during the
    // checks above.
    EXPECT_NE(item(w, DrawKind::Label, "R - reload"), nullptr);
}

TEST(RoomOverlay, SensitivityScaleAndExactSteps) {
    struct Case {
        float sens;
        const char* percent;
    };
    // The expected texts fit two points per 0.1, except that 1.2 to 1.3 and 1.3 to 1.4 add one
    // each: 24, 25, 26. From there 14 steps lead to 2.8, giving 26 + 28 = 54. Small values are
    // padded to two digits, and values off the scale, such as 0 and 7, give an empty text.
    for (const Case c :
         {Case{2.8f, "54"}, Case{2.9f, "56"}, Case{0.1f, "02"}, Case{1.2f, "24"}, Case{1.3f, "25"},
          Case{1.4f, "26"}, Case{5.0f, "98"}, Case{5.1f, "100"}, Case{0.f, ""}, Case{7.f, ""}})
        EXPECT_EQ(RoomMultiplayerMenu::sensitivityPercent(c.sens), c.percent) << c.sens;

    EXPECT_FLOAT_EQ(RoomMultiplayerMenu::stepSensitivity(2.8f, +1), 2.9f);
    EXPECT_FLOAT_EQ(RoomMultiplayerMenu::stepSensitivity(0.1f, -1), 0.1f) << "nothing below 0.1";
    float s = 0.1f;
    // 49 steps lead from 0.1 to 5.0; the remaining ones push against the limit. The tight float
    // comparison afterwards also means that rounding errors must not pile up over the steps.
    for (int i = 0; i < 200; ++i)
        s = RoomMultiplayerMenu::stepSensitivity(s, +1);
    EXPECT_FLOAT_EQ(s, 5.0f) << "the last step up is from below 5 to exactly 5.0";
    // The steps stop at 5.0, so they never reach the "100" that belongs to 5.1.
    EXPECT_EQ(RoomMultiplayerMenu::sensitivityPercent(s), "98");
    for (int i = 0; i < 200; ++i)
        s = RoomMultiplayerMenu::stepSensitivity(s, -1);
    EXPECT_FLOAT_EQ(s, 0.1f);
    // An exact comparison, unlike those above: at the limit the value must come back unchanged.
    EXPECT_EQ(RoomMultiplayerMenu::stepSensitivity(5.0f, +1), 5.0f);

    struct Title {
        const char* room;
        const char* shown;
    };
    // The title ends where the first weapon tag begins, and whatever follows the tags is dropped
    // too. A name that starts with a tag leaves an empty title.
    for (const Title t : {Title{"Ann's room[WEP01][WEP10]0123456789abcdef", "Ann's room"},
                          Title{"short", "short"}, Title{"[WEP03]", ""}})
        EXPECT_EQ(RoomMultiplayerMenu::roomTitle(t.room), t.shown) << t.room;
}

TEST(RoomOverlay, TheSensitivityButtonsStoreTheValue) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 5));
    RoomMultiplayerMenu& rmm = m.menu(0);
    rmm.guiEnabled = true;
    m.seconds(0.5);
    // The sensitivity is held per world, so it is set for this client's world; the short step
    // after it lets the label be redrawn with 54%.
    RoomMultiplayerMenu::sens.in(m.world(0)) = 2.8f;
    m.seconds(0.1);
    World& w = m.world(0);
    ASSERT_NE(item(w, DrawKind::Label, "Mouse Sensitivity:54%"), nullptr);
    const DrawItem* more = item(w, DrawKind::Button, ">");
    ASSERT_NE(more, nullptr);
    ScriptedInput& in = w.system<Input>().scripted();
    // The click goes to the middle of the rectangle the button was drawn at, so drawing and hit
    // testing have to agree.
    in.click(Vector2(more->rect.x + more->rect.width / 2, more->rect.y + more->rect.height / 2));
    m.seconds(0.1);
    // One click must show up in three places: the live value, the stored preference and the label,
    // which moves from 54% to 56%.
    EXPECT_FLOAT_EQ(RoomMultiplayerMenu::sens.in(w), 2.9f);
    EXPECT_FLOAT_EQ(w.system<PlayerPrefs>().getFloat("sens"), 2.9f);
    EXPECT_NE(item(w, DrawKind::Label, "Mouse Sensitivity:56%"), nullptr);
}

}  // namespace
}  // namespace sk
