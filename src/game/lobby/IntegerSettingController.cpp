// IntegerSettingController: the creation form's steppers.
#include "game/lobby/IntegerSettingController.h"

#include "game/lobby/ConnectMenu.h"
#include "platform/core/Content.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"

namespace sk {

// Steps one of the connection manager's option indexes and writes the chosen value into a text.
// The component keeps no index of its own: target() hands out pointers into the ConnectMenu, Next
// and Previous move the index through them, and Feed, which both call last, reads it back for
// display. The type read from content decides which list and index are used.
void IntegerSettingController::Deserialize(Fields& f) {
    // "type" names the component itself in content, so the setting's type is "SettingType" there.
    std::string t;
    if (f.get("SettingType", t)) {
        if (t == "RoundTime")
            type = SettingType::RoundTime;
        else if (t == "MaxPlayers")
            type = SettingType::MaxPlayers;
        else
            f.error("SettingType", "expected \"RoundTime\" or \"MaxPlayers\"");
    }
    f.getComponentRef("text", text);
}

void IntegerSettingController::Awake() {
    onMessage("Next", &IntegerSettingController::Next);
    onMessage("Previous", &IntegerSettingController::Previous);
    onMessage("Feed", &IntegerSettingController::Feed);
}

// On false both pointers are left as they were, so callers must return before using them.
bool IntegerSettingController::target(const std::vector<int>*& list, int*& index) const {
    ConnectMenu* menu = ConnectMenu::instance.in(world()).get();
    if (!menu) return false;
    if (type == SettingType::RoundTime) {
        list = &menu->timeOptions;
        index = &menu->roundDuration;
    } else {
        list = &menu->maxPlayersOptions;
        index = &menu->maxPlayers;
    }
    return true;
}

void IntegerSettingController::Next() {
    const std::vector<int>* list = nullptr;
    int* index = nullptr;
    if (!target(list, index)) return;
    // With 3 options, index 1 moves to 2, while 2 stays because 3 <= 2 fails. The cast makes an
    // empty list's bound -1 instead of a huge unsigned number.
    if (*index + 1 <= static_cast<int>(list->size()) - 1) ++*index;
    Feed();
}

void IntegerSettingController::Previous() {
    const std::vector<int>* list = nullptr;
    int* index = nullptr;
    if (!target(list, index)) return;
    if (*index - 1 >= 0) --*index;
    Feed();
}

void IntegerSettingController::Feed() {
    const std::vector<int>* list = nullptr;
    int* index = nullptr;
    Text* t = text.get();
    if (!t || !target(list, index)) return;
    // An index outside the list, such as 0 with no options, shows a dash.
    t->text = *index >= 0 && static_cast<size_t>(*index) < list->size()
                  ? std::to_string((*list)[static_cast<size_t>(*index)])
                  : std::string("-");
}

}  // namespace sk
