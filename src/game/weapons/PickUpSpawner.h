// PickUpSpawner: the map's weapon pick-ups. The room's master creates them once per room as room objects
// (a room property guards it, so a master who takes over does not place them again); everyone else and
// every late joiner gets them, and what was taken, from the relay.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class PickUpSpawner : public Component {
    SK_COMPONENT(PickUpSpawner)

public:
    struct Placement {
        std::string templateName;
        Vector3 position{0};
        Vector3 euler{0};
    };
    // Template data: "placements": [{"template": "PickUpM4", "position": [x, y, z], "rotation": [...]}].
    std::vector<Placement> placements;

    void Deserialize(Fields& f) override;
    void Update() override;

    bool placed() const { return placed_; }

private:
    bool asked_ = false;
    bool placed_ = false;
};

}  // namespace sk
