// The interface subsystem's component types by name (chat, popups, prompts, sounds, settings).
#include "game/ui/UiComponents.h"

#include "game/ui/Audio.h"
#include "game/ui/DestroyAfterPlay.h"
#include "game/ui/Feedback.h"
#include "game/ui/IngameFeedback.h"
#include "game/ui/MenuButton.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/MultiplayerChat.h"
#include "game/ui/PopupInfoMessage.h"
#include "game/ui/Settings.h"
#include "game/ui/SettingsModifier.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/TeamPicker.h"
#include "platform/core/Content.h"

namespace sk {

// Adds the interface's component types to the registry it is given, one call for each class. Each
// add names the class itself as its template argument, so a new component needs both its header
// among the includes above and a line here.
void registerUiComponents(ComponentRegistry& registry) {
    registry.add<MultiplayerChat>();
    registry.add<Feedback>();
    registry.add<IngameFeedback>();
    registry.add<PopupInfoMessage>();
    registry.add<Audio>();
    registry.add<DestroyAfterPlay>();
    registry.add<Settings>();
    registry.add<SettingsModifier>();
    registry.add<SettingsPanel>();
    registry.add<MenuButton>();
    registry.add<MenuButtonHandler>();
    registry.add<TeamPicker>();
}

}  // namespace sk
