// Trigger and collision callbacks after each physics step, on both objects, and ignored pairs.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

using test::PhysicsScene;

// Counts the physics callbacks its object receives and keeps the last of each.
struct Listener : Component {
    int triggerEnters = 0, triggerExits = 0, collisionEnters = 0, collisionExits = 0;
    // Overwritten by exits as well as enters, so a test must read it before the next event if it
    // wants the one that entered.
    Collider* lastTriggerOther = nullptr;
    // Held by value, so a test can inspect it after the run, when the reference passed to the
    // callback is gone.
    Collision lastEnter;
    void OnTriggerEnter(Collider& other) override {
        ++triggerEnters;
        lastTriggerOther = &other;
    }
    void OnTriggerExit(Collider& other) override {
        ++triggerExits;
        lastTriggerOther = &other;
    }
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnters;
        lastEnter = c;
    }
    void OnCollisionExit(const Collision&) override { ++collisionExits; }
};

// Members are built in this order and destroyed in reverse, so the scope opens on a finished world
// and closes before that world goes away.
struct PhysicsEventsTest : ::testing::Test {
    World world;
    PhysicsScene scene;
    World::Scope scope{world};
    // Builds the shared scene and steps once, so each test adds its own objects to a world that
    // has already simulated.
    void SetUp() override {
        scene = test::buildPhysicsScene(world);
        world.step(0.02f);
    }
    // Makes a ball of radius 0.5, so resting on the floor at y 0 puts its centre at y 0.5, the
    // height several tests check. The Rigidbody is returned because tests steer it directly and
    // can reach the object and collider through it.
    Rigidbody* ball(const Vector3& at) {
        GameObject* o = world.createObject("Ball");
        o->transform()->localPosition = at;
        o->AddComponent<SphereCollider>()->radius = 0.5f;
        return o->AddComponent<Rigidbody>();
    }
};

TEST_F(PhysicsEventsTest, ACharacterWalkingThroughATriggerEntersAndLeavesOnce) {
    const float lane = PhysicsScene::lanePlatform + 20;
    // One unit wide around x 3, so the zone spans x 2.5 to 3.5 in the character's path.
    GameObject* zone = test::addBox(world, "Zone", {3, 1, lane}, {1, 2, 4});
    zone->GetComponent<BoxCollider>()->isTrigger = true;
    auto* zoneListener = zone->AddComponent<Listener>();
    CharacterController* cc = test::addCharacter(world, {0, 0.05f, lane});
    auto* ccListener = cc->gameObject()->AddComponent<Listener>();
    // At 3 units a second for 0.5 s the character reaches about x 1.5, a full unit short of the
    // zone.
    test::walk(world, *cc, {3, 0, 0}, 0.5f);
    EXPECT_EQ(zoneListener->triggerEnters, 0);
    // Another 0.6 s brings it to about x 3.3, between the two faces.
    test::walk(world, *cc, {3, 0, 0}, 0.6f);  // now inside
    EXPECT_EQ(zoneListener->triggerEnters, 1);
    EXPECT_EQ(zoneListener->triggerExits, 0);
    // The controller is itself the collider that the zone is told about.
    EXPECT_EQ(zoneListener->lastTriggerOther, cc);
    EXPECT_EQ(ccListener->triggerEnters, 1);
    EXPECT_EQ(ccListener->lastTriggerOther, zone->GetComponent<BoxCollider>());
    // One more second takes it to about x 6.3, well past the far face at 3.5. The enter count must
    // still be 1, which shows that staying inside raised no repeated enters.
    test::walk(world, *cc, {3, 0, 0}, 1.0f);  // out the other side
    EXPECT_EQ(zoneListener->triggerEnters, 1);
    EXPECT_EQ(zoneListener->triggerExits, 1);
    EXPECT_EQ(ccListener->triggerExits, 1);
    // A trigger contact must not be reported as a collision as well.
    EXPECT_EQ(zoneListener->collisionEnters, 0);
}

