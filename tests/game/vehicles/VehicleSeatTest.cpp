// Who gets the seat: the holder hands a vehicle over only while nobody drives it, to the first who
// asked; players racing for one car end with one driver on every client; one E press either gets a
// player out or in, never both.
#include <gtest/gtest.h>

#include "VehicleMatch.h"
#include "game/vehicles/PlayerSync.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk::test {
namespace {

// Client i's player presses E while looking at the car.
void pressE(VehicleMatch& m, int i, int id) {
    World::Scope scope(m.world(i));
    m.detector(i)->interactWith(*m.car(i, id), true);
}

TEST(VehicleSeat, TwoDriversRacingForOneCarEndWithExactlyOneInsideOnEveryClient) {
    for (int first : {1, 2}) {
        SCOPED_TRACE(first);
        VehicleMatch m({.clients = 4});
        m.spawn(1, "Soldier");
        m.spawn(2, "Soldier");
        const int id = m.carOf("Soldier");
        const int second = 3 - first;
        // Both press E twice within 100 ms.
        pressE(m, first, id);
        pressE(m, second, id);
        m.step(3);
        pressE(m, second, id);
        pressE(m, first, id);
        ASSERT_TRUE(m.stepUntil([&] {
            return m.detector(1)->CurrentVehicle || m.detector(2)->CurrentVehicle;
        })) << "one of them gets in";
        m.seconds(3);
        const int winner = m.detector(1)->CurrentVehicle ? 1 : 2;
        const int loser = 3 - winner;
        EXPECT_EQ(m.detector(winner)->CurrentVehicle.get(), m.car(winner, id)->gameObject());
        EXPECT_EQ(m.detector(loser)->CurrentVehicle.get(), nullptr) << "only one inside";
        EXPECT_EQ(m.detector(loser)->mode, CameraMode::FPS);
        EXPECT_EQ(m.detector(loser)->pendingVehicle(), nullptr) << "the lost request is dropped";
        EXPECT_TRUE(m.player(loser, loser)->GetComponent<CharacterController>()->enabled());
        for (int k = 0; k < m.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(m.car(k, id)->view()->ownerActorNr(), m.net(winner).localActor());
            EXPECT_TRUE(m.car(k, id)->IsBeingDriven);
        }
        // The car streams from the winner: everyone follows his drive.
        m.input(winner).setAxis("Vertical", 1);
        m.seconds(3);
        m.input(winner).setAxis("Vertical", -1);
        m.seconds(1.5);
        m.input(winner).setAxis("Vertical", 0);
        m.seconds(2);
        const Vector3 at = m.car(winner, id)->transform()->position();
        for (int k = 0; k < m.size(); ++k)
            EXPECT_LT(Vec3::Distance(m.car(k, id)->transform()->position(), at), 0.5f) << k;
        // The loser presses E again at the driven car: nothing happens.
        pressE(m, loser, id);
        m.seconds(1);
        EXPECT_EQ(m.detector(loser)->CurrentVehicle.get(), nullptr);
        EXPECT_EQ(m.car(0, id)->view()->ownerActorNr(), m.net(winner).localActor());
    }
}

TEST(VehicleSeat, TheDriverKeepsHisCarWhenAnotherPlayerAsksForIt) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    m.spawn(2, "Zombie");
    const int id = m.carOf("Soldier");
    m.enter(1, id);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    {
        // A request the detector would not make (its copy knows the car is driven): asked anyway.
        World::Scope scope(m.world(2));
        m.car(2, id)->view()->RequestOwnership();
    }
    m.seconds(2);
    EXPECT_EQ(m.car(1, id)->refusedRequests, 1);
    for (int k = 0; k < m.size(); ++k)
        EXPECT_EQ(m.car(k, id)->view()->ownerActorNr(), m.net(1).localActor()) << k;
    EXPECT_EQ(m.detector(1)->CurrentVehicle.get(), m.car(1, id)->gameObject()) << "still at the wheel";
    EXPECT_TRUE(m.car(1, id)->IsBeingDriven);
    // Once he is out, the same request is granted.
    m.input(1).tap("e");
    ASSERT_TRUE(m.everyoneSeesDriven(id, false));
    m.enter(2, id);
    EXPECT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.car(k, id)->view()->ownerActorNr() != m.net(2).localActor()) return false;
        return true;
    })) << "everyone sees the car go to P2";
}

