// SceneView: which shapes a camera sees, where, and in which colour.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/Animation.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/SceneView.h"

namespace sk {
namespace {

// World-space corners of a unit-mesh instance's box.
Bounds boundsOf(const ShapeInstance& s) {
    // The translation column of the model matrix is the centre, because a unit mesh is centred on
    // its own origin.
    Bounds b;
    b.center = Vector3(s.model[3]);
    // Each world axis adds up the absolute reach of the three model columns, halved because a unit
    // mesh reaches 0.5 from its centre. Columns (2, 0, 0) and (0, 3, 0) give extents of 1 in x and
    // 1.5 in y. The absolute values keep a rotated column from cancelling another.
    for (int i = 0; i < 3; ++i)
        b.extents[i] = 0.5f * (std::abs(s.model[0][i]) + std::abs(s.model[1][i]) + std::abs(s.model[2][i]));
    return b;
}

// Each test fills the world w, calls collect() and reads the result from frame. The eye stands at
// (0, 1, -10) and looks along +z, so shapes near the origin are in view. scope refers to w and is
// declared after it, so it is destroyed first.
struct SceneViewTest : ::testing::Test {
    World w;
    World::Scope scope{w};
    Camera* cam = nullptr;
    SceneView view;
    SceneFrame frame;
    void SetUp() override {
        GameObject* eye = w.createObject("Eye");
        eye->transform()->setPosition({0, 1, -10});
        cam = eye->AddComponent<Camera>();
    }
    // The renderer gets a colour but no shape name. What is drawn then follows from the collider a
    // test adds, or from the name it sets itself.
    GameObject* shape(const char* name, Vector3 at) {
        GameObject* o = w.createObject(name);
        o->transform()->setPosition(at);
        o->AddComponent<Renderer>()->color = Color(0.2f, 0.4f, 0.6f, 1);
        return o;
    }
    // The reference points into frame, so the next collect() changes what it shows.
    const std::vector<ShapeInstance>& opaque(Mesh m) { return frame.opaque[static_cast<int>(m)]; }
    void collect() { view.collect(w, *cam, frame); }
};

// The drawn box is compared with the collider's own world bounds, so rendering and physics must
// agree on rotation, scale and offset together.
TEST_F(SceneViewTest, ColliderShapesArePlacedWhereTheColliderIs) {
    GameObject* crate = shape("Crate", {1, 2, 3});
    crate->transform()->setRotation(Quat::Euler({0, 40, 20}));
    // The uneven scale combines with the box's own size and centre: a size of 1 in x becomes 2
    // along the crate's local x axis, before the rotation turns it.
    crate->transform()->localScale = {2, 1, 1};
    auto* box = crate->AddComponent<BoxCollider>();
    box->size = {1, 2, 3};
    box->center = {0, 0.5f, 0};
    GameObject* ball = shape("Ball", {-2, 1, 0});
    auto* sphere = ball->AddComponent<SphereCollider>();
    sphere->radius = 0.75f;
    collect();
    ASSERT_EQ(opaque(Mesh::Cube).size(), 1u);
    ASSERT_EQ(opaque(Mesh::Sphere).size(), 1u);
    // Both casts to Collider* are needed: the braced list can only be deduced when its two pairs
    // have the same type.
    for (auto [s, c] : {std::pair{opaque(Mesh::Cube)[0], static_cast<Collider*>(box)},
                        std::pair{opaque(Mesh::Sphere)[0], static_cast<Collider*>(sphere)}}) {
        const Bounds drawn = boundsOf(s), physical = c->bounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(drawn.center[i], physical.center[i], 1e-4) << c->gameObject()->name;
            EXPECT_NEAR(drawn.extents[i], physical.extents[i], 1e-4) << c->gameObject()->name;
        }
        EXPECT_EQ(s.color, Color(0.2f, 0.4f, 0.6f, 1));
    }
}

// Two capsules are drawn, one upright and offset from its object, one lying along x. Each must
// give one cylinder and two spheres, hence the totals of 2 and 4.
TEST_F(SceneViewTest, ACapsuleIsACylinderBetweenTwoSpheres) {
    GameObject* body = shape("Body", {0, 0, 0});
    auto* cap = body->AddComponent<CapsuleCollider>();
    cap->height = 1.5f;
    cap->radius = 0.35f;
    cap->center = {0, 0.75f, 0};
    GameObject* sideways = shape("Log", {3, 0.5f, 0});
    auto* log = sideways->AddComponent<CapsuleCollider>();
    // Direction 0 lays the capsule along x, so the pieces must be turned as well as moved.
    log->direction = 0;
    log->height = 3;
    log->radius = 0.5f;
    collect();
    ASSERT_EQ(opaque(Mesh::Cylinder).size(), 2u);
    ASSERT_EQ(opaque(Mesh::Sphere).size(), 4u);
    // Together the pieces fill exactly the capsule's bounds.
    for (Collider* c : {static_cast<Collider*>(cap), static_cast<Collider*>(log)}) {
        Bounds all{};
        bool first = true;
        for (Mesh m : {Mesh::Cylinder, Mesh::Sphere})
            for (const ShapeInstance& s : opaque(m)) {
                const Bounds b = boundsOf(s);
                // The frame does not say which collider a piece came from, so a piece is assigned
                // by its centre. This works because the capsules stand three units apart and their
                // bounds do not overlap.
                if (!c->bounds().Contains(b.center)) continue;
                // The first piece replaces the box instead of being added to it, so the starting
                // value of all cannot widen the union.
                if (first)
                    all = b, first = false;
                else
                    all.Encapsulate(b);
            }
        const Bounds want = c->bounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(all.center[i], want.center[i], 1e-4) << c->gameObject()->name;
            EXPECT_NEAR(all.extents[i], want.extents[i], 1e-4) << c->gameObject()->name;
        }
    }
}

