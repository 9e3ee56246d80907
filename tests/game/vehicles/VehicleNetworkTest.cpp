// The car across clients on Outskirts, over a link with delay, jitter and loss: spawning by the
// master, entering (ownership first), driving seen by everyone, leaving, and what forged calls and
// ticks cannot do.
#include <gtest/gtest.h>

#include <cmath>

#include "VehicleMatch.h"
#include "platform/net/NetStream.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"

namespace sk::test {
namespace {

TEST(VehicleNetwork, TheMasterSpawnsTwoCarsPerSideThatRestOnTheirWheelsEverywhere) {
    VehicleMatch m;

    m.seconds(2);
    for (int i = 0; i < m.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<VehicleBehaviour*> cars = m.cars(i);
        ASSERT_EQ(cars.size(), 4u);
        int soldiers = 0, zombies = 0;
        for (auto* c : cars) {
            soldiers += c->teamName == "Soldier";
            zombies += c->teamName == "Zombie";
            EXPECT_NEAR(c->transform()->position().y, m.car(0, c->view()->viewID)->transform()->position().y,
                        0.05f);
            EXPECT_LT(c->transform()->position().y, 0.1f) << "resting on its wheels";
            EXPECT_EQ(c->view()->ownerActorNr(), 0) << "a room object";
            EXPECT_NE(c->origin.get(), nullptr) << "every copy knows its spawn point";
        }
        EXPECT_EQ(soldiers, 2);
        EXPECT_EQ(zombies, 2);
        EXPECT_EQ(VehicleHandler::instance.in(m.world(i))->vehicles().size(), 6u)
            << "four cars, two helicopters";
    }
}

TEST(VehicleNetwork, EnteringTakesOwnershipThenEveryoneSeesTheDriveAndTheExit) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int id = m.carOf("Soldier");
    // The first-person weapons, as the player's arming puts them below his view.
    GameObject* weapons = m.world(1).createObject("Weapons", m.detector(1)->transform());
    m.enter(1, id);
    VehicleBehaviour* mine = m.car(1, id);
    EXPECT_EQ(mine->view()->ownerActorNr(), m.net(1).localActor());
    EXPECT_EQ(m.detector(1)->CurrentVehicle.get(), mine->gameObject());
    EXPECT_EQ(m.detector(1)->mode, CameraMode::VehicleChase);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    ASSERT_TRUE(m.stepUntil([&] { return m.car(2, id)->controller->engineRunning(); }))
        << "the engine starts everywhere";
    const Vector3 start = mine->transform()->position();
    m.input(1).setAxis("Vertical", 1);
    m.seconds(4);
    const Vector3 moved = mine->transform()->position();
    EXPECT_GT(Vec3::Distance(moved, start), 15);
    // Another client hears the engine rev as the driver's does.
    EXPECT_NEAR(m.car(2, id)->controller->rpm(), mine->controller->rpm(), 0.15f * mine->controller->rpm());
    EXPECT_GT(m.car(2, id)->controller->rpm(), 1.5f * m.car(2, id)->controller->tuning.idleRpm);
    EXPECT_GT(moved.z, start.z) << "the Soldier cars face the middle (+z)";
    m.input(1).setAxis("Vertical", -1);
    ASSERT_TRUE(m.stepUntil([&] { return mine->controller->forwardSpeed() < 0.3f; }));
    m.input(1).setAxis("Vertical", 0);
    m.seconds(3);
    for (int k : {0, 2})
        EXPECT_LT(Vec3::Distance(m.car(k, id)->transform()->position(), mine->transform()->position()), 0.5f)
            << "client " << k << " follows the stream";
    // The master's keys never drive a car it does not own.
    m.input(0).setAxis("Vertical", 1);
    m.seconds(1);
    EXPECT_LT(Vec3::Distance(mine->transform()->position(), m.car(0, id)->transform()->position()), 0.5f);
    m.input(0).setAxis("Vertical", 0);
    // E within the first half second after entering does nothing; later it gets the player out.
    m.input(1).tap("e");
    m.seconds(1);
    EXPECT_EQ(m.detector(1)->CurrentVehicle.get(), nullptr);
    EXPECT_FALSE(mine->IsBeingDriven);
    EXPECT_EQ(mine->PlayerInside.get(), nullptr);
    EXPECT_TRUE(weapons->activeSelf()) << "and back in hand on foot";
    ASSERT_TRUE(m.everyoneSeesDriven(id, false));
    EXPECT_EQ(m.car(1, id)->view()->ownerActorNr(), m.net(1).localActor())
        << "ownership stays with the last driver";
    // Out on foot beside the car, seen there by the others.
    const Vector3 out = m.player(1, 1)->transform()->position();
    EXPECT_GT(Vec3::Distance(out, mine->transform()->position()), 3);
    ASSERT_TRUE(
        m.stepUntil([&] { return Vec3::Distance(m.player(0, 1)->transform()->position(), out) < 3; }));
}

TEST(VehicleNetwork, ADriverWhoDropsMidDriveLeavesAnIdleCarTheMasterCannotDrive) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int id = m.carOf("Soldier");
    m.enterAndDrive(1, id, 2);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    m.net(1).LeaveRoom();
    // The car comes back to the master with nobody of his inside: engine off, not driven, at rest.
    ASSERT_TRUE(m.stepUntil([&] { return m.car(0, id)->isMine(); }));
    m.input(0).setAxis("Vertical", 1);
    m.seconds(6);
    for (int k : {0, 2}) {
        SCOPED_TRACE(k);
        VehicleBehaviour* c = m.car(k, id);
        EXPECT_FALSE(c->IsBeingDriven);
        EXPECT_FALSE(c->IsShooting);
        EXPECT_FALSE(c->controller->engineRunning());
    }
    const Vector3 parked = m.car(0, id)->transform()->position();
    m.seconds(2);
    EXPECT_LT(Vec3::Distance(m.car(0, id)->transform()->position(), parked), 0.05f)
        << "the master's keys drive it";
    EXPECT_LT(std::abs(m.car(0, id)->controller->forwardSpeed()), 0.1f);
}

