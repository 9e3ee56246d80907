// SetGameModeButton: chooses the mode of the match to create.
#include "game/lobby/SetGameModeButton.h"

#include "game/lobby/ConnectMenu.h"
#include "game/match/GameModes.h"
#include "platform/core/Content.h"
#include "platform/core/World.h"

namespace sk {

// A click copies the button's mode into the connection menu, and does nothing when there is no
// menu; the mode is checked on loading, so the click itself tests nothing.
void SetGameModeButton::Deserialize(Fields& f) {
    f.get("ModeToSet", ModeToSet);
    if (ModeToSet != GameModes::TDM && ModeToSet != GameModes::DM)
        f.error("ModeToSet", "expected \"TDM\" or \"DM\"");
}

void SetGameModeButton::OnPointerClick() {
    if (ConnectMenu* menu = ConnectMenu::instance.in(world()).get()) menu->gameMode = ModeToSet;
}

}  // namespace sk
