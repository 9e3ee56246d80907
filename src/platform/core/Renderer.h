// Renderer: whether an object's body is drawn, its shape and the colour of its material. Headless, the
// window client and the tests read the flag and the colour; game code hides bodies and tints shields with it.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Content.h"
#include "platform/core/Math.h"

namespace sk {

class Renderer : public Component {
    SK_COMPONENT(Renderer)

public:
    // Template data: "color" ([r, g, b] or [r, g, b, a]); "shape" ("box", "sphere", "capsule",
    // "cylinder" or "plane", unit sized and scaled by the transform; none: the object's collider);
    // "teamColor" (drawn in the colour of its character's team). Drawn while the component is enabled.
    void Deserialize(Fields& f) override {
        f.get("color", color);
        f.get("shape", shape);
        f.get("teamColor", teamColor);
        if (!shape.empty() && shape != "box" && shape != "sphere" && shape != "capsule" &&
            shape != "cylinder" && shape != "plane")
            f.error("shape", "expected box, sphere, capsule, cylinder or plane");
    }

    Color color{1, 1, 1, 1};
    std::string shape;
    bool teamColor = false;
};

}  // namespace sk
