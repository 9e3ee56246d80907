// A tiny physics scene for tests: a floor with a wall, 30° and 60° ramps, a low and a high step, a low
// ceiling and a crate on a kinematic platform, each in its own lane along x so that a character walking
// +x from x = 0 meets only that feature.
#pragma once

#include <string>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk::test {

struct PhysicsScene {
    // Lanes (z) and where the features begin along x.
    static constexpr float laneWall = 0;
    static constexpr float laneRamp30 = -20;
    static constexpr float laneRamp60 = -10;
    static constexpr float laneLowStep = 10;
    static constexpr float laneHighStep = 20;
    static constexpr float laneCeiling = 30;
    static constexpr float lanePlatform = 40;
    static constexpr float wallFaceX = 5;   // the wall's face looking towards -x
    static constexpr float rampStartX = 2;  // where both ramps (24 long) leave the floor
    static constexpr float stepStartX = 3;  // the front face of both steps
    static constexpr float lowStepHeight = 0.2f;
    static constexpr float highStepHeight = 0.5f;
    static constexpr float ceilingBottom = 2.5f;  // above the ceiling lane around x = 0
    static constexpr float platformTop = 1.25f;   // the platform stands at x = 0 in its lane

    GameObject* floor = nullptr;
    GameObject* wall = nullptr;
    GameObject* ramp30 = nullptr;
    GameObject* ramp60 = nullptr;
    GameObject* lowStep = nullptr;
    GameObject* highStep = nullptr;
    GameObject* ceiling = nullptr;
    GameObject* platform = nullptr;  // kinematic body; move its Transform to move it
    GameObject* crate = nullptr;     // a dynamic 1 × 1 × 1 box of mass 1 resting on the platform
};

// Builds the scene in `world` (floor top at y = 0).
PhysicsScene buildPhysicsScene(World& world);

// A box collider object (no body) of `size` centred at `center`, turned by `euler` degrees.
GameObject* addBox(World& world, const std::string& name, const Vector3& center, const Vector3& size,
                   const Vector3& euler = {0, 0, 0});

// A character of height 2 and radius 0.4 (step offset 0.3, slope limit 45) with its feet at `feet`:
// the Transform is at the feet and the capsule's centre 1 above it.
CharacterController* addCharacter(World& world, const Vector3& feet, const std::string& name = "Character");

// Walks a character the way a player's movement does each step: horizontal velocity × dt, pushed down
// by max(step offset, horizontal distance) while grounded, falling under gravity 10 otherwise.
// Returns the flags of the last move.
CollisionFlags walk(World& world, CharacterController& cc, const Vector3& velocity, float seconds,
                    float dt = 0.02f);

}  // namespace sk::test
