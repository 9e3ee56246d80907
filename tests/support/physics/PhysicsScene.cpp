// Builds the shared test scene and walks characters through it.
#include "support/physics/PhysicsScene.h"

#include <algorithm>
#include <cmath>

namespace sk::test {

GameObject* addBox(World& world, const std::string& name, const Vector3& center, const Vector3& size,
                   const Vector3& euler) {
    GameObject* o = world.createObject(name);
    o->transform()->localPosition = center;
    o->transform()->localRotation = Quat::Euler(euler);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
}

namespace {
// A ramp of `degrees` rising towards +x whose top surface leaves the floor at (startX, 0, lane).
GameObject* addRamp(World& world, const std::string& name, float degrees, float startX, float lane) {
    const Vector3 size{24, 0.5f, 4};  // long enough to walk up for several seconds
    const Quaternion rot = Quat::Euler(0, 0, degrees);
    // The offset from the box's centre to the edge that must touch the floor. At 30 degrees, (-12,
    // 0.25) turns into about (-10.52, -5.78); subtracting it from a start at x = 2 puts the centre
    // at about (12.52, 5.78).
    const Vector3 lowTopEdge = rot * Vector3(-size.x * 0.5f, size.y * 0.5f, 0);
    return addBox(world, name, Vector3(startX, 0, lane) - lowTopEdge, size, {0, 0, degrees});
}
}  // namespace

PhysicsScene buildPhysicsScene(World& world) {
    World::Scope scope(world);
    PhysicsScene s;
    s.floor = addBox(world, "Floor", {0, -0.5f, 0}, {200, 1, 200});
    // The wall is 1 thick, so its centre lies 0.5 behind the face: 5.5 for a face at x = 5.
    s.wall = addBox(world, "Wall", {PhysicsScene::wallFaceX + 0.5f, 2, PhysicsScene::laneWall}, {1, 4, 10});
    s.ramp30 = addRamp(world, "Ramp30", 30, PhysicsScene::rampStartX, PhysicsScene::laneRamp30);
    s.ramp60 = addRamp(world, "Ramp60", 60, PhysicsScene::rampStartX, PhysicsScene::laneRamp60);
    // Half the length and half the height place the box: it spans x 3 to 7 and stands on the
    // floor. Its height of 0.2 is within the step offset of 0.3 that addCharacter() sets.
    s.lowStep =
        addBox(world, "LowStep",
               {PhysicsScene::stepStartX + 2, PhysicsScene::lowStepHeight * 0.5f, PhysicsScene::laneLowStep},
               {4, PhysicsScene::lowStepHeight, 4});
    // At 0.5 this one is higher than that step offset.
    s.highStep = addBox(
        world, "HighStep",
        {PhysicsScene::stepStartX + 2, PhysicsScene::highStepHeight * 0.5f, PhysicsScene::laneHighStep},
        {4, PhysicsScene::highStepHeight, 4});
    // The centre is half the thickness above the lower face, which leaves 0.5 over a character 2
    // high.
    s.ceiling = addBox(world, "Ceiling", {0, PhysicsScene::ceilingBottom + 0.25f, PhysicsScene::laneCeiling},
                       {6, 0.5f, 6});

    s.platform = addBox(world, "Platform", {0, PhysicsScene::platformTop - 0.25f, PhysicsScene::lanePlatform},
                        {4, 0.5f, 4});
    // Kinematic, so that neither gravity nor the crate's weight moves it.
    s.platform->AddComponent<Rigidbody>()->setKinematic(true);
    // The crate's centre is at 1.25 + 0.5 = 1.75, so it starts in contact with the platform and
    // has no drop to settle from.
    s.crate =
        addBox(world, "Crate", {0, PhysicsScene::platformTop + 0.5f, PhysicsScene::lanePlatform}, {1, 1, 1});
    s.crate->AddComponent<Rigidbody>();
    return s;
}

CharacterController* addCharacter(World& world, const Vector3& feet, const std::string& name) {
    World::Scope scope(world);
    GameObject* o = world.createObject(name);
    o->transform()->localPosition = feet;
    auto* cc = o->AddComponent<CharacterController>();
    cc->height = 2;
    cc->radius = 0.4f;
    cc->center = {0, 1, 0};
    cc->stepOffset = 0.3f;
    cc->slopeLimit = 45;
    return cc;
}

// Only the x and z of the velocity count; vertical motion follows from whether the character is
// grounded.
CollisionFlags walk(World& world, CharacterController& cc, const Vector3& velocity, float seconds, float dt) {
    World::Scope scope(world);
    // Rounded because a float quotient can fall just short of a whole number, and truncating would
    // then lose a step.
    const int steps = static_cast<int>(std::lround(seconds / dt));
    float fall = 0;
    CollisionFlags flags = CollisionFlags::None;
    for (int i = 0; i < steps; ++i) {
        const Vector3 h{velocity.x * dt, 0, velocity.z * dt};
        Vector3 offset = h;
        if (cc.isGrounded()) {
            fall = 0;
            // The push keeps the character on the ground when it walks downhill or off a low step.
            // Being at least the horizontal distance, it can follow a slope of up to 45 degrees.
            offset.y -= std::max(cc.stepOffset, Vec3::Magnitude(h));
        } else {
            // At dt 0.02 the speed grows by 0.2 a step, so the first airborne step drops 0.004; it
            // reaches the cap of 20 after about 100 steps.
            fall = std::min(fall + 10 * dt, 20.0f);
            offset.y -= fall * dt;
        }
        flags = cc.Move(offset);
        world.step(dt);
    }
    return flags;
}

}  // namespace sk::test
