// Wheel rays for ray-cast vehicles.
#include "platform/physics/VehicleRaycaster.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsConvert.h"

namespace sk::physics {

namespace {

// Bullet's ray against a box goes through a convex cast whose error grows with the box (a few
// centimetres on a map-sized floor): enough to make a parked car's springs twitch every step. A box
// has an exact answer, found here in its own frame.
bool exactBoxHit(const BoxCollider& box, const Vector3& from, const Vector3& dir, float length,
                 float& distance, Vector3& normal) {
    const Transform* t = box.transform();
    const Vector3 scale = t->lossyScale();
    const Quaternion rot = t->rotation();
    const Quaternion inv = Quat::Inverse(rot);
    const Vector3 centre = t->position() + rot * (box.center * scale);
    const Vector3 half{std::abs(box.size.x * scale.x) / 2, std::abs(box.size.y * scale.y) / 2,
                       std::abs(box.size.z * scale.z) / 2};
    const Vector3 o = inv * (from - centre);
    const Vector3 d = inv * dir;
    float enter = 0, leave = length;
    int axis = -1;
    float sign = 0;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(ds[i]) < 1e-9f) {
            if (std::abs(os[i]) > hs[i]) return false;
            continue;
        }
        float t0 = (-hs[i] - os[i]) / ds[i], t1 = (hs[i] - os[i]) / ds[i];
        float s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = s;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0) return false;  // starts inside
    distance = enter;
    Vector3 n{0, 0, 0};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    normal = rot * n;
    return true;
}

}  // namespace

namespace {

// What the broadphase finds along the ray: the objects whose boxes it crosses.
struct Candidates : btBroadphaseRayCallback {
    std::vector<const btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

}  // namespace

void* VehicleRaycaster::castRay(const btVector3& from, const btVector3& to,
                                btVehicleRaycasterResult& result) {
    const Vector3 a = toSk(from), b = toSk(to);
    const float length = Vec3::Distance(a, b);
    if (!(length > 0)) return nullptr;
    const Vector3 dir = (b - a) / length;

    // Most of what a wheel stands on is static boxes, answered exactly here; anything else along the
    // ray (a crate, a ramp that is a body, another car) goes through the full query.
    Candidates near;
    const btVector3 d = to - from;
    for (int i = 0; i < 3; ++i) {
        near.m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / d[i];
        near.m_signs[i] = near.m_rayDirectionInverse[i] < 0;
    }
    near.m_lambda_max = 1;
    engine_.bullet().getBroadphase()->rayTest(from, to, near);
    float best = length;
    Vector3 bestNormal{0, 0, 0};
    Collider* bestCollider = nullptr;
    bool needFullQuery = false;
    for (const btCollisionObject* o : near.found) {
        const auto* e = static_cast<const Entry*>(o->getUserPointer());
        if (!e || e->colliders.empty()) continue;
        if (e->kind == Entry::Kind::Body) {
            if (e->body != vehicle_) needFullQuery = true;
            continue;
        }
        if (e->kind != Entry::Kind::Static) continue;  // triggers and character capsules
        auto* box = dynamic_cast<BoxCollider*>(e->colliders.front());
        if (!box) {
            needFullQuery = true;
            continue;
        }
        float distance = 0;
        Vector3 normal;
        if (exactBoxHit(*box, a, dir, length, distance, normal) && distance < best) {
            best = distance;
            bestNormal = normal;
            bestCollider = box;
        }
    }
    if (needFullQuery) {
        QueryFilter filter;
        filter.exclude = vehicle_;
        // A wheel rolls over a player's feet rather than standing on his capsule; the chassis still hits him.
        filter.hitCharacters = false;
        SweepHit hit;
        float distance = 0;
        if (engine_.raycast(a, dir, length, filter, hit, distance) && hit.collider != bestCollider &&
            distance < best) {
            if (auto* box = dynamic_cast<const BoxCollider*>(hit.collider)) {
                float exact = 0;
                Vector3 normal;
                // Near the convex cast's answer: the same face, measured exactly.
                if (exactBoxHit(*box, a, dir, length, exact, normal) && std::abs(exact - distance) < 0.25f) {
                    distance = exact;
                    hit.normal = normal;
                }
            }
            if (distance < best) {
                best = distance;
                bestNormal = hit.normal;
                bestCollider = hit.collider;
            }
        }
    }
    if (!bestCollider) return nullptr;
    result.m_hitPointInWorld = toBt(a + dir * best);
    result.m_hitNormalInWorld = toBt(bestNormal);
    result.m_distFraction = best / length;
    return bestCollider;
}

}  // namespace sk::physics
