// The connection manager on the cluster (a relay and client worlds on a link with delay, jitter and loss)
// with the shipped scenes: the whole way from the login scene into a match and back, the room it
// creates, failures that say why, maps outside the map list, the loadout keys and the held messages.
#include <gtest/gtest.h>

#include "LobbyPath.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/bots/CharacterArming.h"
#include "game/lobby/ServerChose.h"
#include "game/match/MatchKeys.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/net/NetLimits.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/ShippedCluster.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

class LobbyCluster : public ::testing::Test {
protected:
    explicit LobbyCluster(int clients = 3) : cluster(shippedCluster(clients)) {}
    Cluster cluster;
    LobbyPath client(int i) {
        return LobbyPath{cluster.world(i), [this](const std::function<bool()>& pred, double s) {
                             return cluster.stepUntil(pred, s);
                         }};
    }
};

TEST_F(LobbyCluster, LoginRegionLobbyRoomMapAndBackToTheLobbyWithDeliveryRunning) {
    LobbyPath a = client(0), b = client(1), c = client(2);
    ASSERT_TRUE(a.reachLobby());
    EXPECT_FALSE(a.popupShows(ConnectMenu::kConnecting));
    EXPECT_EQ(a.menu()->regionConnected, "Europe");
    EXPECT_EQ(a.net().nickName(), Authentication::MyAccount.in(a.world).username);
    EXPECT_TRUE(a.world.log().contains("Joined master server"));

    // A loadout chosen in the lobby is what the character carries into the match.
    auto catalogue = WeaponCatalogue::load(a.world.content());
    ASSERT_TRUE(catalogue.ok());
    ASSERT_GE(catalogue->size(), 4u);
    a.menu()->SetLoadout({(*catalogue)[3], (*catalogue)[1]});

    // The creation screen left as it opens: 8 players, 30 minutes, team mode, the first map.
    ASSERT_TRUE(a.create("Base", "hunter2"));
    EXPECT_TRUE(a.popupShows(ConnectMenu::kLoading));
    EXPECT_EQ(a.world.system<PlayerPrefs>().getString(StoredKeys::RoomName), "Base");
    ASSERT_TRUE(a.reachMap());
    EXPECT_EQ(a.scene(), "Warehouse");
    const NetRoom& room = *a.net().room();
    EXPECT_EQ(room.name, "Base: TDM");
    EXPECT_EQ(room.maxPlayers, 8);
    EXPECT_EQ(room.customProperties.at(MatchKeys::MapName), NetValue(std::string("Warehouse")));
    EXPECT_EQ(room.customProperties.at(MatchKeys::RoundDuration), NetValue(int32_t(30)));
    EXPECT_EQ(room.customProperties.at(MatchKeys::GameMode), NetValue(std::string("TDM")));
    EXPECT_EQ(room.customProperties.at(MatchKeys::Version), NetValue(int32_t(1)));
    // The password travels only as the relay's join secret.
    // (The relay keeps a listed "Password" out of the room's properties altogether.)
    if (auto it = room.customProperties.find(MatchKeys::Password); it != room.customProperties.end()) {
        EXPECT_EQ(it->second, NetValue(std::string()));
    }
    EXPECT_EQ(room.propertiesListedInLobby,
              (std::vector<std::string>{"MapName", "RoundDuration", "GameMode", "Password", "Version"}));
    // The team choice refused from a vehicle says so on the popup panel that came from the login scene.
    a.match()->isInVehicle = [] { return true; };
    {
        World::Scope scope(a.world);
        a.match()->JoinTeam(0);
    }
    EXPECT_TRUE(a.popupShows("Exit your Vehicle first!"));
    EXPECT_FALSE(a.match()->Player);
    a.match()->isInVehicle = nullptr;
    ASSERT_TRUE(a.chooseTeam(0));
    {
        // Characters are armed as the bots arm theirs: from the world's loadout.
        World::Scope scope(a.world);
        CharacterArming::armOwn(*a.match()->Player);
    }
    cluster.step();
    auto* weapons = a.match()->Player->GetComponentInChildren<WeaponManager>();
    ASSERT_NE(weapons, nullptr);
    std::vector<std::string> carried;
    for (const auto& w : weapons->allWeapons)
        carried.push_back(w ? w->weaponName : "?");
    EXPECT_EQ(carried, (std::vector<std::string>{(*catalogue)[3].Name, (*catalogue)[1].Name}));

    ASSERT_TRUE(b.reachLobby());
    ASSERT_TRUE(b.stepUntil([&] { return b.listed("Base: TDM"); }, 3));
    for (const RoomInfo& r : b.menu()->allRooms) {
        if (r.name == "Base: TDM") {
            EXPECT_TRUE(r.hasPassword);
        }
    }
    // A wrong password is refused, and the popup says so instead of "LOADING".
    ASSERT_TRUE(b.join("Base: TDM", "guess"));
    ASSERT_TRUE(b.stepUntil([&] { return b.popupShows("Could not join the match"); }, 3));
    EXPECT_EQ(b.scene(), SceneNames::Main);
    ASSERT_TRUE(b.join("Base: TDM", "hunter2"));
    // In the room, still in the lobby scene: the snapshot's objects wait for the map.
    ASSERT_TRUE(b.stepUntil([&] { return b.net().inRoom(); }, 3));
    EXPECT_FALSE(b.net().isMessageQueueRunning);
    EXPECT_EQ(b.world.find(a.net().nickName()), nullptr);
    ASSERT_TRUE(b.reachMap());
    // A's character, made before B came, reaches B with the snapshot.
    ASSERT_TRUE(b.stepUntil([&] { return b.world.find(a.net().nickName()) != nullptr; }, 3));
    ASSERT_TRUE(b.chooseTeam(1));

    // A leaves: back in the lobby once, hearing the relay again.
    const size_t mainLoads = a.loadsOf(SceneNames::Main);
    {
        World::Scope scope(a.world);
        a.match()->LeaveRoom();
    }
    ASSERT_TRUE(
        a.stepUntil([&] { return a.scene() == SceneNames::Main && a.net().isMessageQueueRunning; }, 5));
    cluster.step(100);
    EXPECT_EQ(a.loadsOf(SceneNames::Main), mainLoads + 1);
    EXPECT_TRUE(a.net().insideLobby());

    // C opens a room of its own; A's cached list shows it within a second.
    ASSERT_TRUE(c.reachLobby());
    ASSERT_TRUE(c.create("Second"));
    ASSERT_TRUE(c.stepUntil([&] { return c.net().inRoom(); }, 3));
    EXPECT_TRUE(a.stepUntil([&] { return a.listed("Second: TDM"); }, 1.0));
}

