// Light: a directional light (the sun of a map) or a spot light (a flashlight) on an object; it shines
// along the object's forward axis. The renderer takes the first enabled directional light and the
// nearest enabled spot lights.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Light : public Component {
    SK_COMPONENT(Light)

public:
    enum class Type { Directional, Spot };
    // Template data: "lightType" ("Directional" or "Spot"), "color", "intensity", "range" and "spotAngle"
    // (full cone, degrees) for spot lights.
    void Deserialize(Fields& f) override;

    Type type = Type::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 20;
    float spotAngle = 40;
};

}  // namespace sk
