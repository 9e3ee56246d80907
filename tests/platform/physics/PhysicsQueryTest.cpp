// Ray, sphere and capsule casts and sphere overlaps: what they hit, what they leave out, what they report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

using test::PhysicsScene;

// Every query test gets its own world with the standard scene, stepped once before the first
// query. The scope is declared after the world, so it closes before the world is destroyed.
struct PhysicsQueryTest : ::testing::Test {
    World world;
    PhysicsScene scene;
    World::Scope scope{world};
    void SetUp() override {
        scene = test::buildPhysicsScene(world);
        world.step(0.02f);
    }
    // Compares by pointer, which lets the overlap tests ask for a collider without relying on the
    // order of the results.
    static bool contains(const std::vector<Collider*>& v, const Collider* c) {
        return std::find(v.begin(), v.end(), c) != v.end();
    }
};

TEST_F(PhysicsQueryTest, ARayReportsTheNearestSurface) {
    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({0, 1, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.gameObject(), scene.wall);
    EXPECT_EQ(hit.collider, scene.wall->GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.point.x, PhysicsScene::wallFaceX, 1e-3f);
    EXPECT_NEAR(hit.point.y, 1, 1e-3f);
    // The ray starts at x 0 along +x, so the distance equals the x of the wall's face.
    EXPECT_NEAR(hit.distance, PhysicsScene::wallFaceX, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
    // The wall is static, so the hit names a collider but no body.
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // Too short, or pointing away: nothing.
    EXPECT_FALSE(world.system<Physics>().raycast({0, 1, 0}, {1, 0, 0}, hit, 4.9f));
    // Straight up from this spot there is nothing to hit, even without a distance limit.
    EXPECT_FALSE(world.system<Physics>().raycast({0, 1, 0}, {0, 1, 0}, hit));
    // The ramp's surface is tilted by its angle.
    ASSERT_TRUE(world.system<Physics>().raycast({4, 10, PhysicsScene::laneRamp30}, Vec3::down, hit));
    EXPECT_EQ(hit.gameObject(), scene.ramp30);
    EXPECT_NEAR(Vec3::Angle(hit.normal, Vec3::up), 30, 0.1f);
    // At x 4 the surface has risen over 2 units of run: 2 * tan(30°) is about 1.155.
    EXPECT_NEAR(hit.point.y, 2 * std::tan(30 * Mathf::Deg2Rad), 1e-2f);
}

TEST_F(PhysicsQueryTest, MalformedQueriesFindNothing) {
    RaycastHit hit;
    // A NaN fails every ordered comparison, so a plain check such as "less than zero" would let it
    // through; that is why it is tried separately from the negative values.
    const float nan = std::nanf("");
    EXPECT_FALSE(world.system<Physics>().raycast({0, 1, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(world.system<Physics>().raycast({nan, 1, 0}, {1, 0, 0}, hit));
    EXPECT_FALSE(world.system<Physics>().raycast({0, 1, 0}, {1, 0, 0}, hit, nan));
    EXPECT_FALSE(world.system<Physics>().raycast({0, 1, 0}, {1, 0, 0}, hit, -1));
    EXPECT_FALSE(world.system<Physics>().sphereCast({0, 1, 0}, -1, {1, 0, 0}, hit));
    EXPECT_FALSE(world.system<Physics>().sphereCast({0, 1, 0}, nan, {1, 0, 0}, hit));
    // A zero radius finds nothing here, although the query itself is not an error.
    EXPECT_TRUE(world.system<Physics>().overlapSphere({0, 1, 0}, 0).empty());
    EXPECT_TRUE(world.system<Physics>().overlapSphere({0, 1, 0}, nan).empty());
}

TEST_F(PhysicsQueryTest, EachQueryLeavesOutLayerTwoAndTriggersUnlessAsked) {
    // Along +x from the origin the ray meets the zone at x 1.75, then this box at x 2.75, then the
    // wall. Each combination of mask and trigger setting should therefore stop at a different one
    // of the three.
    GameObject* hidden = test::addBox(world, "Hidden", {3, 1, 0}, {0.5f, 2, 2});
    hidden->layer = Physics::IgnoreRaycastLayer;
    GameObject* zone = test::addBox(world, "Zone", {2, 1, 0}, {0.5f, 2, 2});
    zone->GetComponent<BoxCollider>()->isTrigger = true;
    // The step comes after the layer and trigger flag are set, so the queries below run against
    // the finished setup.
    world.step(0.02f);
    Collider* hiddenBox = hidden->GetComponent<BoxCollider>();
    Collider* zoneBox = zone->GetComponent<BoxCollider>();

    using Query = std::function<Collider*(int mask, QueryTriggerInteraction q)>;
    const Vector3 origin{0, 1, 0};
    struct Case {
        const char* name;
        Query query;
    };
    // The three casts are wrapped in one signature that returns the collider or null, so the same
    // expectations run against each of them.
    const Case cases[] = {
        {"ray",
         [&](int mask, QueryTriggerInteraction q) {
             RaycastHit h;
             return world.system<Physics>().raycast(origin, Vec3::right, h, 100, mask, q) ? h.collider
                                                                                          : nullptr;
         }},
        {"sphere",
         [&](int mask, QueryTriggerInteraction q) {
             RaycastHit h;
             return world.system<Physics>().sphereCast(origin, 0.3f, Vec3::right, h, 100, mask, q)
                        ? h.collider
                        : nullptr;
         }},
        {"capsule",
         [&](int mask, QueryTriggerInteraction q) {
             // An upright capsule whose end centres lie 0.3 above and below the origin, moved
             // sideways along the same path as the ray and the sphere.
             RaycastHit h;
             return world.system<Physics>().capsuleCast(origin + Vector3(0, -0.3f, 0),
                                                        origin + Vector3(0, 0.3f, 0), 0.3f, Vec3::right, h,
                                                        100, mask, q)
                        ? h.collider
                        : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.query(Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal),
                  scene.wall->GetComponent<BoxCollider>());
        // Layer 2 is now included and triggers are not, so the cast passes the zone and stops at
        // the hidden box.
        EXPECT_EQ(c.query(Physics::AllLayers, QueryTriggerInteraction::Ignore), hiddenBox);
        // With triggers asked for, the zone is the nearest, ahead of both the hidden box and the
        // wall.
        EXPECT_EQ(c.query(Physics::DefaultRaycastLayers, QueryTriggerInteraction::Collide), zoneBox);
        EXPECT_EQ(c.query(1 << 5, QueryTriggerInteraction::Collide), nullptr);  // nothing is on layer 5
    }
    // From here on, queries that leave the trigger setting at its default take it from this flag,
    // so the plain raycast below stops at the zone.
    world.system<Physics>().queriesHitTriggers = true;
    RaycastHit h;
    ASSERT_TRUE(world.system<Physics>().raycast(origin, Vec3::right, h));
    EXPECT_EQ(h.collider, zoneBox);

    // The sphere spans x 1.5 to 3.5 and so reaches both boxes; what is missing from the list was
    // filtered out, not out of range.
    const auto near = world.system<Physics>().overlapSphere({2.5f, 1, 0}, 1);
    EXPECT_FALSE(contains(near, hiddenBox));
    EXPECT_TRUE(contains(near, zoneBox));  // queriesHitTriggers is on
    // An explicit Ignore wins over the global flag, which is still on.
    const auto all = world.system<Physics>().overlapSphere({2.5f, 1, 0}, 1, Physics::AllLayers,
                                                           QueryTriggerInteraction::Ignore);
    EXPECT_TRUE(contains(all, hiddenBox));
    EXPECT_FALSE(contains(all, zoneBox));
}

TEST_F(PhysicsQueryTest, ACastDoesNotReportTheColliderItStartsIn) {
    // A pillar in front of the wall; every cast starts inside it.
    GameObject* pillar = test::addBox(world, "Pillar", {1, 1, 0}, {1, 2, 1});
    // Stepped before the first cast so that the pillar is in place for all of them.
    world.step(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({1, 1, 0}, Vec3::right, hit));
    EXPECT_EQ(hit.gameObject(), scene.wall);
    ASSERT_TRUE(world.system<Physics>().sphereCast({1, 1, 0}, 0.2f, Vec3::right, hit));
    EXPECT_EQ(hit.gameObject(), scene.wall);
    // The sphere's centre starts at x 1 and stops one radius short of the wall, hence the 1 and
    // the 0.2 taken off.
    EXPECT_NEAR(hit.distance, PhysicsScene::wallFaceX - 1 - 0.2f, 1e-2f);
    ASSERT_TRUE(world.system<Physics>().capsuleCast({1, 0.8f, 0}, {1, 1.2f, 0}, 0.2f, Vec3::right, hit));
    EXPECT_EQ(hit.gameObject(), scene.wall);
    // From outside, the pillar is what is hit.
    ASSERT_TRUE(world.system<Physics>().raycast({-1, 1, 0}, Vec3::right, hit));
    EXPECT_EQ(hit.gameObject(), pillar);
    // The pillar's near face is at x 0.5, which is 1.5 from the start at x -1.
    EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
}

TEST_F(PhysicsQueryTest, ShapeCastsStopWhereTheShapeTouches) {
    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().sphereCast({0, 1, 0}, 0.5f, Vec3::right, hit));
    EXPECT_EQ(hit.gameObject(), scene.wall);
    // The distance is how far the centre travelled, so it is one radius less than to the wall,
    // while the hit point lies on the wall's face itself.
    EXPECT_NEAR(hit.distance, PhysicsScene::wallFaceX - 0.5f, 1e-2f);
    EXPECT_NEAR(hit.point.x, PhysicsScene::wallFaceX, 1e-2f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
    // A lying capsule reaches the wall with its end cap.
    ASSERT_TRUE(world.system<Physics>().capsuleCast({-1, 1, 0}, {1, 1, 0}, 0.25f, Vec3::right, hit));
    // The leading end centre is at x 1 and its cap reaches 0.25 further, so 1.25 of the way is
    // already covered at the start.
    EXPECT_NEAR(hit.distance, PhysicsScene::wallFaceX - 1.25f, 1e-2f);
    // Up from the floor of the ceiling lane: the ceiling.
    ASSERT_TRUE(
        world.system<Physics>().sphereCast({0, 1, PhysicsScene::laneCeiling}, 0.4f, Vec3::up, hit, 2));
    EXPECT_EQ(hit.gameObject(), scene.ceiling);
    // From y 1, the sphere's top touches the ceiling after the gap less its radius of 0.4. That
    // length lies between the limit of 2 used here and the limit of 1 below, which must miss.
    EXPECT_NEAR(hit.distance, PhysicsScene::ceilingBottom - 1 - 0.4f, 1e-2f);
    EXPECT_FALSE(
        world.system<Physics>().sphereCast({0, 1, PhysicsScene::laneCeiling}, 0.4f, Vec3::up, hit, 1));
}

TEST_F(PhysicsQueryTest, OverlapSphereListsEachTouchedColliderOnce) {
    // The centre is 0.5 from the wall and 0.2 above the floor, both less than the radius of 0.6.
    // The exact count of 2 would catch a collider listed twice.
    const auto found = world.system<Physics>().overlapSphere({PhysicsScene::wallFaceX - 0.5f, 0.2f, 0}, 0.6f);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(contains(found, scene.wall->GetComponent<BoxCollider>()));
    EXPECT_TRUE(contains(found, scene.floor->GetComponent<BoxCollider>()));
    EXPECT_TRUE(world.system<Physics>().overlapSphere({0, 3, 0}, 0.5f).empty());
    // A sphere wholly inside a box overlaps it.
    const auto inside = world.system<Physics>().overlapSphere({PhysicsScene::wallFaceX + 0.5f, 2, 0}, 0.2f);
    // No surface of the box is within the sphere's reach here, so a test against faces alone would
    // miss it.
    EXPECT_TRUE(contains(inside, scene.wall->GetComponent<BoxCollider>()));
}

TEST_F(PhysicsQueryTest, HitsOnABodyNameTheChildColliderAndTheBody) {
    // A body with two child boxes side by side, held still.
    GameObject* vehicle = world.createObject("Vehicle");
    vehicle->transform()->localPosition = {0, 3, 60};
    auto* body = vehicle->AddComponent<Rigidbody>();
    // Frozen and without gravity, the vehicle stays at y 3, and the heights below can be worked
    // out from that.
    body->setConstraints(RigidbodyConstraints::FreezeAll);
    body->setUseGravity(false);
    GameObject* front = test::addBox(world, "Front", {0, 0, 1}, {1, 1, 1});
    GameObject* back = test::addBox(world, "Back", {0, 0, -1}, {1, 1, 1});
    // Passing false keeps the local offsets, so the boxes move along with the vehicle to z 61 and
    // z 59.
    front->transform()->SetParent(vehicle->transform(), false);
    back->transform()->SetParent(vehicle->transform(), false);
    // Colliders that were enabled before the parent was set join the body when re-enabled.
    front->SetActive(false);
    // Switching the child off and on again makes its collider look for its body anew, now that the
    // vehicle is its parent.
    front->SetActive(true);
    back->SetActive(false);
    back->SetActive(true);
    world.step(0.02f);
    // The two child boxes add one body between them, not one each.
    EXPECT_EQ(world.system<Physics>().bodyCount(), 3u);  // the platform, the crate and this one

    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 61}, Vec3::down, hit));
    EXPECT_EQ(hit.collider, front->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody(), body);
    // For a collider on a body the hit gives the body's Transform, while hit.collider still tells
    // which child was struck.
    EXPECT_EQ(hit.transform(), vehicle->transform());
    // The box is centred at y 3 and is 1 high, so its top is at 3.5.
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 59}, Vec3::down, hit));
    EXPECT_EQ(hit.collider, back->GetComponent<BoxCollider>());
    // The boxes cover z 58.5 to 59.5 and 60.5 to 61.5, leaving z 60 open. A length of 7.5 from y
    // 10 ends at y 2.5, level with their undersides and above the floor, so a hit could come from
    // nothing but a filled gap.
    EXPECT_FALSE(
        world.system<Physics>().raycast({0, 10, 60}, Vec3::down, hit, 7.5f));  // the gap between them

    // Putting the whole vehicle on layer 2 hides it from the default mask.
    vehicle->layer = front->layer = back->layer = Physics::IgnoreRaycastLayer;
    // No step is taken after the layers change, so the filter must read the layer as it is at the
    // time of the query.
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 61}, Vec3::down, hit));
    EXPECT_EQ(hit.gameObject(), scene.floor);

    // The boxes' inner faces are 0.5 from the centre, well within the radius of 1.2, and both
    // colliders must be listed although they share one body.
    const auto overlaps = world.system<Physics>().overlapSphere({0, 3, 60}, 1.2f, Physics::AllLayers);
    EXPECT_TRUE(contains(overlaps, front->GetComponent<BoxCollider>()));
    EXPECT_TRUE(contains(overlaps, back->GetComponent<BoxCollider>()));

    // A child switched off is gone from the next query, before any step, and the other keeps its name.
    front->SetActive(false);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 61}, Vec3::down, hit, 100, Physics::AllLayers));
    EXPECT_EQ(hit.gameObject(), scene.floor);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 59}, Vec3::down, hit, 100, Physics::AllLayers));
    // Removing the first child must not shift how the remaining shape is matched to its collider.
    EXPECT_EQ(hit.collider, back->GetComponent<BoxCollider>());
}

