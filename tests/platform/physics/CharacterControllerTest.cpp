// The capsule character controller on the shared scene: ground, walls, ceilings, ramps, steps, contacts.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

using test::PhysicsScene;

// Records every contact a controller reports.
struct HitRecorder : Component {
    // Grows in the order of the reports and is never cleared, so floor contacts stand among those
    // with walls.
    std::vector<ControllerColliderHit> hits;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override { hits.push_back(hit); }
};

// Each test gets a fresh fixture and so its own world and scene; nothing it moves or ignores
// reaches the next test.
struct CharacterControllerTest : ::testing::Test {
    World world;
    PhysicsScene scene;
    void SetUp() override {
        scene = test::buildPhysicsScene(world);
        // One step is taken before any test body, so characters are added to a world that has
        // already run with the scene in it.
        world.step(0.02f);
    }
    // A character standing at (x, 0, lane), settled onto the floor.
    CharacterController* stand(float x, float lane) {
        World::Scope scope(world);
        CharacterController* cc = test::addCharacter(world, {x, 0.05f, lane});
        // Moves down 0.3 from a height of 0.05, further than the gap, so the character ends in
        // contact with the floor.
        cc->Move({0, -0.3f, 0});
        return cc;
    }
    // The object's position is the bottom of the capsule; the standing head is 2 above it.
    Vector3 feet(const CharacterController* cc) const { return cc->transform()->position(); }
};

TEST_F(CharacterControllerTest, StandingOnTheFloorSetsBelowAndStaysOnIt) {
    World::Scope scope(world);
    CharacterController* cc = stand(-5, PhysicsScene::laneWall);
    // Added after stand(), so the settling move is not among the recorded hits.
    auto* rec = cc->gameObject()->AddComponent<HitRecorder>();
    for (int i = 0; i < 20; ++i) {
        // Keeps pressing down: each move has to find the floor again and report nothing but Below.
        const CollisionFlags flags = cc->Move({0, -0.3f, 0});
        EXPECT_EQ(flags, CollisionFlags::Below);
        world.step(0.02f);
    }
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(feet(cc).y, 0, 0.02f);
    EXPECT_NEAR(feet(cc).x, -5, 1e-4f);
    // Must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(rec->hits.empty());
    const ControllerColliderHit& hit = rec->hits.back();
    EXPECT_EQ(hit.gameObject(), scene.floor);
    EXPECT_EQ(hit.controller, cc);
    EXPECT_GT(hit.normal.y, 0.99f);
    EXPECT_LT(hit.moveDirection.y, -0.99f);
    EXPECT_NEAR(hit.point.y, 0, 0.02f);
    EXPECT_EQ(hit.rigidbody(), nullptr);
}

TEST_F(CharacterControllerTest, WalkingIntoAWallSlidesAlongIt) {
    World::Scope scope(world);
    CharacterController* cc = stand(3, PhysicsScene::laneWall - 3);
    auto* rec = cc->gameObject()->AddComponent<HitRecorder>();
    // Diagonally into the wall: the x part is stopped, the z part carries on.
    const CollisionFlags last = test::walk(world, *cc, {4, 0, 4}, 1.0f);
    EXPECT_TRUE(hasFlag(last, CollisionFlags::Sides));
    EXPECT_TRUE(hasFlag(last, CollisionFlags::Below));
    // The centre can come no nearer to the wall than the radius of 0.4. The next line sets the
    // other limit, so the character must rest within 0.05 of touching.
    EXPECT_LE(feet(cc).x, PhysicsScene::wallFaceX - 0.4f + 1e-3f);
    EXPECT_GT(feet(cc).x, PhysicsScene::wallFaceX - 0.45f);
    // Four units per second for one second would be 4 along z without a wall; losing more than
    // half a unit would mean that the wall also brakes the sliding.
    EXPECT_GT(feet(cc).z, PhysicsScene::laneWall - 3 + 3.5f);
    EXPECT_NEAR(feet(cc).y, 0, 0.02f);
    bool wallTouched = false;
    // Filters by object, because the same walk also records contacts with the floor.
    for (const auto& h : rec->hits)
        if (h.gameObject() == scene.wall) {
            wallTouched = true;
            EXPECT_NEAR(h.normal.x, -1, 1e-3f);
        }
    EXPECT_TRUE(wallTouched);
}

