// Physics components built from template data: their fields, and faults reported by file and field.
#include <gtest/gtest.h>

#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsComponents.h"

namespace sk {
namespace {

// Builds a new Content on each call and registers the physics components before handing it out,
// because loadText has to resolve type names such as "SphereCollider". The bad-value test depends
// on the fresh instance: its cases share the template name "X", so a reused one could carry a
// result from one case into the next.
std::shared_ptr<Content> physicsContent() {
    auto content = std::make_shared<Content>();
    registerPhysicsComponents(content->registry());
    return content;
}

// The root carries the Rigidbody while Fuse and Pin have a collider and no body of their own,
// which lets the test check that child colliders attach to the root's body. The root has no name
// here, so the instance is looked up under the template's name.
const char* kGrenade = R"({"template": "Grenade", "root": {"components": [
  {"type": "SphereCollider", "radius": 0.1, "center": [0, 0.05, 0]},
  {"type": "Rigidbody", "mass": 0.5, "drag": 0.2, "angularDrag": 0.1, "useGravity": true, "constraints": 112}],
  "children": [{"name": "Fuse", "components": [{"type": "BoxCollider", "size": [0.1, 0.2, 0.1], "isTrigger": true}]},
               {"name": "Pin", "components": [{"type": "CapsuleCollider", "radius": 0.02, "height": 0.3, "direction": 2}]}]}})";

// No two numbers here are the same, so a loader that swapped two fields would be noticed.
const char* kPlayer = R"({"template": "Player", "root": {"components": [
  {"type": "CharacterController", "height": 1.8, "radius": 0.35, "center": [0, 0.9, 0], "slopeLimit": 50,
   "stepOffset": 0.4, "skinWidth": 0.05, "detectCollisions": false}]}})";

TEST(PhysicsContent, TemplatesSetTheComponentsFields) {
    auto content = physicsContent();
    ASSERT_TRUE(content->loadText(kGrenade, "grenade.json").ok());
    ASSERT_TRUE(content->loadText(kPlayer, "player.json").ok());
    // The templates are loaded before the world is built on the same Content, and instantiate
    // finds them by template name.
    World world({.name = "w", .seed = 1, .content = content});
    World::Scope scope(world);
    GameObject* g = world.instantiate("Grenade", {0, 10, 0});
    ASSERT_NE(g, nullptr);
    auto* sphere = g->GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius, 0.1f);
    EXPECT_EQ(sphere->center, Vector3(0, 0.05f, 0));
    auto* rb = g->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass(), 0.5f);
    EXPECT_FLOAT_EQ(rb->drag(), 0.2f);
    EXPECT_FLOAT_EQ(rb->angularDrag(), 0.1f);
    // The body's constraints come from the template as a number and are read back here through the
    // rotation flag.
    EXPECT_TRUE(rb->freezeRotation());
    auto* fuse = world.find("Grenade/Fuse")->GetComponent<BoxCollider>();
    EXPECT_TRUE(fuse->isTrigger);
    EXPECT_EQ(fuse->size, Vector3(0.1f, 0.2f, 0.1f));
    auto* pin = world.find("Grenade/Pin")->GetComponent<CapsuleCollider>();
    EXPECT_EQ(pin->direction, 2);
    // Neither child has a Rigidbody, so the lookup has to climb to the parent to find one.
    EXPECT_EQ(fuse->attachedRigidbody(), rb);
    EXPECT_EQ(pin->attachedRigidbody(), rb);
    // Sphere, box and capsule are counted straight after instantiate, without a world step.
    EXPECT_EQ(world.system<Physics>().colliderCount(), 3u);

    GameObject* p = world.instantiate("Player");
    auto* cc = p->GetComponent<CharacterController>();
    ASSERT_NE(cc, nullptr);
    EXPECT_FLOAT_EQ(cc->height, 1.8f);
    EXPECT_FLOAT_EQ(cc->radius, 0.35f);
    EXPECT_EQ(cc->center, Vector3(0, 0.9f, 0));
    EXPECT_FLOAT_EQ(cc->slopeLimit, 50);
    EXPECT_FLOAT_EQ(cc->stepOffset, 0.4f);
    EXPECT_FLOAT_EQ(cc->skinWidth, 0.05f);
    EXPECT_FALSE(cc->detectCollisions);

    // Copies keep their values and join the physics on their own.
    GameObject* copy = world.instantiate(*g, {5, 10, 0}, Quat::identity);
    EXPECT_FLOAT_EQ(copy->GetComponent<Rigidbody>()->mass(), 0.5f);
    // Three colliders from the grenade, one for the player's CharacterController and three from
    // the copy make 7.
    EXPECT_EQ(world.system<Physics>().colliderCount(), 7u);
    // The grenade and its copy are the two bodies; a CharacterController counts as a collider but
    // not as a body.
    EXPECT_EQ(world.system<Physics>().bodyCount(), 2u);
}

TEST(PhysicsContent, BadValuesAreReportedWithTheirField) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each expected text starts with the field's name and is searched for as a substring, so the
    // rest of the message may change freely.
    const Case cases[] = {
        {R"({"template": "X", "root": {"components": [{"type": "Rigidbody", "mass": -1}]}})",
         "mass: must be a positive"},
        {R"({"template": "X", "root": {"components": [{"type": "Rigidbody", "constraints": 1}]}})",
         "constraints: holds bits"},
        {R"({"template": "X", "root": {"components": [{"type": "CapsuleCollider", "direction": 3}]}})",
         "direction: must be 0 (x), 1 (y) or 2 (z)"},
        {R"({"template": "X", "root": {"components": [{"type": "CharacterController", "slopeLimit": 120}]}})",
         "slopeLimit: must be between 0 and 90"},
        {R"({"template": "X", "root": {"components": [{"type": "BoxCollider", "size": "big"}]}})",
         "size: expected"},
        {R"({"template": "X", "root": {"components": [{"type": "SphereCollider", "isTrigger": 2}]}})",
         "isTrigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto content = physicsContent();
        Status s = content->loadText(c.text, "bad.json");
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find(c.expected), std::string::npos) << s.error();
        // One bad field rejects the whole template, leaving nothing half-loaded to instantiate.
        EXPECT_FALSE(content->hasTemplate("X"));
    }
}

}  // namespace
}  // namespace sk
