// Rigid bodies: gravity and rest, the four force modes, explosion force and its fall-off, constraints,
// kinematic bodies carrying dynamic ones, and Transforms moved by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsEngine.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

using test::PhysicsScene;

// Drives rigid bodies through a stepped World and reads the outcome back from their velocities and
// Transforms. The fixture builds the shared scene and steps once before each test. The tests then
// add bodies with ball, act on them, advance time in 0.02 s steps and compare with hand-computed
// numbers or bounds. Changes reach the simulation through a step, so nearly every check follows
// step or run. The two suites at the end build worlds of their own, because they need other time
// settings or another floor.
struct RigidbodyTest : ::testing::Test {
    World world;
    PhysicsScene scene;
    World::Scope scope{world};
    void SetUp() override {
        scene = test::buildPhysicsScene(world);
        world.step(0.02f);
    }
    // Gives a ball whose centre rests at y = 0.5 on the floor, whose top is at y = 0. The object
    // belongs to the world, so the returned pointer is good only until the body or its object is
    // destroyed.
    Rigidbody* ball(const Vector3& at, float mass = 1, const std::string& name = "Ball") {
        GameObject* o = world.createObject(name);
        o->transform()->localPosition = at;
        o->AddComponent<SphereCollider>()->radius = 0.5f;
        Rigidbody* rb = o->AddComponent<Rigidbody>();
        rb->setMass(mass);
        return rb;
    }
};

TEST_F(RigidbodyTest, ABodyFallsAndComesToRestOnTheFloor) {
    Rigidbody* rb = ball({0, 5, 60});
    world.step(0.02f);
    // One step of gravity gives about -9.81 * 0.02 = -0.196, clearly past the bound.
    EXPECT_LT(rb->velocity().y, -0.1f);
    EXPECT_LT(rb->transform()->position().y, 5);
    // Falling from 5 to 0.5 takes sqrt(2 * 4.5 / 9.81), about 0.96 s, which leaves some two
    // seconds to settle.
    world.run(3, 0.02f);
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(rb->velocity().y, 0, 0.05f);
    EXPECT_NEAR(rb->transform()->position().x, 0, 1e-3f);
}

TEST_F(RigidbodyTest, EachForceModeChangesTheVelocityByItsRule) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity change of a 2 kg body from a push of 10 in one 0.02 s step
    };
    // Force and Acceleration are scaled by the step length, while Force and Impulse are divided by
    // the mass. For 2 kg and a push of 10 that makes 0.1, 0.2, 5 and 10, so no two modes can be
    // mistaken for each other.
    const Case cases[] = {
        {ForceMode::Force, 10 * 0.02f / 2},
        {ForceMode::Acceleration, 10 * 0.02f},
        {ForceMode::Impulse, 10.0f / 2},
        {ForceMode::VelocityChange, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = ball({0, 50, 60}, 2);
        // With gravity off and the floor far below, the push is all that changes the velocity.
        rb->setUseGravity(false);
        rb->AddForce({10, 0, 0}, c.mode);
        world.step(0.02f);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f);
        // Forces last one step only.
        world.step(0.02f);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f);
        // The next case puts its ball at the same point, so this one has to be gone first or the
        // two would overlap.
        world.destroy(rb->gameObject());
        world.step(0.02f);
    }
}

