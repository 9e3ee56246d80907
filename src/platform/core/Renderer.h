// Renderer: whether an object's body is drawn, its shape, the colour of its material and its main
// texture by name (the names content/textures.json lists). Headless, the window client and the tests
// read them; game code hides bodies, tints shields and paints vehicles in their side's colours with it.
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
    // "cylinder" or "plane", unit sized and scaled by the transform; "skeleton": the bones of the
    // object's animation player as a stick figure; none: the object's collider); "teamColor" (drawn
    // in the colour of its character's team); "texture" (a name from the texture table). Drawn while
    // the component is enabled.
    void Deserialize(Fields& f) override {
        f.get("color", color);
        f.get("shape", shape);
        f.get("teamColor", teamColor);
        f.get("texture", texture);
        if (!shape.empty() && shape != "box" && shape != "sphere" && shape != "capsule" &&
            shape != "cylinder" && shape != "plane" && shape != "skeleton")
            f.error("shape", "expected box, sphere, capsule, cylinder, plane or skeleton");
    }

    Color color{1, 1, 1, 1};
    std::string shape;
    bool teamColor = false;
    std::string texture;  // "" for none
};

}  // namespace sk
