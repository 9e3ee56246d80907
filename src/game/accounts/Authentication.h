// Authentication: holds the current account (`MyAccount`). The service client and the guest account
// fill it in; the match only raises its kill and death counters.
#pragma once

#include <string>

#include "platform/core/WorldStatic.h"

namespace sk {

struct Account {
    std::string username;
    int kills = 0;
    int deaths = 0;
    float experience = 0;
    int level = 1;
};

struct Authentication {
    // The account of this client's player (per world).
    static inline WorldStatic<Account> MyAccount;
};

}  // namespace sk
