// Wheel rays for ray-cast vehicles.
#include "platform/physics/VehicleRaycaster.h"

#include "platform/physics/PhysicsConvert.h"

namespace sk::physics {

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to,
                                btVehicleRaycasterResult& result) {
    const Vector3 a = toSk(from), b = toSk(to);
    const float length = Vec3::Distance(a, b);
    if (!(length > 0)) return nullptr;
    QueryFilter filter;
    filter.exclude = vehicle_;
    SweepHit hit;
    float distance = 0;
    if (!engine_.raycast(a, (b - a) / length, length, filter, hit, distance)) return nullptr;
    result.m_hitPointInWorld = toBt(hit.point);
    result.m_hitNormalInWorld = toBt(hit.normal);
    result.m_distFraction = distance / length;
    return hit.collider;
}

}  // namespace sk::physics
