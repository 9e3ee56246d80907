// A player of the current room as this client knows it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/NetValue.h"

namespace sk {

struct NetPlayer {
    int actorNumber = 0;  // 0: nobody
    std::string nickName;
    bool isMasterClient = false;
    bool isInactive = false;
    bool isLocal = false;
    PropertyTable customProperties;

    // 'Scout' (master) style: the nickname in single quotes, then " (inactive)" or one blank, then
    // "(master)" for the master client; without a nickname "#" and the actor number, two digits at least.
    std::string ToString() const;
    bool valid() const { return actorNumber != 0; }
    // A custom property of kind T; false when absent or of another kind.
    template <class T>
    bool get(const std::string& key, T& out) const {
        auto it = customProperties.find(key);
        return it != customProperties.end() && netValueAs(it->second, out);
    }
    bool operator==(const NetPlayer& o) const { return actorNumber == o.actorNumber; }
};

}  // namespace sk