TEST_F(LobbyCluster, ARefusedCreationClosesLoadingAndSaysWhy) {
    LobbyPath a = client(0), b = client(1);
    ASSERT_TRUE(a.reachLobby());
    ASSERT_TRUE(b.reachLobby());
    ASSERT_TRUE(a.create("Base"));
    ASSERT_TRUE(a.reachMap());
    ASSERT_TRUE(b.stepUntil([&] { return b.listed("Base: TDM"); }, 3));
    ASSERT_TRUE(b.create("Base"));
    ASSERT_TRUE(b.stepUntil([&] { return !b.popupShows(ConnectMenu::kLoading); }, 3));
    EXPECT_TRUE(b.popupShows("Could not create the match"));
    EXPECT_TRUE(b.world.log().contains("Failed on creating room"));
    EXPECT_EQ(b.scene(), SceneNames::Main);
}

TEST_F(LobbyCluster, AnEmptyLoadoutAsksForAWeaponAndRequestsNoRoom) {
    LobbyPath a = client(0);
    ASSERT_TRUE(a.reachLobby());
    a.menu()->Loadout.clear();
    EXPECT_FALSE(a.create("Base"));
    EXPECT_TRUE(a.popupShows(ConnectMenu::kEmptyLoadoutCreate));
    EXPECT_FALSE(a.join("Base: TDM"));
    EXPECT_TRUE(a.popupShows(ConnectMenu::kEmptyLoadoutJoin));
    cluster.step(50);
    EXPECT_TRUE(a.net().insideLobby());
}

