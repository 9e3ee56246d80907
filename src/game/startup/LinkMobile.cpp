// The more-games link.
#include "game/startup/LinkMobile.h"

#include "platform/core/World.h"
#include "platform/web/Application.h"

namespace sk {

// Lets a "moreGames" message open the page it names. The handler reads the address from the
// message argument as a string; an argument of another kind is reported and opens nothing.
void LinkMobile::Awake() {
    onMessage("moreGames", [this](const MessageArg& a) {
        std::string address;
        if (!messageArgAs<std::string>(a, address)) {
            messageKindMismatch("moreGames", a);
            return;
        }
        (void)moreGames(address);
    });
}

Status LinkMobile::moreGames(const std::string& address) {
    return world().system<Application>().openURL(address);
}

}  // namespace sk
