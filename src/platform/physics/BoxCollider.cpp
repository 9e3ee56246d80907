// BoxCollider: its shape description and template data.
#include "platform/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"

namespace sk {

Collider::ShapeDesc BoxCollider::describe() const {
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.center = center;
    d.halfExtents = glm::abs(size) * 0.5f;
    return d;
}

void BoxCollider::Deserialize(Fields& f) {
    Collider::Deserialize(f);
    f.get("size", size);
}

}  // namespace sk
