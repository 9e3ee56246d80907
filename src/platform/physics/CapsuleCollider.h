// CapsuleCollider: a capsule of `height` (end to end) and `radius` along one local axis.
#pragma once

#include "platform/physics/Collider.h"

namespace sk {

class CapsuleCollider : public Collider {
    SK_COMPONENT(CapsuleCollider)
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;  // 0 x, 1 y, 2 z

    ShapeDesc describe() const override;
    void Deserialize(Fields& f) override;
};

}  // namespace sk