TEST(VehicleSeat, ADriverWhoLeavesTheRoomLeavesACarAThirdPlayerCanEnterWithinASecond) {
    VehicleMatch m({.clients = 4});
    m.spawn(1, "Soldier");
    m.spawn(3, "Soldier");
    const int id = m.carOf("Soldier");
    m.enterAndDrive(1, id, 2);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    m.net(1).LeaveRoom();
    // Idle everywhere once the relay has told the others he left.
    ASSERT_TRUE(
        m.stepUntil([&] { return m.net(0).findPlayer(m.net(3).localActor()) && m.car(0, id)->isMine(); }));
    ASSERT_TRUE(m.stepUntil(
        [&] {
            for (int k : {0, 2, 3})
                if (m.car(k, id)->IsBeingDriven) return false;
            return true;
        },
        1.0))
        << "idle everywhere";
    // A third player asks for it and is in within a second.
    const double asked = m.world(3).time().time;
    m.enter(3, id);
    EXPECT_LT(m.world(3).time().time - asked, 1.0);
    EXPECT_TRUE(m.stepUntil([&] {
        for (int k : {0, 2, 3})
            if (!m.car(k, id)->IsBeingDriven || m.car(k, id)->view()->ownerActorNr() != m.net(3).localActor())
                return false;
        return true;
    })) << "everyone left in the room sees P3 drive it";
}

