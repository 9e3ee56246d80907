// Wheel rays for Bullet's ray-cast vehicle: they stand on static ground and never on the vehicle itself.
#include <gtest/gtest.h>

#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/VehicleRaycaster.h"
#include "support/physics/PhysicsScene.h"

namespace sk {
namespace {

TEST(VehicleRaycaster, WheelsStandOnStaticGroundAndRaysSkipTheVehicle) {
    World world;
    World::Scope scope(world);
    test::PhysicsScene scene = test::buildPhysicsScene(world);
    GameObject* car = test::addBox(world, "Car", {0, 1, 60}, {2, 0.5f, 4});
    Rigidbody* rb = car->AddComponent<Rigidbody>();
    rb->setMass(100);
    world.step(0.02f);

    physics::Engine& engine = world.system<Physics>().engine();
    physics::VehicleRaycaster caster(engine, *rb);
    btVehicleRaycaster::btVehicleRaycasterResult r;
    EXPECT_EQ(caster.castRay(btVector3(0, 1, 60), btVector3(0, -1, 60), r),
              scene.floor->GetComponent<BoxCollider>());
    EXPECT_NEAR(r.m_distFraction, 0.5f, 1e-3f);
    EXPECT_NEAR(r.m_hitNormalInWorld.y(), 1, 1e-4f);
    EXPECT_EQ(caster.castRay(btVector3(0, 3, 60), btVector3(0, 2, 60), r), nullptr);

    btRigidBody* chassis = engine.bulletBody(*rb);
    ASSERT_NE(chassis, nullptr);
    btRaycastVehicle::btVehicleTuning tuning;
    btRaycastVehicle vehicle(tuning, chassis, &caster);
    vehicle.setCoordinateSystem(0, 1, 2);
    chassis->setActivationState(DISABLE_DEACTIVATION);
    for (float x : {-0.8f, 0.8f})
        for (float z : {-1.5f, 1.5f})
            vehicle.addWheel(btVector3(x, 0, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.6f, 0.35f,
                             tuning, z > 0);
    engine.bullet().addAction(&vehicle);
    world.run(1.5f, 0.02f);
    for (int i = 0; i < vehicle.getNumWheels(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(vehicle.getWheelInfo(i).m_raycastInfo.m_isInContact);
    }
    // Held up by its wheels, clear of the floor.
    EXPECT_GT(car->transform()->position().y - 0.25f, 0.1f);
    engine.bullet().removeAction(&vehicle);
}

}  // namespace
}  // namespace sk

namespace sk {
namespace {

// On a map-sized floor and on a tilted ramp the wheel ray measures its distance exactly (Bullet's own
// ray against a large box is off by centimetres), and a character standing in the way is passed through.
TEST(VehicleRaycaster, MeasuresLargeBoxesExactlyAndPassesThroughCharacters) {
    World world;
    World::Scope scope(world);
    GameObject* floor = test::addBox(world, "Floor", {0, -0.5f, 0}, {1000, 1, 1000});
    GameObject* ramp = test::addBox(world, "Ramp", {100, 0, 0}, {20, 1, 20}, {0, 0, 30});
    test::addCharacter(world, {-50, 0, -50});
    GameObject* car = test::addBox(world, "Car", {0, 5, 300}, {2, 0.5f, 4});
    Rigidbody* rb = car->AddComponent<Rigidbody>();
    world.step(0.02f);
    physics::VehicleRaycaster caster(world.system<Physics>().engine(), *rb);
    btVehicleRaycaster::btVehicleRaycasterResult r;
    for (float x : {-311.3f, -7.7f, 0.3f, 41.9f, 260.1f}) {
        SCOPED_TRACE(x);
        ASSERT_EQ(caster.castRay(btVector3(x, 0.77f, x / 3), btVector3(x, -0.03f, x / 3), r),
                  floor->GetComponent<BoxCollider>());
        EXPECT_NEAR(r.m_distFraction * 0.8f, 0.77f, 1e-4f);
        EXPECT_NEAR(r.m_hitPointInWorld.y(), 0, 1e-4f);
    }
    // The ramp's top face at x = 100 lies 0.5 / cos 30° above its centre.
    ASSERT_EQ(caster.castRay(btVector3(100, 3, 0), btVector3(100, -1, 0), r),
              ramp->GetComponent<BoxCollider>());
    EXPECT_NEAR(r.m_hitPointInWorld.y(), 0.5f / std::cos(30 * Mathf::Deg2Rad), 1e-4f);
    EXPECT_NEAR(r.m_hitNormalInWorld.y(), std::cos(30 * Mathf::Deg2Rad), 1e-4f);
    // Through the character's capsule down to the floor.
    ASSERT_EQ(caster.castRay(btVector3(-50, 1.5f, -50), btVector3(-50, -0.5f, -50), r),
              floor->GetComponent<BoxCollider>());
    EXPECT_NEAR(r.m_hitPointInWorld.y(), 0, 1e-4f);
}

}  // namespace
}  // namespace sk
