// The capsule mover: collide and slide in three passes (lift by the step offset, slide sideways, settle
// down), redone without the lift when it would leave the capsule on a slope too steep to stand on.
#include "platform/physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsEngine.h"

namespace sk {

namespace {

constexpr Vector3 kUp{0, 1, 0};
constexpr float kTiny = 1e-6f;

struct Attempt {
    Vector3 position{0, 0, 0};
    CollisionFlags flags = CollisionFlags::None;
    std::vector<ControllerColliderHit> hits;
    float stepLift = 0;
    bool steepLanding = false;
    bool blockedLow = false;  // sideways motion met something no higher than the step offset
};

class Mover {
public:
    Mover(physics::Engine& engine, CharacterController& cc, const Vector3& motion,
          const std::vector<physics::NearContact>& near)
        : engine_(engine), cc_(cc), near_(near), moveDirection_(Vec3::Normalize(motion)) {
        gap_ = std::clamp(cc.skinWidth, 1e-4f, 0.01f);
        cosLimit_ = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    }

    Attempt run(const Vector3& start, const Vector3& motion, bool useStep) {
        Attempt a;
        a.position = start;
        travelled_ = 0;
        const float startBottom = start.y - std::max(cc_.height, 2 * cc_.radius) * 0.5f;
        startBottom_ = startBottom;
        const float vertical = motion.y;
        const Vector3 horizontal{motion.x, 0, motion.z};
        const float step = useStep ? std::clamp(cc_.stepOffset, 0.0f, std::max(cc_.height, 0.0f)) : 0.0f;

        // Up: the rising part of the motion plus the step lift.
        const float rise = std::max(vertical, 0.0f);
        const float upWanted = rise + step;
        float lifted = 0;
        if (upWanted > kTiny) {
            physics::SweepHit hit;
            lifted = straight(a, kUp * upWanted, hit);
            if (hit.collider && rise > kTiny) a.flags |= CollisionFlags::Above;
        }
        a.stepLift = lifted - std::min(lifted, rise);

        // Sideways: collide and slide. Walls already touched are slid along before sweeping (not when
        // lifted: a low ledge touched below may be cleared from up there).
        if (Vec3::SqrMagnitude(horizontal) > kTiny * kTiny)
            slide(a, horizontal, step == 0 && upWanted <= kTiny);

        // Down: give back the step lift and make the falling part of the motion.
        const float down = a.stepLift + std::max(-vertical, 0.0f);
        if (down > kTiny) {
            physics::SweepHit hit;
            straight(a, -kUp * down, hit);
            if (hit.collider) {
                a.flags |= CollisionFlags::Below;
                a.steepLanding = hit.normal.y < cosLimit_ - 1e-4f && !walkableUnder(hit.point, horizontal);
                // A ledge higher than the step offset is not a step, however the capsule rounds onto it.
                if (step > 0 && hit.point.y - startBottom > step + 1e-3f) a.steepLanding = true;
            }
        }
        return a;
    }

private:
    // The rounded capsule meets a step's edge with a slanted normal; what counts is the surface just past
    // the contact in the walking direction.
    bool walkableUnder(const Vector3& contact, const Vector3& horizontal) {
        const Vector3 ahead = Vec3::Normalize(horizontal) * 0.02f;
        physics::SweepHit ground;
        float distance = 0;
        physics::QueryFilter solid;
        if (!engine_.raycast(contact + ahead + kUp * 0.1f, -kUp, 0.2f, solid, ground, distance)) return false;
        return ground.normal.y >= cosLimit_ - 1e-4f;
    }

