// TeamTextureSwitcher: paints a vehicle in its side's texture and colour every frame: team A's when the
// vehicle belongs to the match's first team, team B's otherwise (also while it has no team).
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {

class HelicopterBehaviour;
class VehicleBehaviour;

class TeamTextureSwitcher : public Component {
    SK_COMPONENT(TeamTextureSwitcher)

public:
    // Template data: "TeamA_Texture", "TeamB_Texture" (names from the texture table), "TeamA_Color",
    // "TeamB_Color".
    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;

    Ref<VehicleBehaviour> vehicle;  // the ground vehicle on this object, or none
    Ref<HelicopterBehaviour> heli;  // the helicopter on this object, or none
    std::string TeamA_Texture, TeamB_Texture;
    Color TeamA_Color{1, 1, 1, 1}, TeamB_Color{1, 1, 1, 1};

private:
    void paint(VehicleBehaviour& v, const std::string& firstTeam) const;
    // The texture names the table lacks are left off (and reported once, at start).
    bool knownA_ = false, knownB_ = false;
};

}  // namespace sk
