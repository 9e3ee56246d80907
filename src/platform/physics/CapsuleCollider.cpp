// CapsuleCollider: its shape description and template data.
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"

namespace sk {

// Turns radius, height and axis into a valid capsule whatever sign or range the fields hold, and
// loads them from a template, where a bad axis is reported and becomes y.
Collider::ShapeDesc CapsuleCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = center;
    d.radius = std::abs(radius);
    // Height includes both caps, so it can't be less than the diameter: radius 1 with height 1
    // gives 2, a sphere.
    d.height = std::max(std::abs(height), 2 * d.radius);
    d.direction = std::clamp(direction, 0, 2);
    return d;
}

void CapsuleCollider::Deserialize(Fields& f) {
    Collider::Deserialize(f);
    f.get("radius", radius);
    f.get("height", height);
    f.get("direction", direction);
    if (direction < 0 || direction > 2) {
        f.error("direction", "must be 0 (x), 1 (y) or 2 (z)");
        direction = 1;
    }
}

}  // namespace sk
