// Who gets the seat: the holder hands a vehicle over only while nobody drives it, to the first who
// asked; players racing for one car end with one driver on every client; one E press either gets a
// player out or in, never both.
#include <gtest/gtest.h>

#include "VehicleMatch.h"
#include "platform/physics/CharacterController.h"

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