TEST_F(CharacterControllerTest, ACornerHoldsTheCharacterWithoutPushingItThrough) {
    World::Scope scope(world);
    // A second wall across the end of the first makes a corner at (wallFaceX, 3).
    test::addBox(world, "Side", {PhysicsScene::wallFaceX - 2, 2, PhysicsScene::laneWall + 3.5f}, {4, 4, 1});
    world.step(0.02f);
    CharacterController* cc = stand(3, PhysicsScene::laneWall);
    // Each round asks for another 3 units along both axes, so a character that crept a little into
    // the corner each time would be caught in a later round.
    for (int round = 0; round < 3; ++round) {
        test::walk(world, *cc, {5, 0, 5}, 0.6f);
        const Vector3 p = feet(cc);
        EXPECT_LE(p.x, PhysicsScene::wallFaceX - 0.4f + 1e-3f);
        // The side wall is 1 thick and centred at 3.5, so its near face is at 3, and the radius
        // keeps the character's centre 0.4 before it.
        EXPECT_LE(p.z, PhysicsScene::laneWall + 3 - 0.4f + 1e-3f);
        EXPECT_GT(p.x, PhysicsScene::wallFaceX - 0.45f);
        EXPECT_GT(p.z, PhysicsScene::laneWall + 3 - 0.45f);
        EXPECT_NEAR(p.y, 0, 0.02f);
    }
    EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
}

TEST_F(CharacterControllerTest, JumpingIntoTheCeilingSetsAbove) {
    World::Scope scope(world);
    CharacterController* cc = stand(0, PhysicsScene::laneCeiling);
    CollisionFlags flags = CollisionFlags::None;
    int moves = 0;
    // The limit of 20 moves, 4 units in all, ends the loop even if the ceiling is never reported.
    while (!hasFlag(flags, CollisionFlags::Above) && moves < 20) {
        flags = cc->Move({0, 0.2f, 0});
        ++moves;
    }
    EXPECT_TRUE(hasFlag(flags, CollisionFlags::Above));
    EXPECT_FALSE(cc->isGrounded());
    // The head (feet + 2) stops just under the ceiling.
    EXPECT_LE(feet(cc).y + 2, PhysicsScene::ceilingBottom + 1e-3f);
    // Together with the line before, this leaves a window of about 0.05: the head must reach the
    // ceiling and not stop far below it.
    EXPECT_GT(feet(cc).y + 2, PhysicsScene::ceilingBottom - 0.05f);
    // The same jump in the open meets nothing.
    CharacterController* free = stand(-5, PhysicsScene::laneWall);
    // Moving up from the floor must report no contact at all, not even Below for the ground it
    // leaves.
    EXPECT_EQ(free->Move({0, 0.2f, 0}), CollisionFlags::None);
    EXPECT_NEAR(feet(free).y, 0.2f, 0.02f);
}