TEST_F(PhysicsQueryTest, BoundsFollowTheTransformAndGiveTheClosestPoint) {
    BoxCollider* wall = scene.wall->GetComponent<BoxCollider>();
    const Bounds b = wall->bounds();
    EXPECT_NEAR(b.min().x, PhysicsScene::wallFaceX, 1e-4f);
    EXPECT_NEAR(b.max().y, 4, 1e-4f);
    // Each axis is clamped to the bounds on its own: x 0 moves up to the wall's face, y 1 is
    // already inside and stays, and z 7 comes back to 5.
    const Vector3 p = wall->ClosestPointOnBounds({0, 1, 7});
    EXPECT_NEAR(p.x, PhysicsScene::wallFaceX, 1e-4f);
    EXPECT_NEAR(p.y, 1, 1e-4f);
    EXPECT_NEAR(p.z, 5, 1e-4f);
    // A point inside the bounds is its own closest point.
    EXPECT_EQ(wall->ClosestPointOnBounds({5.5f, 1, 0}), Vector3(5.5f, 1, 0));
    // A turned box grows its axis-aligned bounds.
    GameObject* turned = test::addBox(world, "Turned", {0, 5, 0}, {2, 2, 2}, {0, 45, 0});
    // Turned by 45 degrees about y, half-sides of 1 reach cos 45° + sin 45° = 1.414 along x, while
    // the half-height stays 1. No step has run since the box was added, so its bounds come from
    // the current Transform.
    const Bounds tb = turned->GetComponent<BoxCollider>()->bounds();
    EXPECT_NEAR(tb.extents.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(tb.extents.y, 1, 1e-4f);
    // Moving a collider's Transform moves what queries see from the next step on.
    scene.wall->transform()->localPosition.x += 10;
    world.step(0.02f);
    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({0, 1, 0}, Vec3::right, hit));
    // The wall moved 10 along x, so the same ray is longer by exactly that.
    EXPECT_NEAR(hit.distance, PhysicsScene::wallFaceX + 10, 1e-3f);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

TEST_F(PhysicsQueryTest, CorruptTransformsAreRefusedAndTheRestCarriesOn) {
    // A replicated position gone bad (NaN, infinity) must not reach Bullet's broadphase.
    const float nan = std::nanf("");
    GameObject* remote = test::addBox(world, "RemoteHitBox", {0, 1, 60}, {1, 1, 1});
    world.step(0.02f);
    Rigidbody* rb = world.createObject("Ball")->AddComponent<Rigidbody>();
    rb->gameObject()->AddComponent<SphereCollider>();
    rb->transform()->localPosition = {3, 5, 60};
    CharacterController* cc = test::addCharacter(world, {-3, 0.05f, 60});
    // This step gives the box, the body and the character a valid pose first, so there is a last
    // good place to fall back on once the bad values arrive.
    world.step(0.02f);

    remote->transform()->localPosition = {nan, 1, 60};
    // Infinity is tried as well as NaN, since a check for NaN alone would accept it.
    rb->transform()->localPosition = {Mathf::Infinity, 5, 60};
    cc->transform()->localPosition = {nan, 0, 60};
    world.run(0.5f, 0.02f);
    // With no valid position to start from, the character's move reports no contact instead of
    // spreading the NaN.
    EXPECT_EQ(cc->Move({1, 0, 0}), CollisionFlags::None);

    RaycastHit hit;
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 60}, Vec3::down, hit));
    EXPECT_EQ(hit.gameObject(), remote);  // still where it last was
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 1, 0}, Vec3::right, hit));
    // One corrupt object must not spoil queries against the others.
    EXPECT_EQ(hit.gameObject(), scene.wall);
    EXPECT_FALSE(world.system<Physics>().overlapSphere({0, 1, 60}, 0.6f).empty());

    // Set right again, everything follows its Transform once more.
    remote->transform()->localPosition = {0, 3, 60};
    // Recovery needs no re-enabling: a finite position and one step are enough for the box to
    // follow its Transform again.
    world.step(0.02f);
    ASSERT_TRUE(world.system<Physics>().raycast({0, 10, 60}, Vec3::down, hit));
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

