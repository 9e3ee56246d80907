// Menu buttons: selection groups on a widget tree read from content (clicked through the GUI), the press,
// and the call behind every ButtonAction on the shipped scenes on the cluster.
#include <gtest/gtest.h>

#include <map>

#include "game/GameComponents.h"
#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/LoginInterface.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/MatchSpot.h"
#include "game/lobby/SceneNames.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/Feedback.h"
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/TeamPicker.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"
#include "platform/gui/Widget.h"
#include "platform/net/NetworkClient.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// Two groups: three tabs, and two modes whose second leaves its selected colour transparent.
constexpr const char* kTabsScene = R"({
  "scene": "Tabs",
  "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "MenuButtonHandler"}], "children": [
      {"name": "A", "components": [{"type": "Button", "rect": [10, 10, 120, 40], "color": [0.2, 0.2, 0.2, 1]},
        {"type": "MenuButton", "kind": "tabs", "SelectedColor": [1, 0.5, 0, 1], "action": "None"}],
       "children": [{"name": "L", "components": [{"type": "Text", "fill": true, "text": "Tab A"}]}]},
      {"name": "B", "components": [{"type": "Button", "rect": [140, 10, 120, 40], "color": [0.2, 0.2, 0.2, 1]},
        {"type": "MenuButton", "kind": "tabs", "SelectedColor": [1, 0.5, 0, 1], "action": 23}],
       "children": [{"name": "L", "components": [{"type": "Text", "fill": true, "text": "Tab B"}]}]},
      {"name": "C", "components": [{"type": "Button", "rect": [270, 10, 120, 40], "color": [0.2, 0.2, 0.2, 1]},
        {"type": "MenuButton", "kind": "tabs", "SelectedColor": [1, 0.5, 0, 1], "action": "GetTop"}],
       "children": [{"name": "L", "components": [{"type": "Text", "fill": true, "text": "Tab C"}]}]},
      {"name": "X", "components": [{"type": "Button", "rect": [10, 80, 120, 40], "color": [0.1, 0.3, 0.1, 1]},
        {"type": "MenuButton", "kind": "modes", "SelectedColor": [0, 0, 1, 1], "action": "JoinRoom"}],
       "children": [{"name": "L", "components": [{"type": "Text", "fill": true, "text": "Mode X"}]}]},
      {"name": "Y", "components": [{"type": "Button", "rect": [140, 80, 120, 40], "color": [0.1, 0.3, 0.1, 1]},
        {"type": "MenuButton", "kind": "modes", "SelectedColor": [0.3, 0.3, 0.3, 0], "action": "None"}],
       "children": [{"name": "L", "components": [{"type": "Text", "fill": true, "text": "Mode Y"}]}]}
    ]}
  ]
})";

std::shared_ptr<Content> tabsContent() {
    // Parsed on first use and then shared by each TabsWorld, so the scene text is read once for
    // the whole test program.
    static std::shared_ptr<Content> content = [] {
        auto c = std::make_shared<Content>();
        // Has to come before loadText, since the scene refers to the components by type name.
        registerGameComponents(c->registry());
        Status loaded = c->loadText(kTabsScene, "Tabs.json");
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return c;
    }();
    return content;
}

struct TabsWorld {
    // Order matters: the scope and the driver below are built from this world and are destroyed
    // before it.
    World world{World::Options{.name = "tabs", .content = tabsContent()}};
    World::Scope scope{world};
    GuiDriver gui{world};
    TabsWorld() {
        world.log().setEchoLevel(LogLevel::Off);
        world.scenes().loadScene("Tabs");
        // Frames for the canvas, the handler and the buttons to come up before a test clicks or
        // reads their colours.
        gui.step(2);
    }
    // Looks below the Canvas and returns null for an unknown name; callers use the result
    // unchecked, so they must ask before destroying that button.
    MenuButton* button(const std::string& name) {
        Transform* t = world.find("Canvas")->transform()->Find(name);
        return t ? t->gameObject()->GetComponent<MenuButton>() : nullptr;
    }
    // Dereferences the world's handler without a check, so the Tabs scene must have loaded.
    MenuButtonHandler& handler() { return *MenuButtonHandler::instance.in(world); }
    // An empty string stands for a group without a selection, matching the "" entries of the case
    // table.
    std::string selected(const std::string& kind) {
        MenuButton* b = handler().selected(kind);
        return b ? b->gameObject()->name : "";
    }
};