TEST_F(RigidbodyTest, ExplosionForcePushesAwayWithLinearFalloff) {
    const Vector3 centre{0, 20, 60};
    // Neighbours are at least 1.5 apart, so balls of radius 0.5 do not touch. The last one lies
    // outside the explosion radius of 5 and must not move.
    const float distances[] = {1, 2.5f, 4, 6};
    std::vector<Rigidbody*> bodies;
    for (float d : distances) {
        Rigidbody* rb = ball(centre + Vector3(d, 0, 0));
        rb->setUseGravity(false);
        bodies.push_back(rb);
    }
    // Set off along z, not x, to stay clear of the row of balls.
    Rigidbody* above = ball(centre + Vector3(0, 0, 2.5f));
    above->setUseGravity(false);
    for (Rigidbody* rb : bodies)
        rb->AddExplosionForce(100, centre, 5, 0, ForceMode::VelocityChange);
    above->AddExplosionForce(100, centre, 5, 3, ForceMode::VelocityChange);
    world.step(0.02f);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(distances[i]);
        // The push fades linearly to nothing at the radius: 100 * (1 - 1 / 5) = 80 at distance 1,
        // then 50 at 2.5, 20 at 4 and 0 at 6.
        const float expected = distances[i] < 5 ? 100 * (1 - distances[i] / 5) : 0;
        const Vector3 v = bodies[i]->velocity();
        EXPECT_NEAR(v.x, expected, 1e-2f);
        EXPECT_NEAR(v.y, 0, 1e-3f);
    }
    // The upward modifier moves the push's origin below the explosion: away and upwards.
    const Vector3 lifted = above->velocity();
    EXPECT_GT(lifted.z, 0);
    // With the origin 3 lower, the direction to the ball is (0, 3, 2.5), hence the ratio of 1.2.
    EXPECT_NEAR(lifted.y / lifted.z, 3 / 2.5f, 1e-2f);
    // The strength is still measured from the true centre: distance 2.5 gives 50. Measured from
    // the lowered origin, about 3.9 away, it would be only about 22.
    EXPECT_NEAR(Vec3::Magnitude(lifted), 50, 0.1f);
}

TEST_F(RigidbodyTest, ConstraintsHoldFrozenAxesAgainstGravityAndVelocity) {
    Rigidbody* hovering = ball({0, 5, 60});
    hovering->setConstraints(RigidbodyConstraints::FreezePositionY);
    // The y part must be held back while the x part carries on, which shows that only the frozen
    // axis is affected.
    hovering->setVelocity({1, 3, 0});
    world.run(0.5f, 0.02f);
    EXPECT_NEAR(hovering->transform()->position().y, 5, 1e-4f);
    // Undamped, it would travel 1 * 0.5 = 0.5, so the bound leaves room for some loss of speed.
    EXPECT_GT(hovering->transform()->position().x, 0.3f);

    Rigidbody* frozen = ball({0, 5, 70});
    frozen->setConstraints(RigidbodyConstraints::FreezeAll);
    frozen->setVelocity({1, 1, 1});
    frozen->setAngularVelocity({1, 1, 1});
    frozen->AddForce({100, 100, 0}, ForceMode::Impulse);
    world.run(0.5f, 0.02f);
    // Compared exactly, since a fully frozen body may not drift even by a rounding error.
    EXPECT_EQ(frozen->transform()->position(), Vector3(0, 5, 70));
    EXPECT_EQ(frozen->velocity(), Vector3(0));

    // Freed again, it falls.
    frozen->setConstraints(RigidbodyConstraints::None);
    // A free fall of 0.2 s covers about 0.2 units. Had the upward impulse of 100 been stored while
    // frozen, the ball would now rise instead.
    world.run(0.2f, 0.02f);
    EXPECT_LT(frozen->transform()->position().y, 4.9f);
}