TEST_F(PhysicsEventsTest, ATriggerStandingInStaticGeometryStaysQuietButSeesABodyFallThrough) {
    // The zone spans y -0.5 to 0.5, so it overlaps the floor from its first step. Two objects
    // without a body must not raise an event for that.
    GameObject* zone = test::addBox(world, "Zone", {0, 0, 60}, {2, 1, 2});  // half in the floor
    zone->GetComponent<BoxCollider>()->isTrigger = true;
    auto* listener = zone->AddComponent<Listener>();
    world.run(0.2f, 0.02f);
    EXPECT_EQ(listener->triggerEnters, 0);
    Rigidbody* rb = ball({0, 3, 60});
    world.run(1.0f, 0.02f);
    // The ball comes to rest at y 0.5 and so stays inside the zone, which is why one enter is
    // expected here and the exit comes later.
    EXPECT_EQ(listener->triggerEnters, 1);
    EXPECT_EQ(listener->lastTriggerOther, rb->GetComponent<SphereCollider>());
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.03f);  // triggers are passed through
    // Taking the ball away ends the contact.
    rb->transform()->localPosition.y = 5;
    // Freezing holds the ball at y 5, clear of the zone's top at 0.5, while the steps run that
    // notice the separation.
    rb->setConstraints(RigidbodyConstraints::FreezeAll);
    world.run(0.1f, 0.02f);
    EXPECT_EQ(listener->triggerExits, 1);
}

TEST_F(PhysicsEventsTest, ALandingReportsTheCollisionToBothObjectsOnce) {
    auto* floorListener = scene.floor->AddComponent<Listener>();
    Rigidbody* rb = ball({0, 2, 60});
    auto* ballListener = rb->gameObject()->AddComponent<Listener>();
    world.run(1.5f, 0.02f);
    // An ASSERT, because the details read from lastEnter below mean nothing if no collision was
    // recorded.
    ASSERT_EQ(ballListener->collisionEnters, 1);
    EXPECT_EQ(floorListener->collisionEnters, 1);
    const Collision& c = ballListener->lastEnter;
    EXPECT_EQ(c.collider, scene.floor->GetComponent<BoxCollider>());
    EXPECT_EQ(c.gameObject(), scene.floor);
    // The floor has no Rigidbody, so the ball's report names its collider and leaves the body
    // null.
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_GT(c.contacts[0].normal.y, 0.99f);  // from the floor towards the ball
    EXPECT_NEAR(c.contacts[0].point.y, 0, 0.05f);
    EXPECT_EQ(c.contacts[0].thisCollider, rb->GetComponent<SphereCollider>());
    // With gravity of 9.81, a fall of 1.5 units ends at about 5.4 units a second, so -4 leaves
    // room for stepping error. The negative sign shows the velocity from before the impact, not
    // the one after it was resolved.
    EXPECT_LT(c.relativeVelocity.y, -4);  // it fell about 1.5 units
    const Collision& f = floorListener->lastEnter;
    EXPECT_EQ(f.collider, rb->GetComponent<SphereCollider>());
    EXPECT_EQ(f.rigidbody, rb);
    ASSERT_FALSE(f.contacts.empty());
    // The same contact seen from the floor: its normal is the ball's, reversed.
    EXPECT_LT(f.contacts[0].normal.y, -0.99f);
    EXPECT_EQ(ballListener->collisionExits, 0);
    // Lifted off: the contact ends once.
    rb->setVelocity({0, 5, 0});
    // Rising at 5 units a second, the ball needs about half a second to reach its peak under
    // gravity of 9.81, so 0.3 s ends before it can land again and raise a second enter.
    world.run(0.3f, 0.02f);
    EXPECT_EQ(ballListener->collisionExits, 1);
    EXPECT_EQ(floorListener->collisionExits, 1);
}

