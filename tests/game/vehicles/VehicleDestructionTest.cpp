// Destroying cars across clients over a poor link: the occupant dies once and the kill goes to one
// shooter, one wreck is left and expires, a player who has got out is not harmed, health reaches a
// newcomer as state, a hand-over at the lethal hit still finishes the car, and the master's spawn points
// refill (also after the master has left) without doubling up.
#include <gtest/gtest.h>

#include <set>
#include "VehicleMatch.h"

#include "game/vehicles/VehicleSpawn.h"
#include "platform/physics/CharacterController.h"

namespace sk::test {
namespace {

int kills(VehicleMatch& m, int seenBy, int player) {
    int32_t v = 0;
    if (const NetPlayer* p = m.net(seenBy).findPlayer(m.net(player).localActor()))
        p->get(MatchKeys::Kills, v);
    return v;
}
int deaths(VehicleMatch& m, int seenBy, int player) {
    int32_t v = 0;
    if (const NetPlayer* p = m.net(seenBy).findPlayer(m.net(player).localActor()))
        p->get(MatchKeys::Deaths, v);
    return v;
}
// Client `shooter` hits its copy of the car, as its bullets and explosions do.
void hit(VehicleMatch& m, int shooter, int viewId, float amount) {
    World::Scope scope(m.world(shooter));
    m.damage(shooter, viewId)->ApplyDamage(amount, m.net(shooter).localPlayer());
}

TEST(VehicleDestruction, TwoShootersInOneFrameLeaveOneWreckOneDeathAndOneKill) {
    VehicleMatch m({4});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    m.spawn(2, "Zombie");
    m.spawn(3, "Zombie");
    const int id = m.carOf("Zombie");
    m.enter(3, id);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    hit(m, 0, id, 100);
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.damage(k, id)->Health != 400) return false;
        return true;
    })) << "equal health everywhere before the lethal hits";
    hit(m, 0, id, 450);
    hit(m, 1, id, 450);
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.car(k, id) || m.wrecks(k) != 1 || deaths(m, k, 3) != 1) return false;
        return true;
    })) << "the car is gone, its wreck and the driver's death seen everywhere";
    m.seconds(3);
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.wrecks(k), 1u);
        EXPECT_EQ(deaths(m, k, 3), 1);
        EXPECT_EQ(kills(m, k, 0) + kills(m, k, 1), 1) << "one kill, for whichever shot landed first";
        EXPECT_EQ(kills(m, k, 2), 0);
    }
    EXPECT_EQ(m.detector(3) ? m.detector(3)->CurrentVehicle.get() : nullptr, nullptr);
    // The wreck goes by itself, from every client.
    m.seconds(31);
    for (int k = 0; k < m.size(); ++k)
        EXPECT_EQ(m.wrecks(k), 0u) << k;
}

TEST(VehicleDestruction, APlayerWhoGotOutIsNotKilledWithTheCar) {
    VehicleMatch m;
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    const int id = m.carOf("Zombie");
    m.enter(1, id);
    m.seconds(1);
    m.input(1).tap("e");
    ASSERT_TRUE(m.everyoneSeesDriven(id, false));
    EXPECT_EQ(m.car(1, id)->PlayerInside.get(), nullptr);
    hit(m, 2, id, 600);
    ASSERT_TRUE(m.stepUntil([&] { return !m.car(0, id) && !m.car(1, id) && !m.car(2, id); }));
    m.seconds(2);
    for (int k = 0; k < m.size(); ++k) {
        EXPECT_EQ(deaths(m, k, 1), 0) << k;
        EXPECT_EQ(kills(m, k, 2), 0) << k;
    }
    ASSERT_NE(m.player(1, 1), nullptr);
    EXPECT_GT(m.player(1, 1)->GetComponent<PlayerDamage>()->currentHp, 99);
}

TEST(VehicleDestruction, ANewcomerSeesTheHealthOfAShooterWhoLeft) {
    VehicleMatch m;
    m.spawn(2, "Soldier");
    const int id = m.carOf("Zombie");
    const size_t buffered = m.roomBufferedCalls();
    hit(m, 2, id, 120);
    hit(m, 2, id, 35);
    // However many hits a long match brings, none is kept for newcomers.
    for (int i = 0; i < 50; ++i)
        hit(m, 2, m.carOf("Soldier"), 1);
    m.seconds(1);
    EXPECT_EQ(m.roomBufferedCalls(), buffered);
    ASSERT_TRUE(
        m.stepUntil([&] { return m.damage(0, id)->Health == 345 && m.damage(1, id)->Health == 345; }));
    m.net(2).LeaveRoom();
    m.seconds(2);
    const int late = m.lateJoin();
    ASSERT_TRUE(m.stepUntil([&] { return m.damage(late, id) && m.damage(late, id)->Health == 345; }))
        << "the newcomer's health: " << (m.damage(late, id) ? m.damage(late, id)->Health : -1);
    // No log of hits was kept for him: nothing buffered names the car's damage.
    for (int k : {0, 1, late})
        EXPECT_FLOAT_EQ(m.damage(k, id)->Health, 345) << k;
}

TEST(VehicleDestruction, AHandOverAtTheLethalHitStillFinishesTheCar) {
    VehicleMatch m;
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    const int id = m.carOf("Zombie");
    // The lethal hit and a take-over cross on the wire: client 1 asks for the car as the hit flies.
    hit(m, 2, id, 1000);
    {
        World::Scope scope(m.world(1));
        m.car(1, id)->view()->RequestOwnership();
    }
    const bool done = m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.car(k, id) || m.wrecks(k) != 1) return false;
        return true;
    });
    ASSERT_TRUE(done) << "destroyed once, one wreck";
    m.seconds(2);
    for (int k = 0; k < m.size(); ++k)
        EXPECT_EQ(m.wrecks(k), 1u);
}

