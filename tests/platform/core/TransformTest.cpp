// Transform hierarchy maths.
#include <gtest/gtest.h>

#include "platform/core/World.h"
#include "support/VectorExpect.h"

namespace sk {
namespace {

using test::expectNear;

// Checks how local poses combine with the parent's into world poses, and how setting a world pose
// or changing the parent works back to local values. Objects are created in a world, and the
// getters are read right after each change, with no step in between. Positions are chosen so that
// scale, rotation and offset each leave a visible mark on the result.
TEST(TransformTest, ChildFollowsParentPositionRotationAndScale) {
    World w;
    Transform* p = w.createObject("p")->transform();
    Transform* c = w.createObject("c", p)->transform();
    p->localPosition = {10, 0, 0};
    p->localRotation = Quat::Euler(0, 90, 0);
    p->localScale = {2, 2, 2};
    c->localPosition = {0, 0, 1};
    // Scale, then rotation, then offset: (0, 0, 1) becomes (0, 0, 2), turns to (2, 0, 0) and moves
    // to (12, 0, 0).
    expectNear(c->position(), {12, 0, 0});
    expectNear(c->forward(), {1, 0, 0});
    expectNear(c->lossyScale(), {2, 2, 2});
    expectNear(p->TransformPoint({0, 0, 1}), {12, 0, 0});
    expectNear(p->InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    // A direction ignores the parent's scale and keeps length 1, while a vector is scaled to 2.
    expectNear(p->TransformDirection({0, 0, 1}), {1, 0, 0});
    expectNear(p->TransformVector({0, 0, 1}), {2, 0, 0});
    expectNear(p->InverseTransformDirection({1, 0, 0}), {0, 0, 1});
    expectNear(p->right(), {0, 0, -1});
    expectNear(Vector3(c->localToWorldMatrix() * Vector4(0, 0, 0, 1)), {12, 0, 0});

    c->setPosition({10, 4, 0});
    // The offset from the parent is (0, 4, 0), which yaw leaves alone and the scale of 2 halves.
    expectNear(c->localPosition, {0, 2, 0});
    c->setRotation(Quat::identity);
    expectNear(c->forward(), {0, 0, 1});
    // Cancelling the parent's yaw of 90 takes -90, reported as 270.
    expectNear(c->localEulerAngles(), {0, 270, 0}, 1e-3f);
}

TEST(TransformTest, ReparentingKeepsWorldPoseUnlessAskedAndRefusesCycles) {
    World w;
    Transform* a = w.createObject("a")->transform();
    Transform* b = w.createObject("b")->transform();
    a->localPosition = {5, 0, 0};
    a->localRotation = Quat::Euler(0, 90, 0);
    b->localPosition = {1, 2, 3};
    b->SetParent(a);
    expectNear(b->position(), {1, 2, 3});
    expectNear(b->forward(), {0, 0, 1});
    b->SetParent(nullptr);
    // With false the local values stay and the world pose changes.
    b->SetParent(a, false);
    expectNear(b->localPosition, {1, 2, 3});
    a->SetParent(b);  // would make a cycle
    EXPECT_EQ(a->parent(), nullptr);

    Transform* c = w.createObject("c", a)->transform();
    EXPECT_EQ(a->childCount(), 2);
    c->SetAsFirstSibling();
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_EQ(c->GetSiblingIndex(), 0);
    EXPECT_EQ(a->Find("b"), b);
    EXPECT_EQ(a->Find("nothing"), nullptr);
    EXPECT_TRUE(c->IsChildOf(a));
}

TEST(TransformTest, RotateTranslateLookAt) {
    World w;
    Transform* t = w.createObject("t")->transform();
    t->Rotate({0, 90, 0});
    t->Translate({0, 0, 2});  // along its own forward
    expectNear(t->position(), {2, 0, 0});
    t->Translate({0, 0, 2}, Space::World);
    expectNear(t->position(), {2, 0, 2});
    t->LookAt({2, 0, 10});
    expectNear(t->forward(), {0, 0, 1});
    t->RotateAround({0, 0, 0}, Vec3::up, 90);
    // A quarter turn about +Y takes +Z to +X and +X to -Z, so (2, 0, 2) lands on (2, 0, -2).
    expectNear(t->position(), {2, 0, -2});
}

}  // namespace
}  // namespace sk
