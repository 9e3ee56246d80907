// MapSlotButton: chooses a map of the creation form.
#include "game/lobby/MapSlotButton.h"

#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// A click writes the button's MapId into the connection menu as the selected map and then has the
// lobby update its map preview, if there is a lobby.
void MapSlotButton::Deserialize(Fields& f) {
    f.get("MapId", MapId);
}

void MapSlotButton::OnPointerClick() {
    ConnectMenu* menu = ConnectMenu::instance.in(world()).get();
    if (!menu) return;
    // Valid ids run from 0 to size minus one: with 3 maps, 2 passes and 3 is refused.
    if (MapId < 0 || static_cast<size_t>(MapId) >= menu->allMaps.size()) {
        log().warning(str("MapSlotButton on \"", gameObject()->name, "\": map ", MapId, " is not one of the ",
                          menu->allMaps.size(), " maps; the choice stays"));
        return;
    }
    menu->selectedMap = MapId;
    if (LobbyInterface* lobby = LobbyInterface::instance.in(world()).get()) lobby->UpdateMapPreview();
}

}  // namespace sk