TEST_F(RigidbodyTest, AKinematicPlatformCarriesTheCrateRestingOnIt) {
    Transform* platform = scene.platform->transform();
    Transform* crate = scene.crate->transform();
    world.run(0.5f, 0.02f);  // settle
    const Vector3 crateStart = crate->position();
    // The crate's centre sits half its height, 0.5, above the platform's top.
    EXPECT_NEAR(crateStart.y, PhysicsScene::platformTop + 0.5f, 0.03f);
    // The platform moves 1 unit per second along x for 2 seconds.
    for (int i = 0; i < 100; ++i) {
        // The Transform is moved by hand, without MovePosition. The engine has to derive the
        // platform's speed from the change, or the crate would be left behind.
        platform->localPosition.x += 0.02f;
        world.step(0.02f);
    }
    EXPECT_NEAR(platform->position().x, 2, 1e-3f);
    // The crate is dragged along by contact, so it may slip a little and need not cover the full 2
    // units.
    EXPECT_GT(crate->position().x - crateStart.x, 1.5f);
    EXPECT_NEAR(crate->position().y, PhysicsScene::platformTop + 0.5f, 0.05f);
    EXPECT_TRUE(scene.platform->GetComponent<Rigidbody>()->isKinematic());
    // A kinematic body reads the velocity of its last step's motion.
    EXPECT_NEAR(scene.platform->GetComponent<Rigidbody>()->velocity().x, 1, 1e-3f);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsTheBodyAndKinematicBodiesIgnoreForces) {
    Rigidbody* rb = ball({0, 5, 60});
    world.step(0.02f);
    rb->transform()->localPosition = {10, 8, 60};
    world.step(0.02f);
    EXPECT_NEAR(rb->transform()->position().x, 10, 1e-3f);
    // Height 8 less the tiny fall of one step. A body still simulated from its old place would be
    // near y = 5.
    EXPECT_GT(rb->transform()->position().y, 7.9f);

    rb->setKinematic(true);
    // Taken before the impulse and the velocity are given, so any movement they cause shows up as
    // a difference.
    const Vector3 held = rb->transform()->position();
    rb->AddForce({0, 1000, 0}, ForceMode::Impulse);
    rb->setVelocity({5, 5, 5});
    world.run(0.2f, 0.02f);
    EXPECT_EQ(rb->transform()->position(), held);
    rb->setKinematic(false);
    world.run(0.2f, 0.02f);
    // The fall after release also proves that the earlier impulse and velocity were dropped: an
    // upward 1000 kept in store would send the ball up.
    EXPECT_LT(rb->transform()->position().y, held.y - 0.1f);
}

TEST_F(RigidbodyTest, ABodyOfSeveralCollidersFallsAsOne) {
    GameObject* car = world.createObject("Car");
    car->transform()->localPosition = {0, 3, 60};
    for (float z : {-1.0f, 1.0f}) {
        GameObject* part = world.createObject("Part", car->transform());
        part->transform()->localPosition = {0, 0, z};
        part->AddComponent<BoxCollider>()->size = {1, 1, 1};
    }
    Rigidbody* rb = car->AddComponent<Rigidbody>();  // added last: it takes over the children's colliders
    // The two boxes bring the total to eleven, already before the first step. Handing them to the
    // new body must neither lose one nor count one twice.
    EXPECT_EQ(world.system<Physics>().colliderCount(), 11u);
    world.run(2, 0.02f);
    EXPECT_NEAR(car->transform()->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(Quat::Angle(car->transform()->rotation(), Quat::identity), 0, 1);
    RaycastHit hit;
    // The ray comes down on the box at z = +1, a child object, yet the hit has to name the body on
    // the parent.
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 61}, Vec3::down, hit));
    EXPECT_EQ(hit.rigidbody(), rb);
    // Removing the body leaves the colliders standing where they are, as static ones.
    world.destroy(rb);
    world.step(0.02f);
    EXPECT_EQ(world.system<Physics>().colliderCount(), 11u);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 61}, Vec3::down, hit));
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // The box's centre rests at 0.5, so its top face is at 1.
    EXPECT_NEAR(hit.point.y, 1, 0.03f);
}

// Parked long enough for a body that may sleep to fall asleep.
constexpr float kParkSeconds = 6;