TEST_F(LobbyCluster, ARoomOnAMapOutsideTheMapListIsLeftWithAMessage) {
    LobbyPath b = client(1);
    RoomOptions o;
    o.customRoomProperties[MatchKeys::MapName] = std::string("Nowhere");
    ASSERT_TRUE(cluster.createRoom(0, "Odd: TDM", o));
    ASSERT_TRUE(b.reachLobby());
    ASSERT_TRUE(b.join("Odd: TDM"));
    ASSERT_TRUE(b.stepUntil([&] { return b.popupShows("Nowhere"); }, 3));
    cluster.step(100);
    EXPECT_EQ(b.scene(), SceneNames::Main);
    EXPECT_FALSE(b.net().inRoom());
    EXPECT_TRUE(b.net().isMessageQueueRunning);
    EXPECT_EQ(b.loadsOf("Nowhere"), 0u);
}

TEST_F(LobbyCluster, MessagesHeldWhileTheMapLoadsHaveABoundPastWhichTheClientLeaves) {
    LobbyPath a = client(0), b = client(1);
    ASSERT_TRUE(a.reachLobby());
    ASSERT_TRUE(a.create("Base"));
    ASSERT_TRUE(a.reachMap());
    ASSERT_TRUE(b.reachLobby());
    b.menu()->maxQueuedWhileLoading = 1000;
    ASSERT_TRUE(b.join("Base: TDM"));
    ASSERT_TRUE(b.stepUntil([&] { return b.net().inRoom() && !b.net().isMessageQueueRunning; }, 3));
    // Five above what the room's snapshot alone holds (its objects, the map's pick-ups among them).
    b.menu()->maxQueuedWhileLoading = b.net().queuedMessages() + 5;
    // While B waits for its map, A keeps writing.
    for (int i = 0; i < 12; ++i) {
        a.net().SetPlayerProperties({{"Note", int32_t(i)}});
        cluster.step(3);
    }
    ASSERT_TRUE(b.stepUntil([&] { return !b.net().inRoom(); }, 3));
    EXPECT_TRUE(b.popupShows("You left the match"));
    EXPECT_TRUE(b.net().isMessageQueueRunning);
    cluster.step(100);
    EXPECT_EQ(b.scene(), SceneNames::Main);
    EXPECT_EQ(b.loadsOf("Warehouse"), 0u);
}

TEST_F(LobbyCluster, TheCachedRoomListFollowsEveryUpdateAndNicknamesAreNeverMailAddresses) {
    LobbyPath a = client(0), b = client(1), c = client(2);
    ASSERT_TRUE(a.reachLobby());
    ASSERT_TRUE(a.create("Base"));
    ASSERT_TRUE(a.reachMap());
    // C plays with a service account signed in under its mail address.
    Account account;
    account.username = "ana@example.org";
    Authentication::MyAccount.in(c.world) = account;
    Authentication::signedIn.in(c.world) = true;
    ASSERT_TRUE(c.reachLobby());
    EXPECT_EQ(c.net().nickName(), "ana");
    const auto players = [&] {
        for (const RoomInfo& r : c.menu()->allRooms)
            if (r.name == "Base: TDM") return r.playerCount;
        return -1;
    };
    ASSERT_TRUE(c.stepUntil([&] { return players() == 1; }, 3));
    // One more player, the same number of rooms: the cached list still follows.
    ASSERT_TRUE(b.reachLobby());
    ASSERT_TRUE(b.join("Base: TDM"));
    EXPECT_TRUE(c.stepUntil([&] { return players() == 2; }, 3));
    ASSERT_TRUE(c.join("Base: TDM"));
    ASSERT_TRUE(c.reachMap());
    EXPECT_EQ(c.net().nickName(), "ana");
}