// Each object differs from Shown in what should keep it out of the opaque list: a disabled
// renderer, an inactive object, a place behind the eye, no shape, no renderer, or a see-through
// colour.
TEST_F(SceneViewTest, OnlyEnabledRenderersOfActiveObjectsInViewAreDrawn) {
    shape("Shown", {0, 0, 0})->AddComponent<BoxCollider>();
    shape("Off", {1, 0, 0})->AddComponent<BoxCollider>();
    w.find("Off")->GetComponent<Renderer>()->setEnabled(false);
    shape("Inactive", {2, 0, 0})->AddComponent<BoxCollider>();
    w.find("Inactive")->SetActive(false);
    // The eye is at z = -10 and looks towards +z, so this box lies 20 units behind it.
    shape("Behind", {0, 0, -30})->AddComponent<BoxCollider>();
    shape("NoShape", {0, 0, 3});  // a renderer with neither a shape nor a collider
    w.createObject("NoRenderer")->AddComponent<BoxCollider>();
    GameObject* ghost = shape("Ghost", {-1, 0, 0});
    ghost->AddComponent<BoxCollider>();
    // An alpha below 1 moves the shape from the opaque list to the blended one; it is still drawn.
    ghost->GetComponent<Renderer>()->color.a = 0.5f;
    collect();
    ASSERT_EQ(opaque(Mesh::Cube).size(), 1u);
    // An x of 0 rules out Off, Inactive and Ghost, which stand at 1, 2 and -1.
    EXPECT_NEAR(opaque(Mesh::Cube)[0].model[3].x, 0, 1e-5);
    EXPECT_EQ(frame.blended[static_cast<int>(Mesh::Cube)].size(), 1u) << "see-through shapes are drawn after";
    // Only Behind counts as culled. Objects that are switched off or have nothing to draw are
    // passed over without being counted.
    EXPECT_EQ(frame.culled, 1);
}

