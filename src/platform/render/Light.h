// Light: a directional light (the sun of a map), a spot light (a flashlight) or a point light (a muzzle
// flash) on an object; the first two shine along the object's forward axis, a point light all round.
// The renderer takes the first enabled directional light and the enabled spot or point light nearest
// to the camera.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Light : public Component {
    SK_COMPONENT(Light)

public:
    enum class Type { Directional, Spot, Point };
    // Template data: "lightType" ("Directional", "Spot" or "Point"), "color", "intensity", "range" (spot
    // and point lights) and "spotAngle" (full cone, degrees) for spot lights.
    void Deserialize(Fields& f) override;

    Type type = Type::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 20;
    float spotAngle = 40;
};

}  // namespace sk
