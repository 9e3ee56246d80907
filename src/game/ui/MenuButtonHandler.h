// MenuButtonHandler: keeps one selected menu button per selection group, so that a group of buttons
// behaves like tabs. One per scene, reached through `instance`.
#pragma once

#include <vector>

#include "game/ui/MenuButtonProperty.h"
#include "platform/core/Component.h"
#include "platform/core/Sequence.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class MenuButton;

class MenuButtonHandler : public Component {
    SK_COMPONENT(MenuButtonHandler)

public:
    static inline WorldStatic<Ref<MenuButtonHandler>> instance;
    static constexpr const char* kFirstOfKind = "No existing buttons of the same kind found during lookup";

    std::vector<MenuButtonProperty> ActiveButtons;

    void Awake() override;
    void OnDestroy() override;

    // Makes the button the selected one of its group; the one selected before goes back to normal.
    void SetButton(MenuButton& origin);
    // The selected button of a group, or null.
    MenuButton* selected(const std::string& kind) const;

    // Leaving the match from its menu: out of the vehicle, a second, then out of the room; the match
    // manager takes the client to the lobby once the room is left. Run by the match manager (it lives
    // until the lobby loads), or by the scene's handler without one.
    static Sequence LeaveMatch(World& world);
    static void StartLeaving(World& world);
};

}  // namespace sk
