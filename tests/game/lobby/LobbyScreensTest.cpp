// The lobby screens of the shipped "Main" scene on the cluster (delay, jitter, loss): the match list
// of every client, joining through the list's entries with the relay checking passwords, the local
// refusals (empty loadout, newer version), the creation form's steppers and map choice, and the player
// panel.
#include <gtest/gtest.h>

#include "LobbyPath.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/IntegerSettingController.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/MapSlotButton.h"
#include "game/lobby/MatchSpot.h"
#include "game/match/MatchKeys.h"
#include "game/startup/VersionChecker.h"
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "platform/core/GameObject.h"
#include "platform/gui/Button.h"
#include "platform/gui/GUIStyle.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Text.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/ShippedCluster.h"
#include "support/game/ShippedContent.h"
#include "support/gui/GuiDriver.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

// Drives several game clients in one process through the shipped lobby and checks both what each
// client shows and what the relay logged. Each test wraps the cluster's worlds in LobbyPath
// objects whose waiting goes through the cluster's own stepUntil, so a condition that depends on
// the relay is polled, not read at once. The lobby, its match rows and their child widgets exist
// only after reachLobby, and are looked up again through the small helpers here. Clicks go to the
// rectangles of the last drawn frame, so a change of layout needs a step before the next click.
LobbyInterface* lobbyOf(World& w) {
    return LobbyInterface::instance.in(w).get();
}

// The match-list entry of a room, or null.
MatchSpot* entryOf(World& w, const std::string& roomName) {
    // Null covers both a lobby that is not loaded yet and a room that is not listed yet, so
    // callers can poll this inside stepUntil. The name must be the full room name, mode included,
    // such as "Open: TDM".
    LobbyInterface* lobby = lobbyOf(w);
    if (!lobby) return nullptr;
    for (GameObject* row : lobby->matchRows())
        if (auto* spot = row->GetComponent<MatchSpot>(); spot && spot->room.name == roomName) return spot;
    return nullptr;
}

// Clicks the entry's child object by name where the last frame drew it.
bool clickChild(GuiDriver& gui, MatchSpot& spot, const std::string& child) {
    // The child may be a path through the hierarchy, as in "Password/Input".
    Transform* t = spot.gameObject()->transform()->Find(child);
    if (!t) return false;
    auto* w = t->gameObject()->GetComponent<Widget>();
    // A widget without width has no place on the screen to hit, so this reports failure instead of
    // clicking some other point.
    if (!w || w->screenRect().width <= 0) return false;
    // True means only that the click was sent; what it caused is for the caller to check.
    gui.clickAt(w->screenRect().center());
    return true;
}

int joinsOf(Cluster& c, const std::string& room) {
    // The creator's own entry is logged as a join too, so a room nobody else has entered counts 1.
    return static_cast<int>(c.relayLog().count("joined \"" + room + "\""));
}