TEST(VehicleSeat, OneEPressGetsThePlayerOutWithoutGettingHimBackIn) {
    VehicleMatch m({.clients = 2});
    m.spawn(1, "Soldier");
    const int id = m.carOf("Soldier");
    m.enter(1, id);
    m.seconds(1);
    VehicleDetector* d = m.detector(1);
    VehicleBehaviour* car = m.car(1, id);
    m.input(1).tap("e");
    for (int f = 0; f < 10 && d->CurrentVehicle; ++f)
        m.step();
    ASSERT_EQ(d->CurrentVehicle.get(), nullptr) << "E got him out";
    World::Scope scope(m.world(1));
    // The same E, seen again in the frame he got out (the detector looks after the car did), does
    // not put him back.
    EXPECT_NE(d->interactWith(*car, true), VehicleDetector::Interaction::Entered);
    EXPECT_EQ(d->CurrentVehicle.get(), nullptr);
    EXPECT_FALSE(car->IsBeingDriven);
    // A later press does.
    m.step();
    EXPECT_EQ(d->interactWith(*car, true), VehicleDetector::Interaction::Entered);
    EXPECT_EQ(d->CurrentVehicle.get(), car->gameObject());
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

PlayerSync* playerSync(VehicleMatch& m, int i) {
    auto all = m.world(i).findObjectsOfType<PlayerSync>();
    return all.empty() ? nullptr : all.front();
}
int viewOf(PlayerNetworkController* p) {
    return p->GetComponent<NetworkView>()->viewID;
}

TEST(VehicleOccupancy, ANewcomerSeesWhoSitsWhereAndGetsNoPromptOnATakenCar) {
    VehicleMatch m({.clients = 4});
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    m.spawn(3, "Soldier");
    const int car1 = m.carOf("Soldier", 0), car2 = m.carOf("Soldier", 1);
    int heli = 0;
    for (auto* h : m.helicopters(0))
        if (h->teamName == "Soldier") heli = h->view()->viewID;
    m.enter(1, car1);
    m.enter(2, car2);
    m.enter(3, heli);
    m.seconds(4.5);  // the helicopter's rotor runs up
    m.seconds(1);
    m.input(2).tap("e");
    ASSERT_TRUE(m.everyoneSeesDriven(car2, false));
    const Vector3 bOut = m.player(2, 2)->transform()->position();
    m.seconds(1);
    ASSERT_EQ(playerSync(m, 0)->playersInVehicle.in(m.world(0)).size(), 2u) << "the master's list: A and C";

    const int late = m.lateJoin();
    ASSERT_TRUE(m.stepUntil([&] {
        for (int j : {1, 2, 3})
            if (!m.player(late, j)) return false;
        auto* h = m.car(late, heli);
        return h && h->IsBeingDriven && m.car(late, car1)->IsBeingDriven;
    }));
    // A player standing still sends his pose only in the stream's full state (every 20 ticks).
    m.seconds(4);
    auto seatOf = [&](int j) {
        Transform* t = m.player(late, j)->CurrentVehicle.get();
        return t ? t->GetComponent<NetworkView>()->viewID : 0;
    };
    EXPECT_EQ(seatOf(1), car1) << "A in car 1";
    EXPECT_EQ(seatOf(2), 0) << "B on foot";
    EXPECT_LT(Vec3::Distance(m.player(late, 2)->transform()->position(), bOut), 2.5f) << "at his exit point";
    EXPECT_EQ(seatOf(3), heli) << "C in the helicopter";
    EXPECT_FALSE(m.player(late, 1)->GetComponent<Collider>()->enabled());
    EXPECT_TRUE(m.player(late, 2)->GetComponent<Collider>()->enabled());
    EXPECT_GT(m.car(late, heli)->GetComponent<HelicopterController>()->MainRotorSpeed(), 0)
        << "rotors turning";
    const auto& list = playerSync(m, late)->playersInVehicle.in(m.world(late));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(playerSync(m, late)->refusedLists, 0);
    m.spawn(late, "Soldier");
    {
        World::Scope scope(m.world(late));
        EXPECT_EQ(m.detector(late)->interactWith(*m.car(late, car1), true),
                  VehicleDetector::Interaction::None)
            << "no prompt on a taken car";
        EXPECT_TRUE(m.detector(late)->prompt.empty());
    }
}

TEST(VehicleOccupancy, ForgedSeatCallsAndListsAreRefused) {
    VehicleMatch m({.clients = 3});
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    const int car = m.carOf("Soldier");
    {
        // Client 2 seats client 1's character in a car, and then lets it out somewhere else.
        World::Scope scope(m.world(2));
        NetworkView* other = m.player(2, 1)->GetComponent<NetworkView>();
        other->RPC("SetOnVehicle", RpcTarget::AllBuffered, car);
        other->RPC("TeleportPosition", RpcTarget::All, Vector3(50, 2, 50));
        // And sends an occupancy list, which only the master client may.
        NetworkView* sync = playerSync(m, 2)->GetComponent<NetworkView>();
        sync->RPC("InitPlayersInVehicleList", *m.net(2).findPlayer(m.net(1).localActor()),
                  std::vector<int32_t>{viewOf(m.player(2, 1)), car});
    }
    m.seconds(2);
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.player(k, 1)->CurrentVehicle.get(), nullptr);
        EXPECT_EQ(m.player(k, 1)->refusedSeatCalls, 2);
        EXPECT_GT(Vec3::Distance(m.player(k, 1)->transform()->position(), Vector3(50, 2, 50)), 5);
        EXPECT_TRUE(m.player(k, 1)->GetComponent<Collider>()->enabled());
    }
    EXPECT_EQ(playerSync(m, 1)->refusedLists, 1);

    // The master's list with an odd length and ids of nothing are handled: the good pair is applied.
    {
        World::Scope scope(m.world(0));
        NetworkView* sync = playerSync(m, 0)->GetComponent<NetworkView>();
        sync->RPC("InitPlayersInVehicleList", *m.net(0).findPlayer(m.net(2).localActor()),
                  std::vector<int32_t>{viewOf(m.player(0, 1)), car, 999999, car, viewOf(m.player(0, 1))});
    }
    m.seconds(1);
    EXPECT_EQ(playerSync(m, 2)->skippedEntries, 2) << "the odd tail and the unknown player";
    ASSERT_NE(m.player(2, 1)->CurrentVehicle.get(), nullptr);
    EXPECT_EQ(m.player(2, 1)->CurrentVehicle->GetComponent<NetworkView>()->viewID, car);
}

}  // namespace
}  // namespace sk::test