TEST(RigidbodyMotion, RelativeTorqueAndPointVelocity) {
    World world;
    World::Scope scope(world);
    GameObject* o = world.createObject("Spinner");
    o->transform()->localRotation = Quat::Euler(0, 90, 0);  // local +z is world +x
    o->AddComponent<BoxCollider>();
    Rigidbody* rb = o->AddComponent<Rigidbody>();
    rb->setUseGravity(false);
    // VelocityChange sets aside mass and inertia, so the body should turn at 2 rad/s whatever the
    // box's inertia is. Given about local +z, the spin must appear about world +x, which tells it
    // apart from a torque applied in world axes.
    rb->AddRelativeTorque({0, 0, 2}, ForceMode::VelocityChange);
    // The velocities are read after a step, once the torque has been applied.
    world.step(0.02f);
    EXPECT_NEAR(rb->angularVelocity().x, 2, 5e-3f);  // less a little angular drag
    EXPECT_NEAR(rb->angularVelocity().z, 0, 1e-3f);
    // Spinning about +x at 2 rad/s, a point 1 up moves along +z at 2.
    const Vector3 v = rb->GetPointVelocity(rb->position() + Vector3(0, 1, 0));
    // The velocity is the cross product of spin and offset: (2, 0, 0) x (0, 1, 0) = (0, 0, 2).
    // With the operands reversed, z would come out as -2. Gravity is off, so no falling speed is
    // mixed into y.
    EXPECT_NEAR(v.z, 2, 1e-2f);
    EXPECT_NEAR(v.y, 0, 1e-2f);
}

}  // namespace
}  // namespace sk
