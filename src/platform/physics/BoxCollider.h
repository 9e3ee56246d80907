// BoxCollider: an oriented box of `size` around `center`.
#pragma once

#include "platform/physics/Collider.h"

namespace sk {

class BoxCollider : public Collider {
    SK_COMPONENT(BoxCollider)
public:
    Vector3 size{1, 1, 1};

    ShapeDesc describe() const override;
    void Deserialize(Fields& f) override;
};

}  // namespace sk