TEST(LobbyMatchList, ListedRoomsJoinThroughTheirEntriesAndOnlyTheRelayKnowsThePassword) {
    Cluster cluster(shippedCluster(5));
    // The returned path refers to a world inside the cluster and steps through a reference to it,
    // so no path may outlive the cluster.
    auto client = [&](int i) {
        return LobbyPath{cluster.world(i), [&](const std::function<bool()>& pred, double s) {
                             return cluster.stepUntil(pred, s);
                         }};
    };
    LobbyPath open = client(0), locked = client(1), newer = client(2), joiner = client(3), viewer = client(4);
    for (LobbyPath* p : {&open, &locked, &newer, &joiner, &viewer})
        ASSERT_TRUE(p->reachLobby());
    // The checker is reached through the lobby scene, so this has to follow reachLobby; it has to
    // come before create, because a room carries the version its creator had at that moment. The
    // other clients keep the shipped version.
    VersionChecker::instance.in(newer.world)->currentVersion = 2;
    ASSERT_TRUE(open.create("Open"));
    ASSERT_TRUE(locked.create("Locked", "hunter2"));
    ASSERT_TRUE(newer.create("Newer"));
    for (LobbyPath* p : {&open, &locked, &newer})
        ASSERT_TRUE(p->reachMap());

    GuiDriver gui(joiner.world);
    GuiDriver look(viewer.world);
    // The list follows the relay's: the refresh button rebuilds it from the copy.
    for (auto* g : {&gui, &look})
        ASSERT_TRUE(cluster.stepUntil(
            [&] {
                // Feeding and searching happen in the same pass, because each feed rebuilds the
                // rows and an entry found earlier may no longer be the one on screen. All three
                // rooms must be present at once for the wait to end.
                World::Scope s(g->world());
                if (LobbyInterface* l = lobbyOf(g->world())) l->FeedMatchList();
                return entryOf(g->world(), "Open: TDM") && entryOf(g->world(), "Locked: TDM") &&
                       entryOf(g->world(), "Newer: TDM");
            },
            5));
    // The wait can end right after the rows were built, so one more step lets them be laid out and
    // drawn before the texts are searched.
    cluster.step();

    // The third client lists all three, with map and players, and nowhere the password's text.
    for (const char* name : {"Open: TDM", "Locked: TDM", "Newer: TDM"})
        EXPECT_NE(look.find(name), nullptr) << name << "\n" << look.dump();
    EXPECT_NE(look.find("Warehouse"), nullptr);
    // The creator alone in a room with the default limit of eight.
    EXPECT_NE(look.find("1/8"), nullptr);
    EXPECT_TRUE(look.list().findContaining("hunter2").empty()) << look.dump();
    for (const RoomInfo& r : viewer.menu()->allRooms) {
        for (const auto& [key, value] : r.customProperties) {
            // Property values are variants, and only those holding a string could carry the
            // password as text.
            if (const auto* s = std::get_if<std::string>(&value)) {
                EXPECT_EQ(s->find("hunter2"), std::string::npos) << key;
            }
        }
        EXPECT_EQ(r.hasPassword, r.name == "Locked: TDM") << r.name;
    }

    // An empty loadout: the popup, and the relay hears of nothing.
    auto weapons = joiner.menu()->Loadout;
    // The saved copy is put back after this check, since the same client goes on to join the
    // password room and would otherwise be stopped here again.
    joiner.menu()->Loadout.clear();
    ASSERT_TRUE(clickChild(gui, *entryOf(joiner.world, "Open: TDM"), "Join"));
    EXPECT_TRUE(joiner.popupShows(ConnectMenu::kEmptyLoadoutJoin));
    // The predicate is never true, so this runs the full second. A join request sent by mistake
    // would have time to reach the relay before its absence is checked.
    cluster.stepUntil([] { return false; }, 1);
    EXPECT_EQ(joinsOf(cluster, "Open: TDM"), 1) << "only its creator";
    EXPECT_FALSE(joiner.net().inRoom());
    joiner.menu()->Loadout = weapons;

    // The password room: the first press opens the password row, a wrong password is the relay's refusal.
    MatchSpot* lockedEntry = entryOf(joiner.world, "Locked: TDM");
    ASSERT_NE(lockedEntry, nullptr);
    ASSERT_TRUE(clickChild(gui, *lockedEntry, "Join"));
    ASSERT_TRUE(lockedEntry->PassObject->activeSelf());
    // Opening the password row is a purely local step: no request is pending until the second
    // press.
    EXPECT_FALSE(lockedEntry->joining());
    // The password row was activated only now; without a frame its input has no rectangle for
    // clickChild to hit.
    gui.step();
    ASSERT_TRUE(clickChild(gui, *lockedEntry, "Password/Input"));
    gui.type("letmein");
    ASSERT_TRUE(clickChild(gui, *lockedEntry, "Join"));
    EXPECT_TRUE(lockedEntry->joining());
    // The verdict comes from the relay over a delayed link, so the advice text is awaited, while
    // joining() above is already true in the same frame as the press.
    ASSERT_TRUE(cluster.stepUntil(
        [&] { return lockedEntry->PasswordAdvice->text == MatchSpot::kIncorrectPassword; }, 5));
    EXPECT_GE(cluster.relayLog().count("refused (wrong password)"), 1u);
    EXPECT_FALSE(joiner.net().inRoom());
    EXPECT_EQ(joinsOf(cluster, "Locked: TDM"), 1);
    EXPECT_NE(gui.find(MatchSpot::kIncorrectPassword), nullptr) << gui.dump();

    // The right one joins.
    lockedEntry->PasswordInput->setText("");
    // The refused text was emptied first, so that the field holds "hunter2" alone and not
    // "letmein" with the new text added.
    ASSERT_TRUE(clickChild(gui, *lockedEntry, "Password/Input"));
    gui.type("hunter2");
    ASSERT_TRUE(clickChild(gui, *lockedEntry, "Join"));
    ASSERT_TRUE(joiner.reachMap());
    // Two entries are the creator and this client; the refused attempt left no join line.
    EXPECT_EQ(joinsOf(cluster, "Locked: TDM"), 2);

    // A room of a newer content version: the version popup, the lobby goes, no join.
    MatchSpot* newerEntry = entryOf(viewer.world, "Newer: TDM");
    ASSERT_NE(newerEntry, nullptr);
    ASSERT_TRUE(clickChild(look, *newerEntry, "Join"));
    EXPECT_TRUE(VersionChecker::instance.in(viewer.world)->popup->activeSelf());
    // The refusal hides the whole lobby, which is why the root has to be activated again before
    // this client can press another entry.
    EXPECT_FALSE(lobbyOf(viewer.world)->LobbyRoot->activeSelf());
    cluster.stepUntil([] { return false; }, 1);
    EXPECT_FALSE(viewer.net().inRoom());
    EXPECT_EQ(joinsOf(cluster, "Newer: TDM"), 1);

    // The open room joins at the first press.
    lobbyOf(viewer.world)->LobbyRoot->SetActive(true);
    // Draws the lobby once after it was shown again, so the entry has a current rectangle to
    // click.
    look.step();
    ASSERT_TRUE(clickChild(look, *entryOf(viewer.world, "Open: TDM"), "Join"));
    ASSERT_TRUE(viewer.reachMap());
    EXPECT_EQ(joinsOf(cluster, "Open: TDM"), 2);
}