TEST_F(LobbyCluster, TheLobbysRegionDialogComesBackAfterADisconnectAndConnectsAgain) {
    LobbyPath a = client(0);
    ASSERT_TRUE(a.reachLobby());
    GameObject* lobby = a.world.find("LobbyCanvas/Lobby");
    // Hidden objects are not found by name: through their parent.
    Transform* dialogTransform = a.world.find("LobbyCanvas")->transform()->Find("RegionDialog");
    GameObject* dialog = dialogTransform ? dialogTransform->gameObject() : nullptr;
    ASSERT_NE(lobby, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->activeSelf());
    {
        World::Scope scope(a.world);
        ServerChose::chooseserverondisconect(a.world);
    }
    cluster.step(5);
    EXPECT_FALSE(lobby->activeSelf());
    EXPECT_TRUE(dialog->activeSelf());
    // The player's own disconnect is no failure.
    EXPECT_FALSE(a.popup()->isOpen());

    const size_t mainLoads = a.loadsOf(SceneNames::Main);
    a.world.find("RegionChoice")->GetComponent<ServerChose>()->receiveMessage("asia", {});
    EXPECT_TRUE(a.popupShows(ConnectMenu::kConnecting));
    ASSERT_TRUE(a.stepUntil(
        [&] { return a.net().insideLobby() && a.loadsOf(SceneNames::Main) == mainLoads + 1; }, 5));
    EXPECT_EQ(a.net().region(), "asia");
    // The shipped dialog speaks the version of the region buttons: the same lobby as everybody else.
    EXPECT_EQ(a.net().appVersion(), a.menu()->GameVersion);
    EXPECT_EQ(a.menu()->regionConnected, "Asia");
    EXPECT_FALSE(a.popupShows(ConnectMenu::kConnecting));
}

TEST(MatchNames, TheRelayNameCarriesTheModeAndFitsWhatTheRelayAccepts) {
    EXPECT_EQ(ConnectMenu::roomServiceName("Room 512", "TDM"), "Room 512: TDM");
    EXPECT_EQ(ConnectMenu::roomServiceName("Base", "DM"), "Base: DM");
    const std::string longName = ConnectMenu::roomServiceName(std::string(80, 'x'), "TDM");
    EXPECT_EQ(longName.size(), netlimits::kMaxNameBytes);
    EXPECT_TRUE(longName.ends_with(": TDM"));
    // Cut before a character, never inside one.
    // (Built apart: GCC 12 misreads `string + literal` here.)
    std::string twoLetters(58, 'x'), cut(58, 'x');
    twoLetters.append("\xc3\xa9\xc3\xa9");
    cut.append(": TDM");
    EXPECT_EQ(ConnectMenu::roomServiceName(twoLetters, "TDM"), cut);
}

TEST_F(LobbyCluster, ALongMatchNameStillMakesARoom) {
    LobbyPath a = client(0);
    ASSERT_TRUE(a.reachLobby());
    ASSERT_TRUE(a.create(std::string(100, 'L')));
    ASSERT_TRUE(a.reachMap());
    EXPECT_TRUE(a.net().room()->name.ends_with(": TDM"));
}

// ---- the loadout keys ----

struct LoadoutWorld {
    World world{World::Options{.name = "loadout", .content = shippedContent()}};
    LoadoutWorld() { world.log().setEchoLevel(LogLevel::Off); }
    PlayerPrefs& prefs() { return world.system<PlayerPrefs>(); }
    ConnectMenu& start() {
        world.scenes().loadScene(SceneNames::Login);
        world.step(0.02f);
        return *ConnectMenu::instance.in(world).get();
    }
    std::vector<std::string> names(const std::vector<Weapon>& weapons) const {
        std::vector<std::string> out;
        for (const Weapon& w : weapons)
            out.push_back(w.Name);
        return out;
    }
};