bool near(const Color& a, const Color& b) {
    // Each channel, alpha included, must differ by less than 0.02. Easing approaches its target
    // gradually, so an exact comparison would be too strict: 0.985 passes for 1, but 0.97 doesn't.
    return glm::all(glm::lessThan(glm::abs(a - b), Color(0.02f)));
}

TEST(MenuButtonGroups, ClickOrdersLeaveOneSelectedButtonPerGroupInItsColour) {
    struct Case {
        std::vector<std::string> clicks;  // labels, "Tab A" ...
        std::string tabs, modes;          // selected afterwards ("" none)
        size_t firstSelections;           // log lines of a group's first selection
    };
    // The last row traced: B opens the tabs group and X the modes group, which makes two first
    // selections; C, Y and the second B each replace a selection in a group that already has one.
    // That leaves B and Y selected and the count at 2.
    const Case cases[] = {
        {{}, "", "", 0},
        {{"Tab A"}, "A", "", 1},
        {{"Tab A", "Tab B"}, "B", "", 1},
        {{"Tab A", "Tab A"}, "A", "", 1},
        {{"Tab A", "Mode X"}, "A", "X", 2},
        {{"Tab B", "Mode X", "Tab C", "Mode Y", "Tab B"}, "B", "Y", 2},
    };
    for (const Case& c : cases) {
        // A new world for each row, so selections and log counts start from nothing.
        TabsWorld t;
        std::string order;
        for (const std::string& label : c.clicks) {
            order += label + ", ";
            ASSERT_TRUE(t.gui.click(label));
        }
        t.gui.step(50);  // the colours have eased in
        SCOPED_TRACE("clicks: " + order);
        EXPECT_EQ(t.selected("tabs"), c.tabs);
        EXPECT_EQ(t.selected("modes"), c.modes);
        EXPECT_EQ(t.world.log().count(MenuButtonHandler::kFirstOfKind), c.firstSelections);
        for (const char* name : {"A", "B", "C", "X", "Y"}) {
            MenuButton* b = t.button(name);
            // The names are compared as text because c.tabs and c.modes are std::string; an empty
            // one matches no button, so all five are then expected in their normal colour.
            const bool isSelected = name == c.tabs || name == c.modes;
            const Color& want = isSelected ? b->SelectedColor : b->NormalColor;
            EXPECT_TRUE(near(b->image()->color, want)) << name << (isSelected ? " selected" : " normal");
        }
    }
}

TEST(MenuButtonGroups, ATransparentSelectedColourShowsWhiteAndTheNormalColourIsTheImagesOwn) {
    TabsWorld t;
    // The scene gives Y the grey 0.3, 0.3, 0.3 with alpha 0, and the component replaces it with
    // white. A's colour has alpha 1 and comes through unchanged.
    EXPECT_EQ(t.button("Y")->SelectedColor, Colors::white);
    EXPECT_EQ(t.button("A")->SelectedColor, Color(1, 0.5f, 0, 1));
    // MenuButton has no normal colour in the scene text; this value is the one on X's Button
    // component.
    EXPECT_TRUE(near(t.button("X")->NormalColor, Color(0.1f, 0.3f, 0.1f, 1)));
}

TEST(MenuButtonGroups, ADestroyedSelectedButtonLeavesNoStaleEntry) {
    TabsWorld t;
    ASSERT_TRUE(t.gui.click("Tab A"));
    ASSERT_TRUE(t.gui.click("Mode X"));
    t.world.destroy(t.button("A")->gameObject());
    t.world.destroy(t.button("X")->gameObject());
    // Lets a frame pass after the destruction, so the next click meets a group whose selected
    // button is really gone.
    t.gui.step();
    // Just the tabs group is clicked, yet the handler's list must afterwards be free of the
    // destroyed modes button as well.
    ASSERT_TRUE(t.gui.click("Tab B"));
    // The log count that follows is made up of Tab A, Mode X, and then Tab B once A no longer
    // exists.
    EXPECT_EQ(t.selected("tabs"), "B");
    // The group lost its selected button with it: B is its first selection again.
    EXPECT_EQ(t.world.log().count(MenuButtonHandler::kFirstOfKind), 3u);
    // The gone button of the other group is dropped too.
    ASSERT_EQ(t.handler().ActiveButtons.size(), 1u);
    EXPECT_EQ(t.handler().ActiveButtons[0].kind, "tabs");
}