TEST(LobbyMatchList, NamesFromOtherPlayersAreShownOnOneLineCappedAndLiterally) {
    Cluster cluster(shippedCluster(2));
    auto client = [&](int i) {
        return LobbyPath{cluster.world(i), [&](const std::function<bool()>& pred, double s) {
                             return cluster.stepUntil(pred, s);
                         }};
    };
    LobbyPath maker = client(0), viewer = client(1);
    ASSERT_TRUE(maker.reachLobby());
    ASSERT_TRUE(viewer.reachLobby());
    // One name combines every case checked below: blanks at both ends, a markup tag, a control
    // character, a line break and more text than one row should show.
    ASSERT_TRUE(maker.create("  <color=red>Evil</color>\x07\nName that goes on and on and on and on  "));
    ASSERT_TRUE(maker.reachMap());
    GuiDriver look(viewer.world);
    MatchSpot* entry = nullptr;
    ASSERT_TRUE(cluster.stepUntil(
        [&] {
            World::Scope s(viewer.world);
            lobbyOf(viewer.world)->FeedMatchList();
            // The room's name is taken from the received list rather than spelled out, so the test
            // does not depend on how the name was cleaned on the way. The maker's room is the only
            // one, so the front entry is the right one. The pointer is assigned anew on each poll
            // because feeding replaces the rows.
            return (entry = entryOf(viewer.world, viewer.menu()->allRooms.empty()
                                                      ? std::string()
                                                      : viewer.menu()->allRooms.front().name)) != nullptr;
        },
        5));
    const Text& shown = *entry->MatchName;
    // With rich text off the tag is drawn as plain characters, so another player's name cannot
    // colour or restyle the row. The leading '<' below shows that the tag stayed and the blanks
    // before it went.
    EXPECT_FALSE(shown.richText);
    EXPECT_EQ(shown.text.find('\x07'), std::string::npos);
    EXPECT_EQ(shown.text.find('\n'), std::string::npos);
    EXPECT_EQ(shown.text.front(), '<') << "trimmed";
    // The cap is compared with utf8Count and not with size(), which would count bytes and so be
    // too strict for names beyond ASCII.
    EXPECT_LE(utf8Count(shown.text), LobbyInterface::kMaxShownName);
}