TEST_F(PhysicsEventsTest, ChangingABodysSettingsEveryFrameKeepsItsContact) {
    // The ball's underside starts 0.1 above the floor, so it has landed and settled before the
    // settings begin to change.
    Rigidbody* rb = ball({0, 0.6f, 60});
    auto* listener = rb->gameObject()->AddComponent<Listener>();
    world.run(0.5f, 0.02f);
    ASSERT_EQ(listener->collisionEnters, 1);
    for (int i = 0; i < 30; ++i) {
        // The freeze is lifted again before the step, so the body is simulated unfrozen. Mass
        // alternates between 1 and 2 and drag between 0.2 and 0.1, giving the setters a changed
        // value on every pass. If any of them re-created the body, the contact would be lost and
        // the counts below would grow.
        rb->setConstraints(RigidbodyConstraints::FreezeAll);
        rb->setConstraints(RigidbodyConstraints::None);
        rb->setMass(1 + (i % 2));
        rb->setDrag(i % 2 ? 0.1f : 0.2f);
        world.step(0.02f);
    }
    EXPECT_EQ(listener->collisionEnters, 1);
    EXPECT_EQ(listener->collisionExits, 0);
    EXPECT_NEAR(rb->transform()->position().y, 0.5f, 0.03f);
    // Turning kinematic and back is a new start: the contact is found again.
    rb->setKinematic(true);
    // The step between the two switches lets the world simulate the body while it is kinematic.
    world.step(0.02f);
    rb->setKinematic(false);
    world.run(0.2f, 0.02f);
    // The count runs from the start of the test: one for the first landing and one for the contact
    // found anew.
    EXPECT_EQ(listener->collisionEnters, 2);
}

TEST_F(PhysicsEventsTest, IgnoredPairsPassThroughEachOther) {
    // Two balls dropped onto a thin slab; the slab ignores the first.
    GameObject* slab = test::addBox(world, "Slab", {0, 2, 60}, {6, 0.2f, 2});
    // The slab spans x -3 to 3, so both balls are dropped above it and the ignored pair is what
    // separates their fates.
    auto* slabListener = slab->AddComponent<Listener>();
    Rigidbody* through = ball({-1.5f, 4, 60});
    Rigidbody* stopped = ball({1.5f, 4, 60});
    world.system<Physics>().ignoreCollision(*through->GetComponent<SphereCollider>(),
                                            *slab->GetComponent<BoxCollider>());
    world.run(2, 0.02f);
    // The first ball passes the slab and rests on the floor, which also shows that ignoring one
    // pair leaves its other collisions alone.
    EXPECT_NEAR(through->transform()->position().y, 0.5f, 0.03f);
    // The slab's top is at 2 + 0.1 = 2.1, and the ball's radius of 0.5 puts its centre at 2.6.
    EXPECT_NEAR(stopped->transform()->position().y, 2.6f, 0.03f);
    EXPECT_EQ(slabListener->collisionEnters, 1);
    EXPECT_EQ(slabListener->lastEnter.collider, stopped->GetComponent<SphereCollider>());

    // Disabling a collider forgets its ignored pairs.
    SphereCollider* s = through->GetComponent<SphereCollider>();
    s->setEnabled(false);
    // Checked without a step in between: the pair must be forgotten as soon as the collider is
    // disabled.
    EXPECT_FALSE(world.system<Physics>().ignoringCollision(*s, *slab->GetComponent<BoxCollider>()));
}