TEST(VehicleNetwork, ACopyThatBecomesTheOwnersGoesOnFromTheLastPoseAndSpeed) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int id = m.carOf("Soldier");
    m.enterAndDrive(1, id, 4);
    VehicleBehaviour* copy = m.car(2, id);
    ASSERT_GT(Vec3::Magnitude(copy->remoteVel), 10);
    // The driver gets out at speed and client 2 asks for the rolling car at once.
    m.input(1).setAxis("Vertical", 0);
    m.input(1).tap("e");
    {
        World::Scope scope(m.world(2));
        copy->view()->RequestOwnership();
    }
    ASSERT_TRUE(m.stepUntil([&] { return copy->isMine(); }, 5));
    const Vector3 received = copy->remotePos;
    const Vector3 receivedVel = copy->remoteVel;
    m.step();
    EXPECT_LT(Vec3::Distance(copy->transform()->position(), received), 1.5f) << "from the last received pose";
    EXPECT_GT(Vec3::Magnitude(receivedVel), 3) << "it was still rolling";
    EXPECT_GT(Vec3::Magnitude(copy->r->velocity()), 0.5f * Vec3::Magnitude(receivedVel))
        << "still moving as it moved";
    EXPECT_EQ(m.detector(1)->CurrentVehicle.get(), nullptr);
    EXPECT_TRUE(m.player(1, 1)->GetComponent<CharacterController>()->enabled());
}

TEST(VehicleNetwork, ACarInTheKillPitIsDestroyedOnceOnItsOwnersWord) {
    VehicleMatch m;
    const int id = m.carOf("Zombie");
    {
        // The master's car rolls over the edge of the pit.
        World::Scope scope(m.world(0));
        GameObject* pit = m.world(0).find("KillPit/PitBottom");
        ASSERT_NE(pit, nullptr);
        m.car(0, id)->transform()->setPosition(pit->transform()->position() + Vector3(0, 5, 0));
    }
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.car(k, id) || m.wrecks(k) != 1) return false;
        return true;
    }));
    m.seconds(2);
    for (int k = 0; k < m.size(); ++k) {
        EXPECT_EQ(m.wrecks(k), 1u) << k;
        for (auto* c : m.cars(k))
            EXPECT_EQ(c->GetComponent<VehicleDamage>()->refusedCalls, 0) << "only the owner reported the pit";
    }
}

TEST(VehicleNetwork, ForgedCallsAndBadTicksAreRefusedAndLogged) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int id = m.carOf("Zombie");
    const float before = m.damage(0, id)->Health;
    {
        // Client 2 names client 1 as the damager, sends the one-argument form it may not send, and
        // amounts that are no damage.
        World::Scope scope(m.world(2));
        NetworkView* v = m.car(2, id)->view();
        const NetPlayer& other = *m.net(2).findPlayer(m.net(1).localActor());
        v->RPC("GetVehicleDamage", RpcTarget::All, 50.0f, other);
        v->RPC("GetVehicleDamage", RpcTarget::All, 50.0f);
        v->RPC("GetVehicleDamage", RpcTarget::All, 0.0f, m.net(2).localPlayer());
        v->RPC("GetVehicleDamage", RpcTarget::All, -40.0f, m.net(2).localPlayer());
        v->RPC("NetStartEngine", RpcTarget::All);
    }
    m.seconds(2);
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(m.damage(k, id)->Health, before);
        EXPECT_EQ(m.damage(k, id)->refusedCalls, 4);
        EXPECT_FALSE(m.car(k, id)->controller->engineRunning());
    }
    // A tick that is not finite, out of the world, or names a weapon the car lacks changes nothing.
    VehicleBehaviour* copy = m.car(2, id);
    const Vector3 at = copy->remotePos;
    for (int bad = 0; bad < 3; ++bad) {
        VehicleBehaviour::StreamState s;
        s.position = bad == 0   ? Vector3(std::nanf(""), 0, 0)
                     : bad == 1 ? Vector3(0, 1e7f, 0)
                                : Vector3(1, 0, 1);
        s.CurrentWeapon = bad == 2 ? 7 : 0;
        NetStream out;
        VehicleBehaviour::serializeState(out, s);
        NetStream in(out.takeValues(), 0);
        World::Scope scope(m.world(2));
        copy->OnSerializeNetworkView(in, false);
    }
    EXPECT_EQ(copy->refusedTicks, 3);
    EXPECT_EQ(copy->remotePos, at);
}

}  // namespace
}  // namespace sk::test