TEST(LobbyCreateForm, SteppersStopAtTheirEndsTheMapChoiceWrapsAndAnEmptyNameFieldGetsTheNetworkName) {
    Cluster cluster(shippedCluster(1));
    LobbyPath me{cluster.world(0),
                 [&](const std::function<bool()>& p, double s) { return cluster.stepUntil(p, s); }};
    ASSERT_TRUE(me.reachLobby());
    // The rest of the test calls the lobby's methods directly instead of clicking, so this world
    // has to stay the current one until the end.
    World::Scope scope(me.world);
    LobbyInterface* lobby = lobbyOf(me.world);
    ASSERT_NE(lobby, nullptr);
    lobby->SetScreen(LobbyInterface::kCreate);
    EXPECT_TRUE(lobby->Create->activeSelf());
    EXPECT_FALSE(lobby->Find->activeSelf());
    EXPECT_EQ(lobby->MatchName->text(), me.menu()->newRoomName);

    // The rows build on each other, because the controllers keep their value between them. Round
    // time starts at 30, stays there after one more press, falls to 1 after six back, stays at 1,
    // and two presses on reach 5. The player limit goes 8, then 12 after two presses, stays at 12,
    // and ends at 2.
    struct Step {
        SettingType type;
        int presses;  // > 0 next, < 0 previous
        std::string shown;
    };
    const Step steps[] = {
        {SettingType::RoundTime, 0, "30"},  {SettingType::RoundTime, 1, "30"},
        {SettingType::RoundTime, -6, "1"},  {SettingType::RoundTime, -1, "1"},
        {SettingType::RoundTime, 2, "5"},   {SettingType::MaxPlayers, 0, "8"},
        {SettingType::MaxPlayers, 2, "12"}, {SettingType::MaxPlayers, 1, "12"},
        {SettingType::MaxPlayers, -9, "2"},
    };
    for (const Step& s : steps) {
        IntegerSettingController* c =
            s.type == SettingType::RoundTime ? lobby->RoundTime.get() : lobby->MaxPlayers.get();
        ASSERT_NE(c, nullptr);
        // A row with 0 presses changes nothing and so checks the value the form starts with.
        for (int i = 0; i < std::abs(s.presses); ++i)
            s.presses > 0 ? c->Next() : c->Previous();
        EXPECT_EQ(c->text->text, s.shown) << static_cast<int>(s.type) << " after " << s.presses;
    }
    // The last row left the limit at 2, and here it shows up in the options a room would be
    // created with, not just in the label.
    EXPECT_EQ(me.menu()->roomOptions().maxPlayers, 2);

    // The map choice wraps both ways; no map and a bad index never crash.
    me.menu()->allMaps = {{"Warehouse", "a"}, {"Outskirts", "b"}, {"Third", "c"}};
    // With three maps, one step back from 0 gives 2 and one step on from 2 gives 0.
    me.menu()->selectedMap = 0;
    lobby->PreviousMap();
    EXPECT_EQ(me.menu()->selectedMap, 2);
    EXPECT_EQ(lobby->MapName->text, "Map: Third");
    lobby->NextMap();
    EXPECT_EQ(me.menu()->selectedMap, 0);
    EXPECT_EQ(lobby->MapName->text, "Map: Warehouse");
    // Index 7 is outside the three maps. The preview reports no map, and the next step lands on 0,
    // where simply wrapping 7 + 1 by 3 would have given 2: a bad index starts over at the first
    // map.
    me.menu()->selectedMap = 7;
    lobby->UpdateMapPreview();
    EXPECT_EQ(lobby->MapName->text, "Map: none");
    lobby->NextMap();
    EXPECT_EQ(me.menu()->selectedMap, 0);
    // Map buttons: a listed map is chosen, an id outside the list changes nothing.
    const struct {
        // The second number is the selection expected after the press. It carries over from row to
        // row, so ids 5 and -1 must leave the 1 chosen by the first row.
        int id;
        int selected;
    } buttons[] = {{1, 1}, {5, 1}, {-1, 1}, {2, 2}};
    for (const auto& b : buttons) {
        auto* slot = me.world.createObject("MapButton")->AddComponent<MapSlotButton>();
        slot->MapId = b.id;
        slot->OnPointerClick();
        EXPECT_EQ(me.menu()->selectedMap, b.selected) << "map button " << b.id;
    }
    EXPECT_EQ(lobby->MapName->text, "Map: Third");
    me.menu()->allMaps.clear();
    // An empty list leaves nothing to wrap around, so both directions have to cope with a count of
    // zero.
    lobby->NextMap();
    lobby->PreviousMap();
    EXPECT_EQ(lobby->MapName->text, "Map: none");

    // The name field: empty gets the network name back, a typed one is cleaned and becomes it.
    InputField& name = *lobby->PlayerNameField;
    // Held as a copy, because the typed name further down replaces the client's network name.
    const std::string network = me.net().nickName();
    name.setText("");
    lobby->SetCustomPlayerName(name);
    EXPECT_EQ(name.text(), network);
    EXPECT_EQ(me.world.system<PlayerPrefs>().getString(StoredKeys::CustomName), network);
    name.setText("  Ann<b>\x01  ");
    lobby->SetCustomPlayerName(name);
    // The field and the network name must agree after cleaning, so the player sees exactly the
    // name that others get.
    EXPECT_EQ(me.net().nickName(), name.text());
    EXPECT_EQ(name.text().find('<'), std::string::npos);
    EXPECT_EQ(name.text().front(), 'A');
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// The shipped buttons, clicked where they are drawn: each tab shows its screen and is the one selected;
// the creation form makes the room the player typed, with the typed password as the relay's secret.
TEST(LobbyTabs, EveryTabOfTheShippedLobbyShowsItsScreenAndTheFormCreatesWhatWasTyped) {
    Cluster cluster(shippedCluster(2));
    auto client = [&](int i) {
        return LobbyPath{cluster.world(i), [&](const std::function<bool()>& pred, double s) {
                             return cluster.stepUntil(pred, s);
                         }};
    };
    LobbyPath me = client(0), other = client(1);
    ASSERT_TRUE(me.reachLobby());
    ASSERT_TRUE(other.reachLobby());
    GuiDriver gui(me.world);
    // The tabs are clicked by their drawn labels, so the lobby needs to have been drawn first.
    gui.step(2);
    LobbyInterface* lobby = lobbyOf(me.world);
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->curScreen, LobbyInterface::kFind);

    // The Find tab comes last because its screen is already open at the start; pressed first, it
    // would prove nothing.
    const struct {
        const char* tab;
        int screen;
    } tabs[] = {
        {"Create match", LobbyInterface::kCreate},   {"Loadout", LobbyInterface::kLoadout},
        {"Ranking", LobbyInterface::kPlayers},       {"Settings", LobbyInterface::kSettings},
        {"How to play", LobbyInterface::kHowToPlay}, {"Credits", LobbyInterface::kCredits},
        {"Find matches", LobbyInterface::kFind},
    };
    for (const auto& t : tabs) {
        ASSERT_TRUE(gui.click(t.tab));
        gui.step();
        EXPECT_EQ(lobby->curScreen, t.screen) << t.tab;
        // Walks the screen constants as consecutive numbers from kLoadout to kCredits, so a new
        // screen must fall inside that range to be covered. It checks the hidden screens as well
        // as the visible one.
        for (int s = LobbyInterface::kLoadout; s <= LobbyInterface::kCredits; ++s)
            EXPECT_EQ(lobby->screen(s)->activeSelf(), s == t.screen) << t.tab << " screen " << s;
        MenuButton* selected = MenuButtonHandler::instance.in(me.world)->selected("lobbyTabs");
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->gameObject()->GetComponentInChildren<Text>()->text, t.tab);
    }

    // The form: a name and a password typed, the mode and the steppers clicked.
    ASSERT_TRUE(gui.click("Create match"));
    gui.step();
    // The assertion leaves only this lambda, not the test, so after a missing widget the steps
    // below still run.
    auto clickWidget = [&](GameObject* o) {
        ASSERT_NE(o, nullptr);
        gui.clickAt(o->GetComponent<Widget>()->screenRect().center());
    };
    clickWidget(lobby->MatchName->gameObject());
    // The field comes filled with a proposed room name, which would otherwise remain beside the
    // typed one.
    lobby->MatchName->setText("");
    gui.type("Dusk");
    clickWidget(lobby->MatchPassword->gameObject());
    gui.type("moth");
    EXPECT_EQ(gui.list().findContaining("moth").size(), 0u) << "the password field shows asterisks";
    ASSERT_TRUE(gui.click("DM"));
    clickWidget(lobby->RoundTime->gameObject()->transform()->Find("Previous")->gameObject());
    clickWidget(lobby->MaxPlayers->gameObject()->transform()->Find("Next")->gameObject());
    EXPECT_EQ(lobby->RoundTime->text->text, "20");
    EXPECT_EQ(lobby->MaxPlayers->text->text, "10");
    // The last "Create match" label drawn is the form's button (the first is the tab).
    const auto labels = gui.list().findAll("Create match");
    // Exactly two labels are required, because taking the last one is right only while the tab and
    // the form's button are the only ones drawn.
    ASSERT_EQ(labels.size(), 2u);
    gui.clickAt(labels.back()->rect.center());
    ASSERT_TRUE(me.reachMap());
    EXPECT_EQ(me.net().room()->name, "Dusk: DM");
    EXPECT_EQ(me.net().room()->maxPlayers, 10);
    // The value is compared as an int32_t inside the variant, so a property sent with another type
    // would fail even if the number were the same.
    EXPECT_EQ(me.net().room()->customProperties.at(MatchKeys::RoundDuration), NetValue(int32_t(20)));

    ASSERT_TRUE(other.stepUntil([&] { return other.listed("Dusk: DM"); }, 5));
    for (const RoomInfo& r : other.menu()->allRooms) {
        if (r.name == "Dusk: DM") {
            EXPECT_TRUE(r.hasPassword);
        }
    }
    // Either outcome counts as refused: the client declines at once, or it sends the request and
    // does not reach the map within three seconds. The correct password is tried afterwards on the
    // same client, so a refusal must leave it able to join.
    EXPECT_FALSE(other.join("Dusk: DM", "wrong") && other.reachMap(3));
    ASSERT_TRUE(other.join("Dusk: DM", "moth"));
    ASSERT_TRUE(other.reachMap());
}

