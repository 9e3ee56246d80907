// Weapon pick-ups on the shipped Warehouse and character templates: the master places them once per
// room, a crate serves the first player the master grants it to (once, gone for everyone and for late
// joiners), refills follow the reserve limit, and grants and throws from the wrong peer do nothing.
#include <gtest/gtest.h>

#include "game/weapons/PickUpSpawner.h"
#include "game/weapons/WeaponItem.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponPickUp.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "support/game/MatchCluster.h"

namespace sk::test {
namespace {

// With this delay, a request to the master and its answer take a noticeable time, so two players
// can both be waiting for the same crate. That is the situation the single grant has to settle.
const LinkConditions kPickUpLink{.delayMs = 60, .jitterMs = 40, .lossPercent = 10};

// Lists a world's pick-ups, for one weapon or, without a name, for all of them. Those already
// being destroyed are left out, as they can still be found and would upset the counts.
std::vector<WeaponItem*> items(World& w, const std::string& weapon = {}) {
    std::vector<WeaponItem*> out;
    for (WeaponItem* i : w.findObjectsOfType<WeaponItem>())
        if (!i->gameObject()->destroying() && (weapon.empty() || i->weaponName == weapon)) out.push_back(i);
    return out;
}

// Finds the same pick-up in any client's world, since its view id is shared across the room while
// the object pointers belong to one world each. Null means it is gone there.
WeaponItem* itemByView(World& w, int viewId) {
    for (WeaponItem* i : items(w))
        if (auto* v = i->GetComponent<NetworkView>(); v && v->viewID == viewId) return i;
    return nullptr;
}

// Null while the player has not spawned or lacks the weapon, so it can serve as a wait condition.
// Inactive children are searched too, because only the weapon in hand is active.
WeaponScript* carried(MatchCluster& m, int i, const std::string& weapon) {
    GameObject* p = m.menu(i).Player.get();
    if (!p) return nullptr;
    for (WeaponScript* w : p->GetComponentsInChildren<WeaponScript>(true))
        if (w->weaponName == weapon) return w;
    return nullptr;
}

// As the lobby does: delivery stops in the joined-room event, so the room's objects arrive in the map.
struct PauseOnJoin : Component, INetworkCallbacks {
    void OnJoinedRoom() override { world().system<NetworkClient>().isMessageQueueRunning = false; }
};

// Adds a client to a running match and returns its index. The pausing component must exist before
// the join, or it would miss the event and the room's objects could arrive before the map is
// loaded. The final two seconds let them come in.
int joinLate(MatchCluster& m) {
    const int late = m.cluster.addClient();
    EXPECT_TRUE(m.cluster.connect(late));
    m.world(late).createObject("Lobby")->AddComponent<PauseOnJoin>();
    EXPECT_TRUE(m.cluster.joinRoom(late, kRoom));
    m.loadMap(late);
    m.seconds(2);
    return late;
}

// A match that is ready for pick-up tests: teams alternate by client index, and the constructor
// returns once each client's own player carries an M4 and each world shows the map's nine
// pick-ups. Tests can then use carried() without a null check.
struct Room {
    MatchCluster m;
    explicit Room(int clients) : m(clients, kPickUpLink) {
        EXPECT_TRUE(m.startMatch("TDM", 10));
        m.seconds(0.5);
        for (int i = 0; i < clients; ++i)
            m.menu(i).JoinTeam(i % 2);
        EXPECT_TRUE(m.cluster.stepUntil([&] {
            for (int i = 0; i < clients; ++i)
                if (!carried(m, i, "M4") || items(m.world(i)).size() != 9) return false;
            return true;
        }));
    }
};

TEST(PickUps, TheMasterPlacesTheMapsPickUpsOncePerRoomAndLateJoinersGetThem) {
    Room r(2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(items(r.m.world(i)).size(), 9u) << "client " << i;
    // The master hands over: the new one finds them placed and places nothing.
    r.m.net(0).LeaveRoom();
    // Time for the remaining client to become master and to act on it. Had it placed a set of its
    // own, the count would be 18 instead of 9.
    r.m.seconds(2);
    EXPECT_TRUE(r.m.net(1).isMasterClient());
    EXPECT_EQ(items(r.m.world(1)).size(), 9u);
    const int late = joinLate(r.m);
    EXPECT_EQ(items(r.m.world(late)).size(), 9u);
    EXPECT_EQ(items(r.m.world(1)).size(), 9u);
}

TEST(PickUps, TwoPlayersEnteringOneCrateInTheSameFrameGetOneRefillBetweenThem) {
    Room r(3);
    WeaponItem* crate0 = items(r.m.world(0), "M4").front();
    // Only the id and the position leave the master's world. The crate itself may be destroyed
    // during the test and its pointer must not be used later.
    const int viewId = crate0->GetComponent<NetworkView>()->viewID;
    const Vector3 at = crate0->transform()->position();
    int before[3];
    for (int i : {1, 2}) {  // two players who are not the master
        WeaponScript* m4 = carried(r.m, i, "M4");
        m4->machineGun.clips = 30;  // below the limit of 3 magazines
        before[i] = m4->machineGun.clips;
        // Each client moves its own character, and no step runs between the two moves, so both
        // reach the crate in the same frame.
        r.m.menu(i).Player->transform()->setPosition(at + Vector3(0, 0.05f, 0));
    }
    r.m.seconds(3);
    int refills = 0;
    for (int i : {1, 2})
        refills += carried(r.m, i, "M4")->machineGun.clips == before[i] + 30;
    EXPECT_EQ(refills, 1) << "one crate, one refill in the room";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(itemByView(r.m.world(i), viewId), nullptr) << "gone on client " << i;

    const int late = joinLate(r.m);
    EXPECT_EQ(itemByView(r.m.world(late), viewId), nullptr) << "and for a late joiner";
    EXPECT_EQ(items(r.m.world(late)).size(), 8u);
}

TEST(PickUps, AFullReserveLeavesTheCrateAndAGrantFromANonMasterIsIgnored) {
    Room r(2);
    WeaponItem* crate = items(r.m.world(1), "M4").front();
    const int viewId = crate->GetComponent<NetworkView>()->viewID;
    WeaponScript* m4 = carried(r.m, 1, "M4");
    ASSERT_EQ(m4->machineGun.clips, 3 * m4->machineGun.bulletsPerClip)
        << "the shipped M4 starts at the limit";
    r.m.menu(1).Player->transform()->setPosition(crate->transform()->position());
    // The character stands in the crate all this time, long enough for a request and its answer to
    // cross the link if one were sent.
    r.m.seconds(1.5);
    EXPECT_NE(itemByView(r.m.world(1), viewId), nullptr) << "a full reserve takes nothing";
    EXPECT_EQ(m4->machineGun.clips, 3 * m4->machineGun.bulletsPerClip);

    // Client 1 asks for it with room in the reserve; a grant that does not come from the master (a
    // forged one, here delivered by hand) gives nothing, the master's gives the refill.
    m4->machineGun.clips = 30;
    WeaponItem* mine = itemByView(r.m.world(1), viewId);
    // The calls below are made directly on client 1's objects, so its world is made the current
    // one for the rest of the test.
    World::Scope scope(r.m.world(1));
    // This only asks for the crate: the reserve stays at 30 until a grant arrives. No step runs
    // from here on, so the real master's answer cannot come in between and the two messages built
    // by hand are the only grants.
    r.m.menu(1).Player->GetComponent<WeaponPickUp>()->AssignWeapon(mine->gameObject());
    ASSERT_TRUE(mine->requestPending());
    MessageInfo forged;
    // Client 1 names itself as the sender. It is a real player in the room but not the master, so
    // the grant must be turned down and the request must stay open for the next one.
    forged.sender = *r.m.net(1).findPlayer(r.m.net(1).localActor());
    ASSERT_FALSE(forged.sender.isMasterClient);
    mine->TakeGranted(forged);
    EXPECT_EQ(m4->machineGun.clips, 30);
    MessageInfo fromMaster;
    fromMaster.sender = *r.m.net(1).findPlayer(r.m.net(0).localActor());
    ASSERT_TRUE(fromMaster.sender.isMasterClient);
    mine->TakeGranted(fromMaster);
    EXPECT_EQ(m4->machineGun.clips, 60);
    // The first valid grant used up the request, so a repeated one finds nothing pending. Without
    // that rule the reserve would go from 60 to 90.
    mine->TakeGranted(fromMaster);
    EXPECT_EQ(m4->machineGun.clips, 60) << "a second grant for one request gives nothing";
}

TEST(PickUps, AThrowOfAnUnlistedTemplateOrFromAnotherPlayersCharacterIsRefused) {
    Room r(2);
    GameObject* me = r.m.menu(1).Player.get();
    NetworkView* view = me->GetComponent<NetworkView>();
    const size_t before = items(r.m.world(0)).size();
    // Two bad throws go out before the wait: one names a template that is not a pick-up, the other
    // a listed one placed 50 units from the character. The unchanged count covers both.
    view->RPC("ThrowPickUp", RpcTarget::MasterClient, std::string("playerPrefab"),
              me->transform()->position(), Quaternion(1, 0, 0, 0));
    view->RPC("ThrowPickUp", RpcTarget::MasterClient, std::string("PickUpM4"),
              me->transform()->position() + Vector3(50, 0, 0), Quaternion(1, 0, 0, 0));
    r.m.seconds(1);
    EXPECT_EQ(items(r.m.world(0)).size(), before);
    // The same template as the throw before, now at the character's own position, which shows that
    // the distance was the reason for the refusal.
    view->RPC("ThrowPickUp", RpcTarget::MasterClient, std::string("PickUpM4"), me->transform()->position(),
              Quaternion(1, 0, 0, 0));
    r.m.seconds(1);
    EXPECT_EQ(items(r.m.world(0)).size(), before + 1) << "a listed template near the thrower is made";
    EXPECT_EQ(items(r.m.world(1)).size(), before + 1) << "and every client sees it";
}

// The take rules of one player, without a room: the crate is granted at once.
TEST(PickUps, RefillsFollowTheReserveLimitAndTheMessageListKeepsFive) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 10));
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);
    ASSERT_TRUE(m.cluster.stepUntil([&] { return carried(m, 0, "M4") && carried(m, 0, "GrenadeLauncher"); }));
    GameObject* player = m.menu(0).Player.get();
    WeaponPickUp* pu = player->GetComponent<WeaponPickUp>();
    ASSERT_NE(pu, nullptr);
    WeaponScript* m4 = carried(m, 0, "M4");
    WeaponScript* gl = carried(m, 0, "GrenadeLauncher");
    // Makes a refill worth 40 and the limit of three magazines 120, which the M4 rows below are
    // built on.
    m4->machineGun.bulletsPerClip = 40;
    struct Case {
        WeaponScript* weapon;
        int reserve;
        int after;
        bool taken;
    };
    // The limit is tested before the refill and does not cap it: 119 is below 120, so a whole
    // magazine is added and gives 159, while 120 takes nothing and leaves the crate. The launcher
    // gains one grenade at a time and stops at 3.
    for (const Case c : {Case{m4, 100, 140, true}, Case{m4, 119, 159, true}, Case{m4, 120, 120, false},
                         Case{gl, 2, 3, true}, Case{gl, 3, 3, false}}) {
        int& reserve = c.weapon == m4 ? m4->machineGun.clips : gl->grenadeLauncher.ammoCount;
        reserve = c.reserve;
        Ref<GameObject> crate = m.world(0).instantiate("PickUp" + c.weapon->weaponName, Vector3(40, 0, 40));
        // The crate is handed over directly, so it does not have to touch the player.
        pu->AssignWeapon(crate.get());
        // After one step a crate that was taken is really destroyed and its Ref reads as null,
        // which the check on taken uses.
        m.cluster.step();
        EXPECT_EQ(reserve, c.after) << c.weapon->weaponName << " from " << c.reserve;
        EXPECT_EQ(!crate, c.taken) << c.weapon->weaponName << " from " << c.reserve;
        if (crate) m.world(0).destroy(crate.get());
    }
    for (int i = 0; i < 6; ++i) {
        // Emptied each time, since a full launcher would refuse the crate and add no message. Six
        // messages then meet a list that keeps five.
        gl->grenadeLauncher.ammoCount = 0;
        pu->AssignWeapon(m.world(0).instantiate("PickUpGrenadeLauncher", Vector3(40, 0, 40)));
        m.cluster.step();
    }
    EXPECT_LE(pu->actionsList.size(), 5u);
    EXPECT_EQ(pu->actionsList.back(), "Picked ammo for | GrenadeLauncher");
    m.seconds(5.5);
    EXPECT_TRUE(pu->actionsList.empty()) << "messages time out";
}

}  // namespace
}  // namespace sk::test

