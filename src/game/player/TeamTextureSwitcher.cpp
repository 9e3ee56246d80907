// Side colours of the vehicles, from the match manager's first team.
#include "game/player/TeamTextureSwitcher.h"

#include "game/match/RoomMultiplayerMenu.h"
#include "game/vehicles/HelicopterBehaviour.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Renderer.h"
#include "platform/core/Str.h"
#include "platform/core/TextureTable.h"
#include "platform/core/World.h"

namespace sk {

// Keeps the vehicles on this object in their side's look. Start finds them and checks both texture
// names once; Update then reads the first team's name and passes each vehicle to paint, so a
// change of team shows on the next frame.
void TeamTextureSwitcher::Deserialize(Fields& f) {
    f.get("TeamA_Texture", TeamA_Texture);
    f.get("TeamB_Texture", TeamB_Texture);
    f.get("TeamA_Color", TeamA_Color);
    f.get("TeamB_Color", TeamB_Color);
}

void TeamTextureSwitcher::Start() {
    heli = GetComponent<HelicopterBehaviour>();
    // A helicopter is a VehicleBehaviour too, so it is skipped here; otherwise it could be painted
    // twice and hide the ground vehicle.
    for (VehicleBehaviour* v : gameObject()->GetComponents<VehicleBehaviour>())
        if (!dynamic_cast<HelicopterBehaviour*>(v)) vehicle = v;
    auto table = TextureTable::of(world().content());
    if (!table) log().error("TeamTextureSwitcher: " + table.error());
    // An empty name passes without a lookup. If the table itself failed to load, each non-empty
    // name is reported and counts as unknown.
    auto known = [&](const std::string& name) {
        if (name.empty() || (table && table->find(name))) return true;
        log().error(str("TeamTextureSwitcher on \"", gameObject()->name, "\": no texture \"", name,
                        "\" in the texture table"));
        return false;
    };
    knownA_ = known(TeamA_Texture);
    knownB_ = known(TeamB_Texture);
}

void TeamTextureSwitcher::Update() {
    std::string firstTeam;
    if (const RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(world()).get())
        firstTeam = m->team_1.teamName;
    if (VehicleBehaviour* v = vehicle.get()) paint(*v, firstTeam);
    if (HelicopterBehaviour* h = heli.get()) paint(*h, firstTeam);
}

void TeamTextureSwitcher::paint(VehicleBehaviour& v, const std::string& firstTeam) const {
    Renderer* model = v.ModelRenderer.get();
    if (!model) return;
    // No team (or no match) is never the first team.
    const bool teamA = !v.teamName.empty() && v.teamName == firstTeam;
    // An unknown name leaves the model's texture as it was, but the side's colour below is still
    // applied.
    if (teamA ? knownA_ : knownB_) model->texture = teamA ? TeamA_Texture : TeamB_Texture;
    model->color = teamA ? TeamA_Color : TeamB_Color;
}

}  // namespace sk