TEST_F(CharacterControllerTest, RampsAndStepsAreClimbedOnlyWithinTheirLimits) {
    struct Case {
        const char* name;
        float lane;
        bool climbs;
        float seconds;    // of walking at 3 u/s from x = 0
        float minHeight;  // reached by a climber
    };
    // Each climb is paired with an obstacle of the same kind that is too steep or too high.
    // minHeight is read only for climbers.
    const Case cases[] = {
        {"30 degree ramp", PhysicsScene::laneRamp30, true, 2, 2.3f - 0.05f},
        {"60 degree ramp", PhysicsScene::laneRamp60, false, 2, 0},
        {"0.2 step", PhysicsScene::laneLowStep, true, 1.5f, PhysicsScene::lowStepHeight - 0.02f},
        {"0.5 step", PhysicsScene::laneHighStep, false, 1.5f, 0},
    };
    World::Scope scope(world);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterController* cc = stand(0, c.lane);
        test::walk(world, *cc, {3, 0, 0}, c.seconds);
        const Vector3 p = feet(cc);
        if (c.climbs) {
            EXPECT_GT(p.y, c.minHeight);
            // A climber must also keep its pace: 2 seconds at 3 units make 6, so it has to pass
            // 5.8.
            EXPECT_GT(p.x, c.seconds * 3 - 0.2f);
        } else {
            EXPECT_LT(p.y, 0.1f);
            // One that cannot climb must be stopped early as well as stay low; unhindered it would
            // get to 6 or 4.5.
            EXPECT_LT(p.x, 3.2f);
            EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
        }
        EXPECT_TRUE(cc->isGrounded());
        // The character is removed and the world stepped before the next case, so earlier walkers
        // do not pile up in the scene.
        world.destroy(cc->gameObject());
        world.step(0.02f);
    }
}

TEST_F(CharacterControllerTest, ARisingPlatformLiftsTheCharacterStandingOnIt) {
    World::Scope scope(world);
    Transform* platform = scene.platform->transform();
    platform->localPosition.x = -20;  // away from the crate
    world.step(0.02f);
    CharacterController* cc =
        test::addCharacter(world, {-20, PhysicsScene::platformTop + 0.05f, PhysicsScene::lanePlatform});
    cc->Move({0, -0.3f, 0});
    ASSERT_TRUE(cc->isGrounded());
    for (int i = 0; i < 50; ++i) {
        // Rises 0.02 in each of 50 steps, 1 unit in all, which is the height expected at the end.
        // The world steps between the lift and the move, so the controller meets the platform at
        // its new place.
        platform->localPosition.y += 0.02f;
        world.step(0.02f);
        cc->Move({0, -0.3f, 0});
    }
    EXPECT_NEAR(feet(cc).y, PhysicsScene::platformTop + 1, 0.03f);
    EXPECT_TRUE(cc->isGrounded());
}

TEST_F(CharacterControllerTest, VelocityIsTheDisplacementOverTheFrame) {
    World::Scope scope(world);
    CharacterController* cc = stand(-5, PhysicsScene::laneWall);
    world.step(0.02f);  // deltaTime is now 0.02
    // The x part is 0.1 over 0.02 seconds, so 5. The 0.3 down is blocked by the floor and must not
    // count: velocity comes from the distance covered, not the one asked for.
    cc->Move({0.1f, -0.3f, 0});
    EXPECT_NEAR(cc->velocity().x, 5, 1e-2f);
    EXPECT_NEAR(cc->velocity().y, 0, 1e-2f);
}

TEST_F(CharacterControllerTest, AnOverlappingCapsuleIsPushedOut) {
    World::Scope scope(world);
    // Starts with its feet 0.3 below the floor's surface. The single move is only 0.01, so nearly
    // all of the change in height has to come from the push out.
    CharacterController* cc = test::addCharacter(world, {-5, -0.3f, 0});
    cc->Move({0, -0.01f, 0});
    EXPECT_GT(feet(cc).y, -0.02f);
    EXPECT_LT(feet(cc).y, 0.02f);
}

