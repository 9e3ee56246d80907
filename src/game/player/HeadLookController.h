// HeadLookController: bends a remote body's spine and head towards the point its player aims at, after
// the animation has posed the bones. Each segment is a chain of joints that shares the bend; joints
// named as not affected keep part of their bone direction. The bend eases in at `responsiveness` and
// stays inside `maxBendingAngle`; a target at the joint, straight above it or not finite leaves the
// bend where it was, so the body never takes a NaN pose.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {

class HeadLookController : public Component {
    SK_COMPONENT(HeadLookController)

public:
    struct BendingSegment {
        Ref<Transform> firstTransform, lastTransform;  // the chain runs from last up to first
        float thresholdAngleDifference = 0;            // degrees
        float bendingMultiplier = 0.6f;
        float maxAngleDifference = 30;  // degrees
        float maxBendingAngle = 80;     // degrees
        float responsiveness = 5;

        // ---- run time ----
        float angleH = 0, angleV = 0;  // degrees
        Vector3 dirUp{0, 1, 0};
        Vector3 referenceLookDir{0, 0, 1}, referenceUpDir{0, 1, 0};  // in firstTransform's parent space
        int chainLength = 0;
        std::vector<Quaternion> origRotations;  // the chain's local rotations at start, first at 0
    };
    struct NonAffectedJoints {
        Ref<Transform> joint;
        float effect = 0;
    };

    // Template data: "rootNode", "target" (paths in the template), "segments" ([{"firstTransform",
    // "lastTransform", "thresholdAngleDifference", "bendingMultiplier", "maxAngleDifference",
    // "maxBendingAngle", "responsiveness"}]), "nonAffectedJoints" ([{"joint", "effect"}]),
    // "headLookVector", "headUpVector", "effect", "overrideAnimation".
    void Deserialize(Fields& f) override;
    void Start() override;
    void LateUpdate() override;

    Ref<Transform> rootNode;
    std::vector<BendingSegment> segments;
    std::vector<NonAffectedJoints> nonAffectedJoints;
    Vector3 headLookVector{0, 0, 1};
    Vector3 headUpVector{0, 1, 0};
    Ref<Transform> target;
    float effect = 1;
    bool overrideAnimation = false;

    // The bend a look angle asks for: past the threshold, scaled by the multiplier but never more than
    // `maxAngleDifference` short of the angle itself, and inside the largest bend.
    static float bendFor(float angle, const BendingSegment& s);

private:
    void prepare(BendingSegment& s);
    void bend(BendingSegment& s, float dt);
    bool started_ = false;
};

}  // namespace sk