    // Moves straight by delta up to the first blocking surface (kept a gap away); returns the distance made.
    float straight(Attempt& a, const Vector3& delta, physics::SweepHit& hit) {
        const float len = Vec3::Magnitude(delta);
        if (len < kTiny) return 0;
        const Vector3 dir = delta / len;
        if (!engine_.sweepCharacter(cc_, a.position, a.position + delta, hit)) {
            hit = {};
            a.position += delta;
            travelled_ += len;
            return len;
        }
        const float reach = hit.fraction * len;
        const float backOff = gap_ / std::max(-Vec3::Dot(dir, hit.normal), 0.05f);
        const float travel = std::clamp(reach - backOff, 0.0f, len);
        a.position += dir * travel;
        travelled_ += travel;
        record(a, hit);
        return travel;
    }

    void slide(Attempt& a, const Vector3& motion, bool useTouching) {
        Vector3 remaining = motion;
        Vector3 planes[3];
        int planeCount = 0;
        if (useTouching)
            for (const physics::NearContact& c : near_) {
                if (c.normal.y >= cosLimit_ || planeCount == 3)
                    continue;  // ground is the down pass's business
                const Vector3 flat{c.normal.x, 0, c.normal.z};
                if (Vec3::SqrMagnitude(flat) < 1e-6f) continue;
                const Vector3 n = Vec3::Normalize(flat);
                if (Vec3::Dot(remaining, n) >= 0) continue;
                remaining -= n * Vec3::Dot(remaining, n);
                planes[planeCount++] = n;
                a.flags |= CollisionFlags::Sides;
                if (c.point.y - startBottom_ <= cc_.stepOffset + 1e-3f) a.blockedLow = true;
                physics::SweepHit touched;
                touched.collider = c.collider;
                touched.point = c.point;
                touched.normal = c.normal;
                record(a, touched);
            }
        if (planeCount > 1 && Vec3::Dot(remaining, planes[0]) < -1e-6f) {
            const Vector3 crease = Vec3::Cross(planes[0], planes[1]);
            remaining = Vec3::SqrMagnitude(crease) > 1e-8f ? Vec3::Project(remaining, crease) : Vector3(0);
        }
        if (Vec3::Dot(remaining, motion) <= 0) return;
        for (int iteration = 0; iteration < 5; ++iteration) {
            const float len = Vec3::Magnitude(remaining);
            if (len < kTiny) break;
            const Vector3 dir = remaining / len;
            physics::SweepHit hit;
            const float travel = straight(a, remaining, hit);
            if (!hit.collider) break;
            Vector3 n = hit.normal;
            const bool walkable = n.y >= cosLimit_ && n.y > 1e-3f;
            Vector3 left = dir * (len - travel);
            if (!walkable) {
                // Walls and slopes too steep to climb push back horizontally only.
                a.flags |= CollisionFlags::Sides;
                if (hit.point.y - startBottom_ <= cc_.stepOffset + 1e-3f) a.blockedLow = true;
                const Vector3 flat{n.x, 0, n.z};
                if (Vec3::SqrMagnitude(flat) > 1e-6f) n = Vec3::Normalize(flat);
                left -= n * Vec3::Dot(left, n);
            } else {
                // Up a walkable slope at the same horizontal pace.
                const Vector3 flat{left.x, 0, left.z};
                left = flat - Vec3::up * (Vec3::Dot(flat, n) / n.y);
            }
            for (int i = 0; i < planeCount; ++i) {
                if (Vec3::Dot(left, planes[i]) >= -1e-6f) continue;
                // Into an earlier plane: follow the crease between the two.
                const Vector3 crease = Vec3::Cross(planes[i], n);
                left = Vec3::SqrMagnitude(crease) > 1e-8f ? Vec3::Project(left, crease) : Vector3(0);
            }
            if (planeCount < 3) planes[planeCount++] = n;
            if (Vec3::Dot(left, motion) <= 0) break;
            remaining = left;
        }
    }

    void record(Attempt& a, const physics::SweepHit& hit) {
        ControllerColliderHit h;
        h.controller = &cc_;
        h.collider = hit.collider;
        h.point = hit.point;
        h.normal = hit.normal;
        h.moveDirection = moveDirection_;
        h.moveLength = travelled_;
        a.hits.push_back(h);
    }

