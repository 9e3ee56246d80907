// The head look: the aim point's direction, in each chain's parent space, as a turn and a tilt that
// the chain's joints share.
#include "game/player/HeadLookController.h"

#include <cmath>

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"

namespace sk {

namespace {

// The angle from a to b about `axis`, both taken in the plane across the axis; 0 when either has
// nothing left in that plane.
float angleAround(const Vector3& a, const Vector3& b, const Vector3& axis) {
    const Vector3 pa = Vec3::ProjectOnPlane(a, axis), pb = Vec3::ProjectOnPlane(b, axis);
    if (Vec3::SqrMagnitude(pa) < 1e-10f || Vec3::SqrMagnitude(pb) < 1e-10f) return 0;
    return Vec3::SignedAngle(pa, pb, axis);
}

Vector3 firstChildDirection(const Transform* joint) {
    if (!joint || joint->childCount() == 0) return Vec3::zero;
    return joint->GetChild(0)->position() - joint->position();
}

Quaternion parentRotation(const Transform* t) {
    return t && t->parent() ? t->parent()->rotation() : Quat::identity;
}

}  // namespace

void HeadLookController::Deserialize(Fields& f) {
    f.getRef("rootNode", rootNode);
    f.getRef("target", target);
    f.get("headLookVector", headLookVector);
    f.get("headUpVector", headUpVector);
    f.get("effect", effect);
    f.get("overrideAnimation", overrideAnimation);
    if (!(effect >= 0 && effect <= 1)) f.error("effect", "expected a strength from 0 to 1");
    if (Vec3::SqrMagnitude(headLookVector) < 1e-10f || !finite(headLookVector))
        f.error("headLookVector", "expected a direction");
    if (Vec3::SqrMagnitude(headUpVector) < 1e-10f || !finite(headUpVector))
        f.error("headUpVector", "expected a direction");
    // The references are filled in once the tree exists, so the lists keep their size from here on.
    segments.resize(f.arraySize("segments"));
    for (size_t i = 0; i < segments.size(); ++i) {
        Fields e = f.element("segments", i);
        BendingSegment& s = segments[i];
        e.getRef("firstTransform", s.firstTransform);
        e.getRef("lastTransform", s.lastTransform);
        e.get("thresholdAngleDifference", s.thresholdAngleDifference);
        e.get("bendingMultiplier", s.bendingMultiplier);
        e.get("maxAngleDifference", s.maxAngleDifference);
        e.get("maxBendingAngle", s.maxBendingAngle);
        e.get("responsiveness", s.responsiveness);
        if (!e.has("firstTransform") || !e.has("lastTransform"))
            e.error("firstTransform", "a segment needs a firstTransform and a lastTransform");
    }
    nonAffectedJoints.resize(f.arraySize("nonAffectedJoints"));
    for (size_t i = 0; i < nonAffectedJoints.size(); ++i) {
        Fields e = f.element("nonAffectedJoints", i);
        e.getRef("joint", nonAffectedJoints[i].joint);
        e.get("effect", nonAffectedJoints[i].effect);
    }
}

void HeadLookController::Start() {
    if (!rootNode.get()) rootNode = transform();
    for (auto& s : segments)
        prepare(s);
    started_ = true;
}

void HeadLookController::prepare(BendingSegment& s) {
    Transform* first = s.firstTransform.get();
    Transform* last = s.lastTransform.get();
    s.chainLength = 0;
    s.origRotations.clear();
    if (!first || !last) return;
    const Quaternion toParent = Quat::Inverse(parentRotation(first));
    const Quaternion root = rootNode->rotation();
    s.referenceLookDir = Vec3::Normalize(toParent * root * Vec3::Normalize(headLookVector));
    s.referenceUpDir = Vec3::Normalize(toParent * root * Vec3::Normalize(headUpVector));
    s.angleH = s.angleV = 0;
    s.dirUp = s.referenceUpDir;
    s.chainLength = 1;
    for (Transform* t = last; t != first && t->parent(); t = t->parent())
        ++s.chainLength;
    s.origRotations.assign(static_cast<size_t>(s.chainLength), Quat::identity);
    Transform* t = last;
    for (int i = s.chainLength - 1; i >= 0 && t; --i, t = t->parent())
        s.origRotations[static_cast<size_t>(i)] = t->localRotation;
}

float HeadLookController::bendFor(float a, const BendingSegment& s) {
    const float sign = a < 0 ? -1.0f : 1.0f;
    const float past = std::max(0.0f, std::fabs(a) - s.thresholdAngleDifference);
    const float multiplierSign = s.bendingMultiplier < 0 ? -1.0f : 1.0f;
    const float bent = std::max(past * std::fabs(s.bendingMultiplier), std::fabs(a) - s.maxAngleDifference) *
                       sign * multiplierSign;
    return Mathf::Clamp(bent, -s.maxBendingAngle, s.maxBendingAngle);
}

void HeadLookController::LateUpdate() {
    const float dt = time().deltaTime;
    if (!started_ || !(dt > 0)) return;
    std::vector<Vector3> before(nonAffectedJoints.size());
    for (size_t i = 0; i < nonAffectedJoints.size(); ++i)
        before[i] = firstChildDirection(nonAffectedJoints[i].joint.get());
    for (auto& s : segments)
        bend(s, dt);
    for (size_t i = 0; i < nonAffectedJoints.size(); ++i) {
        Transform* joint = nonAffectedJoints[i].joint.get();
        const Vector3 now = firstChildDirection(joint);
        if (!joint || Vec3::SqrMagnitude(now) < 1e-10f || Vec3::SqrMagnitude(before[i]) < 1e-10f) continue;
        const Vector3 kept = Vec3::Slerp(before[i], now, Mathf::Clamp01(nonAffectedJoints[i].effect));
        const Quaternion turn = Quat::FromToRotation(now, kept);
        if (finite(turn)) joint->setRotation(Quat::Normalize(turn * joint->rotation()));
    }
}

void HeadLookController::bend(BendingSegment& s, float dt) {
    Transform* first = s.firstTransform.get();
    Transform* last = s.lastTransform.get();
    const Transform* aim = target.get();
    if (!first || !last || !aim || s.chainLength <= 0) return;
    if (overrideAnimation) {
        Transform* t = last;
        for (int i = s.chainLength - 1; i >= 0 && t; --i, t = t->parent())
            t->localRotation = s.origRotations[static_cast<size_t>(i)];
    }
    const Quaternion parent = parentRotation(first);
    const Vector3 up = s.referenceUpDir;
    // A target that gives no direction (not finite, or at the joint) keeps the bend it had.
    const Vector3 toTarget = aim->position() - last->position();
    if (finite(toTarget) && Vec3::SqrMagnitude(toTarget) > 1e-10f) {
        const Vector3 goal = Vec3::Normalize(Quat::Inverse(parent) * Vec3::Normalize(toTarget));
        // The turn about the up axis, and the tilt: the angle between the goal and its level part,
        // negative above the level (a tilt about the right axis turns the look down for positive
        // angles). Taken from the angle to the up axis so that a goal straight above is a tilt of 90
        // degrees and no turn, not a NaN.
        const float h = angleAround(s.referenceLookDir, goal, up);
        const float v = Vec3::Angle(up, goal) - 90;
        const float k = Mathf::Clamp01(dt * s.responsiveness);
        s.angleH = Mathf::Lerp(s.angleH, bendFor(h, s), k);
        s.angleV = Mathf::Lerp(s.angleV, bendFor(v, s), k);
        if (!std::isfinite(s.angleH)) s.angleH = 0;
        if (!std::isfinite(s.angleV)) s.angleV = 0;
    }

    const Vector3 right = Vec3::Cross(up, s.referenceLookDir);
    Vector3 look = Quat::AngleAxis(s.angleV, right) * (Quat::AngleAxis(s.angleH, up) * s.referenceLookDir);
    Vector3 upGoal = up;
    Vec3::OrthoNormalize(look, upGoal);
    Vector3 dirUp = Vec3::Slerp(s.dirUp, upGoal, Mathf::Clamp01(dt * 5));
    Vec3::OrthoNormalize(look, dirUp);
    s.dirUp = finite(dirUp) ? dirUp : upGoal;

    const Quaternion whole = (parent * Quat::LookRotation(look, s.dirUp)) *
                             Quat::Inverse(parent * Quat::LookRotation(s.referenceLookDir, s.referenceUpDir));
    const Quaternion share =
        Quat::Slerp(Quat::identity, whole, Mathf::Clamp01(effect) / static_cast<float>(s.chainLength));
    if (!finite(share)) return;
    Transform* t = last;
    for (int i = 0; i < s.chainLength && t; ++i, t = t->parent())
        t->setRotation(Quat::Normalize(share * t->rotation()));
}

}  // namespace sk
