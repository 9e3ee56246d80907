// What the car and the helicopter controllers share: reading their tuning numbers from template data
// (a value that cannot work is refused by name and the default kept) and telling a body the physics
// may not move.
#pragma once

#include <cmath>
#include <string_view>

#include "platform/core/Content.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

// "key" as a number above 0.
inline void tunePositive(Fields& f, std::string_view key, float& value) {
    float v = value;
    if (!f.get(key, v)) return;
    if (std::isfinite(v) && v > 0)
        value = v;
    else
        f.error(key, "must be a positive number");
}

// "key" as a number of 0 or more.
inline void tuneNonNegative(Fields& f, std::string_view key, float& value) {
    float v = value;
    if (!f.get(key, v)) return;
    if (std::isfinite(v) && v >= 0)
        value = v;
    else
        f.error(key, "must be a number of 0 or more");
}

// Kinematic or held in place: no force of ours moves it.
inline bool heldInPlace(const Rigidbody& rb) {
    return rb.isKinematic() || hasConstraint(rb.constraints(), RigidbodyConstraints::FreezePosition);
}

}  // namespace sk
