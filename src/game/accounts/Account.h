// Account: one player's record, the current one (`Authentication::MyAccount`) or an entry of a ranking.
#pragma once

#include <cstdint>
#include <string>

namespace sk {

struct Account {
    // The e-mail address for a service account, the guest name for a guest.
    std::string username;
    int32_t gamesPlayed = 0;
    int32_t gamesWon = 0;
    int32_t level = 1;     // 1..50
    float experience = 0;  // inside the current level
    int32_t kills = 0;
    int32_t deaths = 0;
    int32_t KillZombieSp = 0;
    int32_t KillSoldierSp = 0;
    int32_t TotalDeathSp = 0;
    bool IsGuest = false;
    int32_t PositionInRanking = 0;

    // What screens show: the user name up to its first at sign.
    std::string displayName() const { return username.substr(0, username.find('@')); }
};

}  // namespace sk
