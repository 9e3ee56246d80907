// Authentication: holds the current account (`MyAccount`). The service client and the guest account
// fill it in; the match only raises its kill and death counters.
#pragma once

#include <string>
#include <vector>

#include "game/accounts/Account.h"
#include "platform/core/WorldStatic.h"

namespace sk {

struct Authentication {
    // The account of this client's player (per world).
    static inline WorldStatic<Account> MyAccount;
    // True while an account of the account service is signed in; a guest never replaces it then.
    static inline WorldStatic<bool> signedIn{false};
    // Names a new guest is drawn from; empty: the content table "accounts/guestNames".
    static inline WorldStatic<std::vector<std::string>> possiblePlayerNames;
};

}  // namespace sk