TEST(VehicleDestruction, SpawnPointsRefillAfterTheirPeriodAndKeepTheirSideWhenTheMasterLeaves) {
    VehicleMatch m;
    m.spawn(2, "Soldier");
    const int id = m.carOf("Zombie");
    const Vector3 home = m.car(0, id)->transform()->position();
    hit(m, 2, id, 1000);
    ASSERT_TRUE(m.stepUntil([&] { return !m.car(0, id); }));
    // The master leaves; client 1 takes over the room and its spawn points.
    m.net(0).LeaveRoom();
    ASSERT_TRUE(m.stepUntil([&] { return m.net(1).isMasterClient(); }));
    // The spawn point waits its period from the destruction and for the wreck to go, then one new
    // Zombie car stands there.
    auto zombiesNear = [&](int k) {
        int n = 0;
        for (auto* c : m.cars(k))
            n += c->teamName == "Zombie" && Vec3::Distance(c->transform()->position(), home) < 3;
        return n;
    };
    m.seconds(25);
    EXPECT_EQ(zombiesNear(1), 0) << "a wreck still lies there";
    EXPECT_EQ(m.wrecks(1), 1u) << "the wreck passed to the new master with the room";
    ASSERT_TRUE(m.stepUntil([&] { return zombiesNear(1) == 1 && zombiesNear(2) == 1; }, 20));
    m.seconds(25);
    EXPECT_EQ(m.cars(1).size(), 4u) << "no second set";
    EXPECT_EQ(m.cars(2).size(), 4u);
    EXPECT_EQ(zombiesNear(2), 1);
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

TEST(VehicleRestart, SeatedPlayersGetOutUnharmedAndEachSpawnPointGetsOneNewCar) {
    VehicleMatch m;
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    const int masters = m.carOf("Soldier"), others = m.carOf("Zombie");
    m.enter(0, masters);
    m.enter(1, others);
    m.seconds(1);
    // A wreck from earlier in the round.
    hit(m, 2, m.carOf("Soldier", 1), 1000);
    ASSERT_TRUE(m.stepUntil([&] { return m.wrecks(0) == 1 && m.wrecks(2) == 1; }));
    std::set<int> before;
    for (auto* c : m.cars(0))
        before.insert(c->view()->viewID);
    for (int k = 0; k < m.size(); ++k) {
        World::Scope scope(m.world(k));
        VehicleHandler::instance.in(m.world(k))->RestartVehicles();
    }
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k) {
            if (m.cars(k).size() != 4 || m.wrecks(k) != 0) return false;
            for (auto* c : m.cars(k))
                if (before.count(c->view()->viewID)) return false;
        }
        return true;
    })) << "old cars and the wreck gone, four new cars everywhere";
    m.seconds(12);
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.cars(k).size(), 4u) << "no second spawn";
        EXPECT_EQ(m.detector(k)->CurrentVehicle.get(), nullptr);
        for (int j = 0; j < m.size(); ++j) {
            int32_t deaths = 0;
            m.net(k).findPlayer(m.net(j).localActor())->get(MatchKeys::Deaths, deaths);
            EXPECT_EQ(deaths, 0) << "P" << j;
        }
    }
    for (int j : {0, 1}) {
        ASSERT_NE(m.player(j, j), nullptr);
        EXPECT_TRUE(m.player(j, j)->GetComponent<CharacterController>()->enabled()) << "P" << j << " on foot";
    }
    EXPECT_EQ(m.roomObjects(), 4u + 2u + 3u) << "four cars, two helicopters and three characters";
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

TEST(VehicleRespawn, ACarDrivenAwayIsReplacedButNotOnAPlayerStandingThere) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    const int id = m.carOf("Soldier");
    VehicleSpawn* point = m.car(0, id)->origin.get();
    ASSERT_NE(point, nullptr);
    const Vector3 home = point->transform()->position();
    // P2 stands on the spot the moment P1 drives the car away.
    m.enterAndDrive(1, id, 3);
    m.input(1).setAxis("Vertical", -1);
    m.player(2, 2)->transform()->setPosition(home);
    m.seconds(2);
    m.input(1).setAxis("Vertical", 0);
    ASSERT_GT(Vec3::Distance(m.car(0, id)->transform()->position(), home), VehicleSpawn::kBlockRadius);
    auto carsAtHome = [&] {
        int n = 0;
        for (auto* c : m.cars(0))
            n += Vec3::Distance(c->transform()->position(), home) < 3;
        return n;
    };
    m.seconds(2 * point->TimeToRespawnAfterDestroy);
    EXPECT_EQ(carsAtHome(), 0) << "a car dropped on a player";
    {
        World::Scope scope(m.world(0));
        EXPECT_FALSE(point->areaFree());
    }
    // He steps aside: the next check brings one car.
    m.player(2, 2)->transform()->setPosition(home + Vector3(0, 0, -8));
    ASSERT_TRUE(m.stepUntil([&] { return carsAtHome() == 1; }, point->TimeToRespawnAfterDestroy + 2));
    m.seconds(2 * point->TimeToRespawnAfterDestroy);
    EXPECT_EQ(carsAtHome(), 1);
    EXPECT_EQ(m.cars(0).size(), 5u) << "the driven car and its replacement";
}

}  // namespace
}  // namespace sk::test