TEST_F(CharacterControllerTest, ADisabledControllerNeitherMovesNorIsSeen) {
    World::Scope scope(world);
    CharacterController* cc = stand(-5, PhysicsScene::laneWall);
    RaycastHit hit;
    // The ray falls from a height of 5 and must meet the top of the capsule at 2 before it can
    // reach the floor.
    ASSERT_TRUE(world.system<Physics>().raycast({-5, 5, 0}, Vec3::down, hit));
    EXPECT_EQ(hit.collider, cc);
    EXPECT_NEAR(hit.point.y, 2, 0.02f);

    cc->setEnabled(false);
    const Vector3 before = feet(cc);
    EXPECT_EQ(cc->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(feet(cc), before);
    // No step lies between disabling and this ray, so the controller has to vanish from queries at
    // once; after enabling it again the test steps first.
    ASSERT_TRUE(world.system<Physics>().raycast({-5, 5, 0}, Vec3::down, hit));
    EXPECT_EQ(hit.gameObject(), scene.floor);

    cc->setEnabled(true);
    world.step(0.02f);
    ASSERT_TRUE(world.system<Physics>().raycast({-5, 5, 0}, Vec3::down, hit));
    EXPECT_EQ(hit.collider, cc);
}

TEST_F(CharacterControllerTest, ShrinkingTheCapsuleTakesEffectAtTheNextMove) {
    World::Scope scope(world);
    CharacterController* cc = stand(-5, PhysicsScene::laneWall);
    cc->height = 1;
    // Half the new height, which keeps the bottom of the capsule at the object's position while
    // the top comes down to 1.
    cc->center = {0, 0.5f, 0};
    // Only this move stands between the new size and the ray; the world is not stepped.
    cc->Move({0, -0.3f, 0});
    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({-5, 5, 0}, Vec3::down, hit));
    EXPECT_EQ(hit.collider, cc);
    EXPECT_NEAR(hit.point.y, 1, 0.02f);
}

TEST_F(CharacterControllerTest, IgnoredCollidersArePassedThrough) {
    World::Scope scope(world);
    CharacterController* cc = stand(3, PhysicsScene::laneWall);
    world.system<Physics>().ignoreCollision(*cc, *scene.wall->GetComponent<BoxCollider>());
    // Asks with the two colliders swapped, as an ignored pair has to hold in either order.
    EXPECT_TRUE(world.system<Physics>().ignoringCollision(*scene.wall->GetComponent<BoxCollider>(), *cc));
    test::walk(world, *cc, {4, 0, 0}, 1.0f);
    // From x = 3 the walk covers up to 4 units, enough to end more than 1 beyond the wall's face.
    EXPECT_GT(feet(cc).x, PhysicsScene::wallFaceX + 1);

    world.system<Physics>().ignoreCollision(*cc, *scene.wall->GetComponent<BoxCollider>(), false);
    // A second character, never part of an ignored pair, shows that the wall still blocks others.
    CharacterController* other = stand(3, PhysicsScene::laneWall + 2);
    test::walk(world, *other, {4, 0, 0}, 1.0f);
    EXPECT_LT(feet(other).x, PhysicsScene::wallFaceX);
}

TEST_F(CharacterControllerTest, ATriggerIsWalkedThroughAndAnotherCharacterBlocks) {
    World::Scope scope(world);
    GameObject* zone = test::addBox(world, "Zone", {2, 1, PhysicsScene::lanePlatform + 20}, {1, 2, 4});
    zone->GetComponent<BoxCollider>()->isTrigger = true;
    CharacterController* walker = stand(0, PhysicsScene::lanePlatform + 20);
    test::walk(world, *walker, {3, 0, 0}, 1.0f);
    // The zone reaches from 1.5 to 2.5, so nearly the full 3 units means the walker went right
    // through without being slowed.
    EXPECT_GT(feet(walker).x, 2.9f);

    CharacterController* blocker = stand(8, PhysicsScene::lanePlatform + 20);
    test::walk(world, *walker, {3, 0, 0}, 2.0f);
    // Two radii of 0.4 keep the centres 0.8 apart, with 0.01 allowed. Two seconds at 3 would
    // otherwise take the walker from 3 to 9, past the blocker at 8.
    EXPECT_LT(feet(walker).x, 8 - 0.79f);
    // The blocker must not be pushed along: a character that is walked into stays where it stood.
    EXPECT_NEAR(feet(blocker).x, 8, 1e-4f);
}

}  // namespace
}  // namespace sk
