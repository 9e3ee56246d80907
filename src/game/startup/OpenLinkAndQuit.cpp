// Open an address, then quit.
#include "game/startup/OpenLinkAndQuit.h"

#include "platform/core/World.h"
#include "platform/web/Application.h"

namespace sk {

// Turns an "Open" message carrying a string address into a browser request followed by a quit. An
// argument of another kind is reported and neither step is taken.
void OpenLinkAndQuit::Awake() {
    onMessage("Open", [this](const MessageArg& a) {
        std::string address;
        if (!messageArgAs<std::string>(a, address)) {
            messageKindMismatch("Open", a);
            return;
        }
        (void)Open(address);
    });
}

Status OpenLinkAndQuit::Open(const std::string& address) {
    Application& app = world().system<Application>();
    Status s = app.openURL(address);
    // The caller still gets the result of opening, not of quitting.
    if (s) app.quit();
    return s;
}

}  // namespace sk