TEST_F(RigidbodyTest, ANeverSleepingBodyStaysAwakeAfterBeingFrozenAndReleased) {
    // Reaches past the wrapper to the Bullet body, so that a test can change it without the
    // wrapper's setters being called.
    auto bullet = [](World& w, Rigidbody& rb) { return w.system<Physics>().engine().bulletBody(rb); };
    struct Case {
        const char* name;
        bool throughBullet;  // the flag set on the Bullet body, as the vehicle controllers do
        bool kinematic;      // frozen by turning kinematic (else by freezing every axis)
    };
    const Case cases[] = {
        {"flag, kinematic", false, true},
        {"flag, constraints", false, false},
        {"bullet, kinematic", true, true},
        {"bullet, constraints", true, false},
    };
    float z = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bodies of earlier cases stay in the world, so each new ball is put 3 units further along
        // z.
        Rigidbody* rb = ball({0, 0.5f, z += 3});
        world.step(0.02f);
        if (c.throughBullet)
            bullet(world, *rb)->setActivationState(DISABLE_DEACTIVATION);
        else
            rb->setNeverSleep(true);
        // Freezing and releasing may each touch the body's activation state. The setting has to
        // survive both ways of doing it.
        if (c.kinematic) {
            rb->setKinematic(true);
            world.run(0.2f, 0.02f);
            rb->setKinematic(false);
        } else {
            rb->setConstraints(RigidbodyConstraints::FreezeAll);
            world.run(0.2f, 0.02f);
            rb->setConstraints(RigidbodyConstraints::None);
        }
        world.run(kParkSeconds, 0.02f);
        // Must hold too when the flag was set on the Bullet body alone.
        EXPECT_TRUE(rb->neverSleep());
        EXPECT_FALSE(rb->IsSleeping());
        rb->Sleep();
        EXPECT_FALSE(rb->IsSleeping()) << "a body that never sleeps is not put to sleep either";
        // A push from outside the body's own calls (a wheel's impulse) still moves it.
        bullet(world, *rb)->applyCentralImpulse(btVector3(2, 0, 0));
        world.step(0.02f);
        // Bullet's applyCentralImpulse changes the velocity without waking the body, so this works
        // only if it was awake. An impulse of 2 on 1 kg gives 2 units per second, and the bound
        // allows for friction.
        EXPECT_GT(rb->velocity().x, 1.0f);
    }
}

TEST_F(RigidbodyTest, ASleepingBodyWakesForEveryForceVelocityChangeAndMove) {
    struct Case {
        const char* name;
        std::function<void(Rigidbody&)> act;
    };
    // Every action is applied to a ball of 1 kg lying asleep on the floor, and is strong enough to
    // show within five steps.
    const Case cases[] = {
        {"force",
         [](Rigidbody& rb) {
             rb.AddForce({200, 0, 0});
         }},
        {"impulse",
         [](Rigidbody& rb) {
             rb.AddForce({4, 0, 0}, ForceMode::Impulse);
         }},
        {"force at a point",
         [](Rigidbody& rb) {
             rb.AddForceAtPosition({4, 0, 0}, rb.position(), ForceMode::Impulse);
         }},
        {"torque",
         [](Rigidbody& rb) {
             // A spin about -z rolls the ball toward +x.
             rb.AddTorque({0, 0, -4}, ForceMode::Impulse);
         }},
        {"explosion",
         [](Rigidbody& rb) {
             // The centre is 1 unit to the left, so the impulse is 8 * (1 - 1 / 5) = 6.4 toward
             // +x.
             rb.AddExplosionForce(8, rb.position() - Vector3(1, 0, 0), 5, 0, ForceMode::Impulse);
         }},
        {"velocity",
         [](Rigidbody& rb) {
             rb.setVelocity({3, 0, 0});
         }},
        {"spin",
         [](Rigidbody& rb) {
             rb.setAngularVelocity({0, 0, -6});
         }},
        {"moved", [](Rigidbody& rb) { rb.MovePosition(rb.position() + Vector3(0, 2, 0)); }},
    };
    float z = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* rb = ball({0, 0.5f, z += 3});
        world.run(kParkSeconds, 0.02f);
        // Without this the check for being awake would pass even if the action woke nothing.
        ASSERT_TRUE(rb->IsSleeping());
        const Vector3 at = rb->transform()->position();
        const Quaternion facing = rb->transform()->rotation();
        c.act(*rb);
        world.run(0.1f, 0.02f);
        EXPECT_FALSE(rb->IsSleeping());
        // A turn counts as well as a shift, because a spinning ball may slip on the spot.
        EXPECT_TRUE(Vec3::Distance(rb->transform()->position(), at) > 0.05f ||
                    Quat::Angle(rb->transform()->rotation(), facing) > 5)
            << "it stayed where it lay";
    }
    // A kinematic body moved into a sleeping one pushes it.
    Rigidbody* rb = ball({0, 0.5f, z += 3});
    GameObject* pusher = test::addBox(world, "Pusher", {-2, 0.5f, z}, {1, 1, 1});
    pusher->AddComponent<Rigidbody>()->setKinematic(true);
    world.run(kParkSeconds, 0.02f);
    ASSERT_TRUE(rb->IsSleeping());
    // Fifty steps of 0.04 move the pusher 2 units. Its front face goes from x = -1.5 to 0.5,
    // meeting the ball's near side at -0.5 on the way.
    for (int i = 0; i < 50; ++i) {
        pusher->GetComponent<Rigidbody>()->MovePosition(pusher->transform()->position() +
                                                        Vector3(0.04f, 0, 0));
        world.step(0.02f);
    }
    EXPECT_GT(rb->transform()->position().x, 0.5f);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