// The lobby's ranking screen lists the account client's ranking in rows of the account screens' kind:
// position, level and name (drawn literally), kills, deaths and the rank icon of the level.
TEST(LobbyRanking, TheRankingScreenShowsEachAccountWithItsRankIcon) {
    Cluster cluster(shippedCluster(1));
    LobbyPath me{cluster.world(0),
                 [&](const std::function<bool()>& pred, double s) { return cluster.stepUntil(pred, s); }};
    ASSERT_TRUE(me.reachLobby());
    GuiDriver gui(me.world);
    ASSERT_TRUE(gui.click("Ranking"));
    auto account = [](const char* name, int level, int kills, int deaths, int position) {
        Account a;
        a.username = name;
        a.level = level;
        a.kills = kills;
        a.deaths = deaths;
        a.PositionInRanking = position;
        return a;
    };
    {
        World::Scope scope(me.world);
        Authentication* auth = Authentication::instance.in(me.world).get();
        ASSERT_NE(auth, nullptr);
        // The ranking is set directly on the account client, standing in for a fetched one; the
        // open screen has to pick it up during the next two frames.
        auth->rankingKind = "best";
        auth->rankingList = {account("ace@example.com", 4, 20, 2, 1), account("<b>low</b>", 12, 1, 9, 2)};
    }
    gui.step(2);
    LobbyInterface* lobby = lobbyOf(me.world);
    // Children already marked for destruction are skipped, since they can still hang under the
    // content after the rows were rebuilt and would spoil the count.
    std::vector<RankingPlayerSpot*> rows;
    for (Transform* t : lobby->RankingScrollRectContent->transform()->children())
        if (!t->gameObject()->destroying())
            rows.push_back(t->gameObject()->GetComponent<RankingPlayerSpot>());
    ASSERT_EQ(rows.size(), 2u);
    const struct {
        const char *rank, *levelAndName, *kills, *deaths, *icon;
    } expected[] = {{"# 1", "4. ace", "20", "2", "icons/4"}, {"# 2", "12. <b>low</b>", "1", "9", "icons/12"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(rows[i], nullptr) << "a ranking row";
        EXPECT_EQ(rows[i]->Rank->text, expected[i].rank);
        EXPECT_EQ(rows[i]->LevelAndUsername->text, expected[i].levelAndName);
        EXPECT_FALSE(rows[i]->LevelAndUsername->richText);
        EXPECT_EQ(rows[i]->Kills->text, expected[i].kills);
        EXPECT_EQ(rows[i]->Deaths->text, expected[i].deaths);
        EXPECT_EQ(rows[i]->RankSprite->sprite, expected[i].icon);
    }
    // Checks the drawn text as well, since the component could hold the right string without the
    // tags surviving the drawing.
    EXPECT_NE(gui.find("12. <b>low</b>"), nullptr) << gui.dump();
}

}  // namespace
}  // namespace sk::test
