// SphereCollider: its shape description and template data.
#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"

namespace sk {

Collider::ShapeDesc SphereCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeKind::Sphere;
    d.center = center;
    d.radius = std::abs(radius);
    return d;
}

void SphereCollider::Deserialize(Fields& f) {
    Collider::Deserialize(f);
    f.get("radius", radius);
}

}  // namespace sk