TEST(PhysicsTime, StepsFollowTheFixedStepAndTheTimeScale) {
    // The same fall seen at normal speed and in slow motion (quarter speed, 0.005 s steps): after the
    // same game time both balls have fallen alike, whatever the frames in between.
    auto fallAfter = [](float timeScale, float fixedStep, double realSeconds) {
        World world;
        World::Scope scope(world);
        world.time().timeScale = timeScale;
        world.time().fixedDeltaTime = fixedStep;
        GameObject* o = world.createObject("Ball");
        o->transform()->localPosition = {0, 100, 0};
        o->AddComponent<SphereCollider>();
        Rigidbody* rb = o->AddComponent<Rigidbody>();
        world.run(realSeconds, 0.02f);
        return std::pair(100 - o->transform()->position().y, rb->velocity().y);
    };
    const auto normal = fallAfter(1, 0.02f, 0.5);
    // Two real seconds at quarter speed are 0.5 s of game time, the same as the normal run, but in
    // 100 fixed steps instead of 25.
    const auto slow = fallAfter(0.25f, 0.005f, 2.0);
    EXPECT_NEAR(normal.second, -9.81f * 0.5f, 0.05f);
    EXPECT_NEAR(slow.second, normal.second, 0.05f);
    EXPECT_NEAR(slow.first, normal.first, 0.05f);
    // Stepping overshoots the exact 1.226 slightly: 25 steps that update velocity before position
    // give about 1.275. The tolerance covers that.
    EXPECT_NEAR(normal.first, 0.5f * 9.81f * 0.25f, 0.1f);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// A plank balanced on a thin post stays level while its mass centres over the post; moving the centre
// of mass toward one end tips it that way, and the plank's colliders stay where its object puts them.
TEST(RigidbodyCenterOfMass, AnOffsetCentreTipsTheBodyItsWayAndKeepsTheCollidersInPlace) {
    struct Case {
        float offsetX;
        int tips;  // sign of the end that goes down (0: stays level)
    };
    for (const Case& k : {Case{0, 0}, Case{1.5f, 1}, Case{-1.5f, -1}}) {
        SCOPED_TRACE(k.offsetX);
        World world;
        World::Scope scope(world);
        test::addBox(world, "Floor", {0, -0.5f, 0}, {20, 1, 20});
        // The post's top is at y = 1, exactly the plank's underside (1.1 - 0.1). It reaches only
        // 0.1 to either side in x, so a mass centre at 1.5 is far off its support.
        test::addBox(world, "Post", {0, 0.5f, 0}, {0.2f, 1, 2});
        GameObject* plank = test::addBox(world, "Plank", {0, 1.1f, 0}, {4, 0.2f, 1});
        Rigidbody* rb = plank->AddComponent<Rigidbody>();
        rb->setMass(10);
        rb->setCenterOfMass({k.offsetX, 0, 0});
        world.step(0.02f);
        EXPECT_NEAR(rb->worldCenterOfMass().x, k.offsetX, 1e-3f);
        EXPECT_NEAR(rb->position().x, 0, 1e-3f) << "the object's origin, not its mass centre";
        world.run(2.0, 0.02f);
        // This is the sine of the plank's angle, so 0.2 is a slope of about 11.5 degrees.
        // Multiplying by tips turns both directions into the same negative check.
        const float tilt = (plank->transform()->rotation() * Vec3::right).y;  // > 0: +x end raised
        if (k.tips == 0)
            EXPECT_NEAR(tilt, 0, 0.01f);
        else
            EXPECT_LT(tilt * k.tips, -0.2f) << "the heavy end goes down";
    }
}

}  // namespace
}  // namespace sk
