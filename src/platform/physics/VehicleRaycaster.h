// The wheel rays of a Bullet ray-cast vehicle, against every solid collider of the world (static ground
// included, which Bullet's default caster skips) except the vehicle's own. Internal to src/platform: the
// vehicle controllers build their btRaycastVehicle on Physics::engine() with this caster.
#pragma once

#include <BulletDynamics/Vehicle/btVehicleRaycaster.h>

#include "platform/physics/PhysicsEngine.h"

namespace sk::physics {

class VehicleRaycaster : public btVehicleRaycaster {
public:
    VehicleRaycaster(Engine& engine, const Rigidbody& vehicle) : engine_(engine), vehicle_(&vehicle) {}
    // Returns the hit collider (non-null on a hit) and fills the hit point, normal and ray fraction.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

private:
    Engine& engine_;
    const Rigidbody* vehicle_;
};

}  // namespace sk::physics
