// Light's template data.
#include "platform/render/Light.h"

#include "platform/core/Content.h"

namespace sk {

// The type changes only for one of the three exact names; any other text is reported and leaves it
// as it was.
void Light::Deserialize(Fields& f) {
    std::string kind;
    if (f.get("lightType", kind)) {
        if (kind == "Directional")
            type = Type::Directional;
        else if (kind == "Spot")
            type = Type::Spot;
        else if (kind == "Point")
            type = Type::Point;
        else
            f.error("lightType", "expected Directional, Spot or Point");
    }
    f.get("color", color);
    f.get("intensity", intensity);
    f.get("range", range);
    f.get("spotAngle", spotAngle);
    // Both checks are negated comparisons, so a NaN is reported too. They run for every light
    // type.
    if (!(range > 0)) f.error("range", "must be above 0");
    if (!(spotAngle > 0 && spotAngle < 180)) f.error("spotAngle", "must lie between 0 and 180 degrees");
}

}  // namespace sk
