// The helicopter across clients on Outskirts, over a link with delay, jitter and loss: taken from its
// pad, flown, fired and landed while everyone follows, and seen by a player who joins mid-flight.
#include <gtest/gtest.h>

#include "VehicleMatch.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicles/HelicopterController.h"

namespace sk::test {
namespace {

int helicopterOf(VehicleMatch& m, const std::string& team) {
    for (auto* h : m.helicopters(0))
        if (h->teamName == team) return h->view()->viewID;
    ADD_FAILURE() << "no helicopter of " << team;
    return 0;
}

TEST(HelicopterNetwork, APilotTakesOffFiresAndLandsWhileEveryoneFollowsAndANewcomerSeesTheRotors) {
    VehicleMatch m;
    for (int k = 0; k < m.size(); ++k) {
        ASSERT_EQ(m.helicopters(k).size(), 2u) << "one on each pad";
        for (auto* h : m.helicopters(k)) {
            EXPECT_LT(h->transform()->position().y, 0.3f) << "standing on its pad";
            EXPECT_EQ(h->heli->MainRotorSpeed(), 0);
        }
    }
    m.spawn(1, "Soldier");
    const int id = helicopterOf(m, "Soldier");
    m.enter(1, id);
    auto* mine = static_cast<HelicopterBehaviour*>(m.car(1, id));
    EXPECT_EQ(m.detector(1)->mode, CameraMode::HelicopterChase);
    ASSERT_TRUE(m.everyoneSeesDriven(id, true));
    m.seconds(4);  // the rotor runs up
    m.input(1).press("space");
    m.seconds(3);
    m.input(1).release("space");
    m.seconds(2);
    const float altitude = mine->transform()->position().y;
    ASSERT_GT(altitude, 10) << "it took off";
    for (int k : {0, 2}) {
        auto* copy = static_cast<HelicopterBehaviour*>(m.car(k, id));
        EXPECT_LT(Vec3::Distance(copy->transform()->position(), mine->transform()->position()), 1.0f) << k;
        EXPECT_NEAR(copy->heli->MainRotorSpeed(), mine->heli->MainRotorSpeed(), 1)
            << "the owner's rotor speed";
        EXPECT_EQ(copy->r->constraints(), RigidbodyConstraints::FreezeAll) << "copies only follow";
    }

    // A newcomer mid-flight: from the first tick he sees it flown, rotors turning, and no entry prompt.
    const int late = m.lateJoin();
    ASSERT_TRUE(m.stepUntil([&] {
        auto* c = static_cast<HelicopterBehaviour*>(m.car(late, id));
        return c && c->IsBeingDriven;
    }));
    auto* seen = static_cast<HelicopterBehaviour*>(m.car(late, id));
    EXPECT_GT(seen->heli->MainRotorSpeed(), 0) << "rotors turning from the first tick";
    m.spawn(late, "Soldier");
    {
        World::Scope scope(m.world(late));
        EXPECT_EQ(m.detector(late)->interactWith(*seen, true), VehicleDetector::Interaction::None);
    }

    // The minigun: the copies replay the fire toward the pilot's aim point.
    m.input(1).mouseDown(0);
    m.seconds(1);
    EXPECT_GT(mine->shotsFired, 5);
    for (int k : {0, 2}) {
        auto* copy = static_cast<HelicopterBehaviour*>(m.car(k, id));
        EXPECT_TRUE(copy->IsShooting) << k;
        EXPECT_LT(Vec3::Distance(copy->lastMousePos, mine->lastMousePos), 1.0f) << k;
    }
    m.input(1).mouseUp(0);

    // Down on the ground and out: idle everywhere, the rotors run down everywhere, the pilot is on foot.
    m.input(1).press("left shift");
    ASSERT_TRUE(m.stepUntil(
        [&] {
            World::Scope scope(m.world(1));  // its probe asks client 1's physics
            return mine->IsOnGround();
        },
        15));
    m.seconds(1);
    m.input(1).release("left shift");
    m.input(1).tap("e");
    ASSERT_TRUE(m.everyoneSeesDriven(id, false));
    EXPECT_TRUE(m.player(1, 1)->GetComponent<CharacterController>()->enabled());
    EXPECT_EQ(m.detector(1)->mode, CameraMode::FPS);
    ASSERT_TRUE(m.stepUntil(
        [&] {
            for (int k = 0; k < m.size(); ++k)
                if (m.car(k, id)->GetComponent<HelicopterController>()->MainRotorSpeed() > 0) return false;
            return true;
        },
        6))
        << "the rotors stop on every client";
    EXPECT_EQ(mine->r->constraints(), RigidbodyConstraints::FreezeAll) << "parked";
}

}  // namespace
}  // namespace sk::test