    physics::Engine& engine_;
    CharacterController& cc_;
    const std::vector<physics::NearContact>& near_;
    Vector3 moveDirection_;
    float gap_ = 0.01f;
    float cosLimit_ = 0.7071f;
    float travelled_ = 0;
    float startBottom_ = 0;
};

}  // namespace

CollisionFlags CharacterController::Move(const Vector3& motion) {
    if (!isActiveAndEnabled()) return CollisionFlags::None;
    Physics* physics = world().findSystem<Physics>();
    if (!physics || !physics->engine().characterEntry(*this)) return CollisionFlags::None;
    physics::Engine& engine = physics->engine();
    Transform* t = transform();
    const Vector3 startPosition = t->position();
    const Vector3 centerOffset = worldCenter() - startPosition;
    const Vector3 c = startPosition + centerOffset;
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return CollisionFlags::None;
    Vector3 pos = startPosition + centerOffset;
    std::vector<physics::NearContact> near;
    const float nearDistance = 2 * std::clamp(skinWidth, 1e-4f, 0.01f);
    pos += engine.depenetration(*this, pos, nearDistance, &near);

    Attempt result;
    result.position = pos;
    if (std::isfinite(motion.x) && std::isfinite(motion.y) && std::isfinite(motion.z) &&
        Vec3::Magnitude(motion) >= minMoveDistance && Vec3::SqrMagnitude(motion) > 0) {
        Mover mover(engine, *this, motion, near);
        const bool horizontal = motion.x * motion.x + motion.z * motion.z > kTiny * kTiny;
        result = mover.run(pos, motion, false);
        // Only a grounded walk blocked low down tries again lifted by the step offset, and keeps that
        // try unless it would leave the capsule on ground it could not walk up.
        if (result.blockedLow && isGrounded() && horizontal && stepOffset > 0) {
            Attempt stepped = mover.run(pos, motion, true);
            if (!(stepped.steepLanding && stepped.stepLift > 1e-4f)) result = std::move(stepped);
        }
    }

    engine.placeCharacter(*this, result.position);
    t->setPosition(result.position - centerOffset);
    const float dt = time().deltaTime;
    velocity_ = dt > 0 ? (t->position() - startPosition) / dt : Vector3(0);
    flags_ = result.flags;

    // Contacts go to the object's components once the move is made; a callback may switch anything off.
    Ref<CharacterController> self(this);
    GameObject* go = gameObject();
    for (const ControllerColliderHit& hit : result.hits) {
        for (size_t i = 0; i < go->components().size(); ++i) {
            if (!self || go->destroying() || !go->activeInHierarchy()) return result.flags;
            Component* c = go->components()[i].get();
            if (c->isActiveAndEnabled()) c->OnControllerColliderHit(hit);
        }
    }
    return result.flags;
}

Collider::ShapeDesc CharacterController::describe() const {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = center;
    d.radius = std::max(std::abs(radius), 1e-3f);
    d.height = std::max(std::abs(height), 2 * d.radius);
    d.direction = 1;
    return d;
}

void CharacterController::Deserialize(Fields& f) {
    Collider::Deserialize(f);
    f.get("height", height);
    f.get("radius", radius);
    f.get("slopeLimit", slopeLimit);
    f.get("stepOffset", stepOffset);
    f.get("skinWidth", skinWidth);
    f.get("minMoveDistance", minMoveDistance);
    f.get("detectCollisions", detectCollisions);
    if (radius <= 0) {
        f.error("radius", "must be positive");
        radius = 0.5f;
    }
    if (slopeLimit < 0 || slopeLimit > 90) {
        f.error("slopeLimit", "must be between 0 and 90 degrees");
        slopeLimit = std::clamp(slopeLimit, 0.0f, 90.0f);
    }
}

}  // namespace sk