#include "game/bots/BotInput.h"
#include "game/bots/CharacterArming.h"

namespace sk::test {
namespace {

// A computer player that runs short of rounds with nobody about walks to a crate and refills.
TEST(PickUps, ABotShortOfRoundsFetchesACrate) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 10));
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);
    ASSERT_TRUE(m.cluster.stepUntil([&] { return carried(m, 0, "M4") && items(m.world(0)).size() == 9; }));
    GameObject* player = m.menu(0).Player.get();
    CharacterArming::armOwn(*player);
    auto bot = std::make_shared<BotInput>(m.world(0), 7);
    // From here the bot supplies the input, and the character is played through the same Input
    // system as a person's.
    m.world(0).system<Input>().setSource(bot);
    WeaponScript* m4 = carried(m, 0, "M4");
    // The reserve is emptied only after the weapon has started, so nothing it sets up while
    // starting can overwrite the zero.
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m4->started(); }));
    m4->machineGun.clips = 0;  // the other guns keep full reserves: only an M4 crate helps
    const size_t m4Crates = items(m.world(0), "M4").size();
    ASSERT_TRUE(m.cluster.stepUntil([&] { return m4->machineGun.clips > 0; }, 60));
    // Together the two counts show that exactly one crate went and that it was an M4 one; walking
    // over crates of other weapons with a full reserve took none.
    EXPECT_EQ(items(m.world(0), "M4").size(), m4Crates - 1);
    EXPECT_EQ(items(m.world(0)).size(), 8u);
}

}  // namespace
}  // namespace sk::test