TEST_F(PhysicsEventsTest, CallbacksMayDestroyAndCreateObjects) {
    // On landing, each ball is destroyed and a new one dropped: the step must survive its own callbacks.
    struct Respawner : Component {
        int landed = 0;
        void OnCollisionEnter(const Collision&) override {
            ++landed;
            // The callback goes on using gameObject() after this call, so destroy must leave the
            // object usable until the callback has returned.
            world().destroy(gameObject());
            if (landed > 0) {
                GameObject* o = world().createObject("Next");
                // The replacement starts where the first ball did, but it gets no Respawner, so
                // the chain ends with its landing.
                o->transform()->localPosition = {0, 1.5f, 70};
                o->AddComponent<SphereCollider>();
                o->AddComponent<Rigidbody>();
                gameObject()->SetActive(false);
            }
        }
    };
    Rigidbody* first = ball({0, 1.5f, 70});
    first->gameObject()->AddComponent<Respawner>();
    // Each drop of 1 unit takes about 0.45 s under gravity of 9.81, so 1.5 s covers both falls and
    // some time to settle.
    world.run(1.5f, 0.02f);
    GameObject* next = world.find("Next");
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR(next->transform()->position().y, 0.5f, 0.03f);
    EXPECT_EQ(world.find("Ball"), nullptr);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// A world service that only comes into being inside a physics callback.
struct LateService : WorldSystem {
    explicit LateService(World&) {}
    // Counted by fixedStep, so the test can tell a service that was merely created from one that
    // is also being stepped.
    int steps = 0;
    void fixedStep(float) override { ++steps; }
};

TEST(PhysicsCallbacks, MayCreateTheWorldsFirstInstanceOfAnotherService) {
    struct Summoner : Component {
        void OnCollisionEnter(const Collision&) override {
            // Enough new services to make the world's list of hooks grow while it is being walked.
            world().system<LateService>();
            world().system<Physics>();
        }
    };
    World world;
    World::Scope scope(world);
    test::buildPhysicsScene(world);
    GameObject* ball = world.createObject("Ball");
    ball->transform()->localPosition = {0, 0.6f, 60};
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<Rigidbody>();
    ball->AddComponent<Summoner>();
    world.run(0.5f, 0.02f);
    // Looked up with findSystem so that the check itself does not bring the service into being.
    ASSERT_NE(world.findSystem<LateService>(), nullptr);
    // Being created in the middle of a step must not keep the service out of the steps that
    // follow.
    EXPECT_GT(world.findSystem<LateService>()->steps, 0);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// Every world simulates alike: the same drops give the same callbacks in the same order and the same
// poses, wherever the objects happen to live in memory.
TEST(PhysicsDeterminism, TwoWorldsReplayTheSamePileExactly) {
    struct Journal : Component {
        // Borrowed from the test, and shared by all the balls of one run, so the order of
        // callbacks between objects is recorded too. It must be set before the first step, as the
        // callbacks use it unchecked.
        std::vector<std::string>* lines = nullptr;
        void OnCollisionEnter(const Collision& c) override {
            // Names are logged rather than pointers, since addresses would differ between two
            // worlds that behave alike.
            lines->push_back(gameObject()->name + " hit " + c.collider->gameObject()->name);
        }
        void OnTriggerEnter(Collider& other) override {
            lines->push_back(gameObject()->name + " in " + other.gameObject()->name);
        }
    };
    // Each call builds and tears down its own world, and just the log and the final poses outlive
    // it.
    auto run = [](std::vector<std::string>& lines, std::vector<Vector3>& poses) {
        World world;
        World::Scope scope(world);
        test::buildPhysicsScene(world);
        GameObject* zone = test::addBox(world, "Zone", {0, 1, 60}, {3, 2, 3});
        zone->GetComponent<BoxCollider>()->isTrigger = true;
        std::vector<Transform*> balls;
        for (int i = 0; i < 12; ++i) {
            GameObject* o = world.createObject("Ball" + std::to_string(i));
            // Balls start 1.1 apart in height, more than their diameter of 1, so none overlap at
            // first: ball 0 is at y 2 and ball 11 at y 14.1. The small shifts in x and z make the
            // pile topple instead of balancing as a column.
            o->transform()->localPosition = {0.3f * (i % 3), 2.0f + 1.1f * i, 60 + 0.2f * (i % 2)};
            o->AddComponent<SphereCollider>()->radius = 0.5f;
            o->AddComponent<Rigidbody>();
            o->AddComponent<Journal>()->lines = &lines;
            balls.push_back(o->transform());
        }
        world.run(3, 0.02f);
        for (Transform* t : balls)
            poses.push_back(t->position());
    };
    std::vector<std::string> linesA, linesB;
    std::vector<Vector3> posesA, posesB;
    run(linesA, posesA);
    run(linesB, posesB);
    // Guards against an empty success: two logs with nothing in them would be equal as well. More
    // than 24 lines means over two for each of the 12 balls.
    EXPECT_GT(linesA.size(), 24u);
    EXPECT_EQ(linesA, linesB);
    EXPECT_EQ(posesA, posesB);
}

}  // namespace
}  // namespace sk
