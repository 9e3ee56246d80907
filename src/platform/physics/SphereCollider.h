// SphereCollider: a sphere of `radius` around `center`.
#pragma once

#include "platform/physics/Collider.h"

namespace sk {

class SphereCollider : public Collider {
    SK_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;

    ShapeDesc describe() const override;
    void Deserialize(Fields& f) override;
};

}  // namespace sk
