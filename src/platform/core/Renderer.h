// Renderer: whether an object's body is drawn, and the colour of its material. Headless, the window
// client and the tests read the flag and the colour; game code hides bodies and tints shields with it.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/Content.h"
#include "platform/core/Math.h"

namespace sk {

class Renderer : public Component {
    SK_COMPONENT(Renderer)

public:
    // Template data: "color" ([r, g, b] or [r, g, b, a]). Drawn while the component is enabled.
    void Deserialize(Fields& f) override { f.get("color", color); }

    Color color{1, 1, 1, 1};
};

}  // namespace sk