TEST_F(SceneViewTest, NamedShapesTeamColoursAndTheSun) {
    GameObject* floor = shape("Floor", {0, 0, 0});
    floor->GetComponent<Renderer>()->shape = "plane";
    // Scaled by 2 and 3, a ten-unit plane is 20 by 30 units, which gives the half sizes 10 and 15
    // expected below.
    floor->transform()->localScale = {2, 1, 3};
    GameObject* mate = shape("Mate", {0, 0, 5});
    // The controller gives Mate a shape without a name, drawn with a cylinder like a capsule
    // collider.
    mate->AddComponent<CharacterController>();
    mate->GetComponent<Renderer>()->teamColor = true;
    GameObject* sun = w.createObject("Sun");
    // A turn of 90 degrees about x points the light's forward axis from +z to -y.
    sun->transform()->setRotation(Quat::Euler({90, 0, 0}));
    sun->AddComponent<Light>();
    const Color yellow{1, 0.9f, 0, 1};
    // The function captures yellow by reference and view keeps it, so view may only collect while
    // this test body is running. An empty result means that the object has no team colour.
    view.setTeamColor([&](const GameObject& o) -> std::optional<Color> {
        if (o.name == "Mate") return yellow;
        return std::nullopt;
    });
    collect();
    ASSERT_EQ(opaque(Mesh::Plane).size(), 1u);
    const Bounds plane = boundsOf(opaque(Mesh::Plane)[0]);
    EXPECT_NEAR(plane.extents.x, 10, 1e-4) << "a plane is ten units a side, scaled";
    EXPECT_NEAR(plane.extents.z, 15, 1e-4);
    ASSERT_FALSE(opaque(Mesh::Cylinder).empty());
    EXPECT_EQ(opaque(Mesh::Cylinder)[0].color, yellow);
    EXPECT_NEAR(frame.lights.sunDirection.y, -1, 1e-5) << "the sun shines straight down";
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// The world joints are Hips (1, 1, 0), Chest (1, 1.5, 0) and Hand (1.4, 1.5, 0.3). Both rods are
// therefore 0.5 long, with their middles at (1, 1.25, 0) and (1.2, 1.5, 0.15).
TEST_F(SceneViewTest, ASkeletonRendererDrawsARodFromEveryBoneToItsParentAndABallAtTheEndOfALimb) {
    GameObject* body = w.createObject("Body");
    body->transform()->setPosition({1, 0, 0});
    Transform* rig = w.createObject("Rig", body->transform())->transform();
    Transform* hips = w.createObject("Hips", rig)->transform();
    hips->localPosition = {0, 1, 0};
    Transform* chest = w.createObject("Chest", hips)->transform();
    chest->localPosition = {0, 0.5f, 0};
    Transform* hand = w.createObject("Hand", chest)->transform();
    hand->localPosition = {0.4f, 0, 0.3f};
    // The body is inactive while its components are set up, so the skeleton name and the shape are
    // in place before it becomes active.
    body->SetActive(false);
    auto* anim = body->AddComponent<Animation>();
    anim->skeleton = "Rig";
    auto* r = body->AddComponent<Renderer>();
    r->shape = "skeleton";
    r->color = Color(0.9f, 0.1f, 0.1f, 1);
    body->SetActive(true);
    collect();
    // Rods Hips-Chest and Chest-Hand (the root stands on the ground and gets none); a ball on the hand,
    // the only bone without children.
    ASSERT_EQ(opaque(Mesh::Sphere).size(), 1u);
    ASSERT_EQ(opaque(Mesh::Cylinder).size(), 2u);
    struct Rod {
        Transform *from, *to;
    };
    // The order matters: rod i is compared with cylinder i, so the bones must be drawn from the
    // root outwards.
    const Rod rods[] = {{hips, chest}, {chest, hand}};
    for (size_t i = 0; i < 2; ++i) {
        const ShapeInstance& s = opaque(Mesh::Cylinder)[i];
        const Vector3 a = rods[i].from->position(), b = rods[i].to->position();
        EXPECT_NEAR(Vec3::Distance(Vector3(s.model[3]), (a + b) * 0.5f), 0, 1e-4f) << i;
        // The cylinder's own y axis runs from one joint to the other.
        const Vector3 axis = Vector3(s.model[1]);
        // The cylinder mesh is one unit tall, so the length of its y column is the length of the
        // rod.
        EXPECT_NEAR(Vec3::Magnitude(axis), Vec3::Distance(a, b), 1e-4f) << i;
        EXPECT_NEAR(Vec3::Angle(axis, b - a), 0, 0.05f) << i;
        EXPECT_EQ(s.color, r->color);
    }
    EXPECT_NEAR(Vec3::Distance(Vector3(opaque(Mesh::Sphere)[0].model[3]), hand->position()), 0, 1e-4f);
    // Without an animation player there is nothing to draw.
    body->GetComponent<Animation>()->setEnabled(false);
    w.destroy(anim);
    w.step(0.02f);
    collect();
    // The same frame is filled again, so an empty list also shows that collect() drops the shapes
    // of the call before.
    EXPECT_TRUE(opaque(Mesh::Sphere).empty());
}

// The texture name is only looked up through the function given to view; the colour it returns is
// multiplied into the renderer's own.
TEST_F(SceneViewTest, ANamedTextureTintsItsRendererByTheColourItGives) {
    GameObject* crate = shape("Crate", {0, 1, 0});
    crate->GetComponent<Renderer>()->shape = "box";
    crate->GetComponent<Renderer>()->texture = "paint";
    GameObject* plain = shape("Plain", {2, 1, 0});
    plain->GetComponent<Renderer>()->shape = "box";
    plain->GetComponent<Renderer>()->texture = "unknown";
    view.setTextureColor([](const std::string& name) -> std::optional<Color> {
        if (name == "paint") return Color(0.5f, 1, 0.5f, 1);
        return std::nullopt;
    });
    collect();
    ASSERT_EQ(opaque(Mesh::Cube).size(), 2u);
    // Channel by channel: 0.2 x 0.5 = 0.1, 0.4 x 1 = 0.4, 0.6 x 0.5 = 0.3, and alpha stays 1.
    // Crate comes first because it was created first.
    EXPECT_EQ(opaque(Mesh::Cube)[0].color, Color(0.1f, 0.4f, 0.3f, 1));
    EXPECT_EQ(opaque(Mesh::Cube)[1].color, Color(0.2f, 0.4f, 0.6f, 1))
        << "an unknown texture leaves the colour";
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// Gun hangs below the camera's object and goes to the held lists. Body shares only the root with
// the camera, and whether it is drawn depends on the root's tag.
TEST_F(SceneViewTest, WhatTheCameraHoldsIsDrawnApartAndTheOwnBodyIsNotSeenFromInside) {
    GameObject* me = w.createObject("Me");
    me->tag = "Player";
    me->transform()->setPosition({0, 0, -20});
    GameObject* body = w.createObject("Body", me->transform());
    body->transform()->localPosition = {0, 1, 3};  // in view, as a body seen from behind would be
    body->AddComponent<Renderer>()->shape = "box";
    GameObject* eyes = w.createObject("Eyes", me->transform());
    eyes->transform()->localPosition = {0, 2, 0};
    auto* own = eyes->AddComponent<Camera>();
    own->fieldOfView = 50;
    GameObject* gun = w.createObject("Gun", eyes->transform());
    gun->transform()->localPosition = {0.2f, -0.2f, 0.5f};
    gun->AddComponent<Renderer>()->shape = "box";
    shape("Crate", {0, 1, 0})->GetComponent<Renderer>()->shape = "box";
    struct Case {
        const char* what;
        const char* rootTag;
        size_t world, held;  // cubes with the world, cubes held
    };
    // Seen by the camera of a player: the crate, and the gun held; seen by the camera of anything
    // else (a spectator's view of a copy), the body too.
    const Case cases[] = {{"the local player's eyes", "Player", 1, 1},
                          {"another root's eyes", "Untagged", 2, 1}};
    for (const Case& c : cases) {
        // Only the tag changes between the cases, so it has to be read afresh at each collect().
        // With "Player" the world list holds the crate alone; with "Untagged" it holds crate and
        // body. The gun is held in both.
        me->tag = c.rootTag;
        view.collect(w, *own, frame);
        EXPECT_EQ(opaque(Mesh::Cube).size(), c.world) << c.what;
        EXPECT_EQ(frame.heldOpaque[static_cast<int>(Mesh::Cube)].size(), c.held) << c.what;
    }
    // Held shapes have a near plane of their own; the field of view is the camera's as it is now.
    own->fieldOfView = 20;
    view.collect(w, *own, frame);
    // The smaller of the two near planes applies, so held shapes are never cut off farther out
    // than the camera would cut them. glm::perspective takes radians, hence the conversion of the
    // 20 degrees.
    const Matrix4x4 expected = glm::perspective(20 * Mathf::Deg2Rad, own->aspect(),
                                                std::min(kHeldNearPlane, own->nearClipPlane), kHeldFarPlane);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(frame.heldProjection[i][j], expected[i][j], 1e-5f);
            EXPECT_NEAR(frame.projection[i][j], own->projectionMatrix()[i][j], 1e-5f);
        }
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// The frame has room for one such light, whether spot or point. The two cases swap the distances,
// so that neither the type nor the creation order can decide the winner.
TEST_F(SceneViewTest, APointLightIsASpotWithoutAConeAndTheNearestOfThemLights) {
    struct Case {
        float spotDistance, pointDistance;  // from the eye, along its view
        bool pointWins;
    };
    for (const Case c : {Case{3, 6, false}, Case{6, 3, true}}) {
        // Each case has its own world, so lights of the case before cannot win. The eye stays at
        // the origin, which makes a light's z its distance.
        World fresh;
        World::Scope s(fresh);
        auto* eye = fresh.createObject("Eye")->AddComponent<Camera>();
        GameObject* spot = fresh.createObject("Torch");
        spot->transform()->setPosition({0, 0, c.spotDistance});
        auto* sl = spot->AddComponent<Light>();
        sl->type = Light::Type::Spot;
        // The angle spans the whole cone, so the frame should hold the cosine of half of it, 20
        // degrees, or about 0.94.
        sl->spotAngle = 40;
        GameObject* point = fresh.createObject("Flash");
        point->transform()->setPosition({0, 0, c.pointDistance});
        auto* pl = point->AddComponent<Light>();
        pl->type = Light::Type::Point;
        pl->range = 7;
        SceneFrame f;
        view.collect(fresh, *eye, f);
        ASSERT_TRUE(f.lights.spot.has_value());
        // The two lights never share a z, so the position alone tells which one was chosen.
        EXPECT_NEAR(f.lights.spot->position.z, c.pointWins ? c.pointDistance : c.spotDistance, 1e-5f);
        if (c.pointWins) {
            // No cosine is below -1, so with a limit at or under it every direction falls inside
            // the cone.
            EXPECT_LE(f.lights.spot->cosHalfAngle, -1) << "lights every direction";
            EXPECT_FLOAT_EQ(f.lights.spot->range, 7);
        } else {
            EXPECT_NEAR(f.lights.spot->cosHalfAngle, std::cos(20 * Mathf::Deg2Rad), 1e-5f);
        }
    }
}

}  // namespace
}  // namespace sk