TEST(LoadoutKeys, AFirstStartMarksEverySlotEmptyAndCarriesTheStartWeapons) {
    LoadoutWorld l;
    ConnectMenu& m = l.start();
    auto catalogue = WeaponCatalogue::load(l.world.content());
    ASSERT_TRUE(catalogue.ok());
    // The start weapons a level-1 guest may use (see WeaponCatalogue::startLoadout).
    std::vector<std::string> startWeapons;
    for (size_t i = 0; i < catalogue->size(); ++i) {
        EXPECT_EQ(l.prefs().getInt(StoredKeys::LoadoutSlot(static_cast<int>(i))), -1);
        if ((*catalogue)[i].AddOnStart && (*catalogue)[i].LevelRequired <= 1)
            startWeapons.push_back((*catalogue)[i].Name);
    }
    EXPECT_EQ(l.prefs().getInt(StoredKeys::FirstTime), 1);
    ASSERT_FALSE(startWeapons.empty());
    EXPECT_EQ(l.names(m.Loadout), startWeapons);
    // What new characters build their weapons from.
    World::Scope scope(l.world);
    EXPECT_EQ(l.names(WeaponCatalogue::loadout(l.world)), startWeapons);
    EXPECT_EQ(l.prefs().getInt(StoredKeys::GamePlays), 1);
    // Nobody had signed in: the lobby is met as the guest.
    EXPECT_TRUE(Authentication::MyAccount.in(l.world).IsGuest);
    EXPECT_EQ(Authentication::MyAccount.in(l.world).username, l.prefs().getString(StoredKeys::GuestName));
    EXPECT_FALSE(Authentication::MyAccount.in(l.world).username.empty());
}

TEST(LoadoutKeys, OneConnectionManagerSurvivesEveryLoadAndStartsOnce) {
    LoadoutWorld l;
    ConnectMenu* first = &l.start();
    for (const char* scene : {SceneNames::Main, "Warehouse", SceneNames::Login, SceneNames::Main}) {
        l.world.scenes().loadScene(scene);
        l.world.step(0.02f);
        EXPECT_EQ(ConnectMenu::instance.in(l.world).get(), first) << scene;
        EXPECT_EQ(l.world.findObjectsOfType<ConnectMenu>().size(), 1u) << scene;
    }
    EXPECT_EQ(l.prefs().getInt(StoredKeys::GamePlays), 1);
}

TEST(LoadoutKeys, StoredSlotsAreRestoredMissingOnesAreEmptyAndBadIndexesSkipped) {
    LoadoutWorld l;
    auto catalogue = WeaponCatalogue::load(l.world.content());
    ASSERT_TRUE(catalogue.ok());
    ASSERT_GE(catalogue->size(), 3u);
    l.prefs().setInt(StoredKeys::FirstTime, 1);
    l.prefs().setInt(StoredKeys::LoadoutSlot(0), 2);
    l.prefs().setInt(StoredKeys::LoadoutSlot(1), -1);
    l.prefs().setInt(StoredKeys::LoadoutSlot(2), 99);
    // Slot 3 and on were never written: empty, not the first weapon.
    ConnectMenu& m = l.start();
    EXPECT_EQ(l.names(m.Loadout), std::vector<std::string>{(*catalogue)[2].Name});
    EXPECT_TRUE(l.world.log().contains("loadoutslot_2"));
}

TEST(LoadoutKeys, AChosenLoadoutIsStoredAndComesBackAtTheNextStart) {
    LoadoutWorld first;
    ConnectMenu& m = first.start();
    auto catalogue = WeaponCatalogue::load(first.world.content());
    ASSERT_TRUE(catalogue.ok());
    m.SetLoadout({(*catalogue)[1], (*catalogue)[0]});
    LoadoutWorld second;
    for (size_t i = 0; i < catalogue->size(); ++i) {
        const std::string key = StoredKeys::LoadoutSlot(static_cast<int>(i));
        second.prefs().setInt(key, first.prefs().getInt(key));
    }
    second.prefs().setInt(StoredKeys::FirstTime, 1);
    EXPECT_EQ(second.names(second.start().Loadout),
              (std::vector<std::string>{(*catalogue)[1].Name, (*catalogue)[0].Name}));
}

}  // namespace
}  // namespace sk::test
