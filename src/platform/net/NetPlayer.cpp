// The textual form of a player, as the chat and the logs show it.
#include "platform/net/NetPlayer.h"

namespace sk {

std::string NetPlayer::ToString() const {
    std::string s;
    if (!nickName.empty()) {
        s = "'" + nickName + "'";
    } else {
        std::string n = std::to_string(actorNumber);
        if (n.size() < 2) n = "0" + n;
        s = "#" + n;
    }
    s += isInactive ? " (inactive)" : " ";
    if (isMasterClient) s += "(master)";
    return s;
}

}  // namespace sk