TEST(MenuButtonPress, QuickClicksShrinkOnlyOnceFromTheRestScaleAndEaseBack) {
    TabsWorld t;
    MenuButton* a = t.button("A");
    Transform* tr = a->gameObject()->transform();
    float smallest = 1;
    for (int i = 0; i < 4; ++i) {
        // Called directly, so four presses fall on consecutive frames, before the easing of the
        // first has finished.
        a->click();
        // Read before the step, while the press is at its deepest. If a press shrank the current
        // scale instead of starting from the rest scale, repeated clicks would push this minimum
        // below 1 - kPressShrink.
        smallest = std::min(smallest, tr->localScale.x);
        t.gui.step();
    }
    EXPECT_NEAR(smallest, 1 - MenuButton::kPressShrink, 1e-4);
    // Long enough for the easing to bring the scale back to within 0.01 of its rest value.
    t.gui.step(60);
    EXPECT_NEAR(tr->localScale.x, 1, 0.01);
}

// ---- every action on the shipped scenes ----

ClusterOptions shipped(int clients) {
    ClusterOptions o;
    o.clients = clients;
    o.link = {30, 10, 2};
    o.content = [](Content& c) { test::loadShippedContent(c); };
    return o;
}

TEST(MenuButtonActions, EveryActionReachesItsScreenOrCall) {
    Cluster cluster(shipped(2));
    World& w = cluster.world(0);
    // Steps the whole cluster until the condition holds or the given seconds have run out, and
    // tells which; clients and relay keep exchanging messages meanwhile.
    auto until = [&](const std::function<bool()>& p, double s = 5) { return cluster.stepUntil(p, s); };
    NetworkClient& net = w.system<NetworkClient>();
    // This lookup and the two below are repeated on each call because scene changes replace these
    // objects; a pointer kept from an earlier scene could dangle, and null simply means that the
    // screen isn't there yet.
    auto menu = [&] { return ConnectMenu::instance.in(w).get(); };
    auto lobby = [&] { return LobbyInterface::instance.in(w).get(); };
    auto match = [&] { return RoomMultiplayerMenu::instance.in(w).get(); };
    // Both halves are needed: the scene can be active before the network has entered the lobby,
    // and the other way round.
    auto inLobby = [&] { return w.scenes().activeSceneName() == SceneNames::Main && net.insideLobby(); };
    auto loadsOfMain = [&] { return w.log().count("scene \"Main\" loaded"); };
    auto team = [&] {
        // Stays empty while the player has no team property, so it can't match a team's name by
        // accident.
        std::string t;
        net.localPlayer().get(MatchKeys::TeamName, t);
        return t;
    };
    auto screenShown = [&](int s) {
        // The recorded number alone isn't enough: the screen's object must exist and be active as
        // well.
        return lobby() && lobby()->curScreen == s && lobby()->screen(s) && lobby()->screen(s)->activeSelf();
    };

    w.scenes().loadScene(SceneNames::Login);
    ASSERT_TRUE(until([&] { return menu() && menu()->started(); }));
    // Clicks come from a button of their own, with a team picker for the team buttons.
    auto press = [&](ButtonAction a, int teamId = 0) {
        // Two worlds live in this cluster, so the one under test is made current while the probe
        // is created and clicked.
        World::Scope scope(w);
        GameObject* o = w.createObject(str("Probe", buttonActionName(a)));
        // Added before the click because the team actions take their team from it; other actions
        // leave it at 0.
        o->AddComponent<TeamPicker>()->TeamID = teamId;
        MenuButton* b = o->AddComponent<MenuButton>();
        // Assigned after AddComponent and before click, with no frame run between, so the click
        // already uses this action.
        b->action = a;
        b->click();
        // Each press gets rid of its probe, so later presses don't meet leftover buttons.
        w.destroy(o);
    };

    // The login screen takes its screen switches over while it is loaded.
    LoginInterface* login = LoginInterface::instance.in(w).get();
    ASSERT_NE(login, nullptr);
    press(ButtonAction::ShowRegister);
    EXPECT_TRUE(login->Register->activeSelf() && !login->Main->activeSelf());
    press(ButtonAction::GoLoginMain);
    EXPECT_TRUE(login->Main->activeSelf() && !login->Register->activeSelf());
    // A route runs instead of anything else; without one the action has nothing to reach.
    std::map<ButtonAction, int> routed;
    for (ButtonAction a : {ButtonAction::GoLoginMain, ButtonAction::ShowRegister, ButtonAction::Login,
                           ButtonAction::Register}) {
        // Takes over whatever route the login screen had set for the action, which is why its own
        // screen switches are checked beforehand. The action is captured by value, since the loop
        // variable changes.
        MenuButton::setRoute(w, a, [&routed, a](MenuButton& b) {
            EXPECT_EQ(b.action, a);
            ++routed[a];
        });
        press(a);
        EXPECT_EQ(routed[a], 1) << buttonActionName(a);
        // Cleared within the same pass, so the handler, which refers to the local map, doesn't
        // outlive it and the press below finds no route at all.
        MenuButton::clearRoute(w, a);
        press(a);
        // With no route left the press must say in the log what it lacks instead of failing
        // silently; the text starts with the action's own name, so an entry for another action
        // doesn't count.
        EXPECT_GE(w.log().count(str(buttonActionName(a), " needs the login screen")), 1u);
    }
    {
        World::Scope scope(w);
        // Emptied first, so the two checks after the press can't be satisfied by an account that
        // was already there.
        Authentication::MyAccount.in(w) = Account{};
    }
    press(ButtonAction::PlayAsGuest);
    EXPECT_TRUE(Authentication::MyAccount.in(w).IsGuest);
    EXPECT_FALSE(Authentication::MyAccount.in(w).username.empty());

    struct Case {
        ButtonAction action;
        std::function<bool()> reached;
        // Left at 0 by the rows that name no team; JoinTeam alone passes 1.
        int teamId = 0;
    };
    // Region buttons: the popup at once, the region's name, then the lobby.
    const Case regions[] = {
        {ButtonAction::JoinRegionUS, [&] { return menu()->regionConnected == "USA" && inLobby(); }},
        {ButtonAction::JoinRegionAS, [&] { return menu()->regionConnected == "Asia" && inLobby(); }},
        {ButtonAction::JoinRegionEU, [&] { return menu()->regionConnected == "Europe" && inLobby(); }},
    };
    // The rows run on one connection history: the second and third start from the previous
    // region's lobby, and the region's name in each condition keeps that old lobby from counting.
    // Ending on Europe matters, as the ShowFind row later expects it in the lobby text.
    for (const Case& c : regions) {
        press(c.action);
        // Checked before the cluster is stepped, so the popup must come from the click itself and
        // not from a later network event.
        EXPECT_TRUE(Feedback::instance.in(w)->message() == ConnectMenu::kConnecting);
        EXPECT_TRUE(until(c.reached, 10)) << buttonActionName(c.action);
    }
    ASSERT_TRUE(cluster.connect(1));
    // A room by the other client gives the match list its one entry, which the wait before each
    // lobby action and the refresh row both depend on.
    ASSERT_TRUE(cluster.createRoom(1, "Other: TDM"));

    const Case lobbyCases[] = {
        {ButtonAction::ShowLoadout, [&] { return screenShown(LobbyInterface::kLoadout); }},
        {ButtonAction::ShowCreate,
         [&] { return screenShown(LobbyInterface::kCreate) && lobby()->MapName->text == "Map: Warehouse"; }},
        {ButtonAction::ShowPlayers, [&] { return screenShown(LobbyInterface::kPlayers); }},
        {ButtonAction::OpenMenuSettings, [&] { return screenShown(LobbyInterface::kSettings); }},
        {ButtonAction::HowToPlay, [&] { return screenShown(LobbyInterface::kHowToPlay); }},
        {ButtonAction::Credits, [&] { return screenShown(LobbyInterface::kCredits); }},
        {ButtonAction::ShowFind,
         [&] {
             // This row must stay ahead of the four that do nothing, because they expect the match
             // list to be the screen still showing.
             return screenShown(LobbyInterface::kFind) && lobby()->LobbyInfo->text == "> Lobby -> Europe";
         }},
        // Nothing to do: the lobby stays as it was (the match list).
        {ButtonAction::GetTop, [&] { return screenShown(LobbyInterface::kFind) && inLobby(); }},
        {ButtonAction::GetWorst, [&] { return screenShown(LobbyInterface::kFind) && inLobby(); }},
        {ButtonAction::JoinRoom, [&] { return screenShown(LobbyInterface::kFind) && inLobby(); }},
        {ButtonAction::None, [&] { return screenShown(LobbyInterface::kFind) && inLobby(); }},
        {ButtonAction::RefreshServerList,
         [&] {
             // Searches the rows as they stand at each step, so it doesn't matter when the refresh
             // fills them.
             for (GameObject* row : lobby()->matchRows())
                 if (row->GetComponent<MatchSpot>()->room.name == "Other: TDM") return true;
             return false;
         }},
    };
    for (const Case& c : lobbyCases) {
        // The list copy follows the relay's once the room count changes; the refresh shows it.
        ASSERT_TRUE(until([&] { return menu()->allRooms.size() == 1; }));
        press(c.action);
        EXPECT_TRUE(until(c.reached, 2)) << buttonActionName(c.action);
    }

    // Changing region: its screen, then the relay is left and the region dialog comes up.
    press(ButtonAction::OpenChangeRegion);
    // Read at once, while the disconnection that follows still needs time on the network.
    EXPECT_EQ(lobby()->curScreen, LobbyInterface::kChangeRegion);
    EXPECT_TRUE(until([&] { return net.state() == ClientState::Disconnected; }));
    Transform* dialogAt = w.find("LobbyCanvas")->transform()->Find("RegionDialog");
    ASSERT_NE(dialogAt, nullptr);
    GameObject* dialog = dialogAt->gameObject();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(until([&] { return dialog->activeSelf(); }, 1));
    // Rejoins a region, because the room creation below starts from a connected lobby.
    press(ButtonAction::JoinRegionEU);
    ASSERT_TRUE(until(inLobby, 10));

    press(ButtonAction::CreateRoom);
    // Being in the room isn't enough: the match menu must exist and the message queue must be
    // running before match actions are pressed.
    ASSERT_TRUE(until([&] { return match() && net.inRoom() && net.isMessageQueueRunning; }, 10));

    // The rows build on each other. Settings sets curScreen to 2 and resume to -1; JoinTeam with 1
    // picks team_2 and needs a spawned player; the two changes then swap to team_1 and back to
    // team_2, so reordering them would break the expectations.
    const Case matchCases[] = {
        {ButtonAction::IngameSettings, [&] { return match()->curScreen == 2; }},
        {ButtonAction::IngameResume, [&] { return match()->curScreen == -1; }},
        {ButtonAction::JoinTeam, [&] { return team() == match()->team_2.teamName && match()->Player; }, 1},
        {ButtonAction::IngameChangeTeam, [&] { return team() == match()->team_1.teamName; }},
        {ButtonAction::IngameChangeTeam, [&] { return team() == match()->team_2.teamName; }},
    };
    for (const Case& c : matchCases) {
        press(c.action, c.teamId);
        EXPECT_TRUE(until(c.reached, 5)) << buttonActionName(c.action);
    }

    // Leaving: out of the room after a second, and the lobby is loaded once.
    const size_t loadsBefore = loadsOfMain();
    press(ButtonAction::IngameDisconnect);
    // A few frames, well short of the delay, to show that the player is not taken out of the room
    // at once.
    cluster.step(10);
    EXPECT_TRUE(net.inRoom()) << "the leave waits a second";
    ASSERT_TRUE(until([&] { return !net.inRoom() && w.scenes().activeSceneName() == SceneNames::Main; }, 8))
        << "in room: " << net.inRoom() << ", scene " << w.scenes().activeSceneName();
    // The condition is never true, so this runs the full three seconds and gives an unwanted
    // second load time to happen.
    cluster.stepUntil([] { return false; }, 3);
    // Compared with the count taken before leaving, since Main had already been loaded earlier in
    // the test.
    EXPECT_EQ(loadsOfMain(), loadsBefore + 1);
}

}  // namespace
}  // namespace sk::test
