// AccountUtility: the guest account, the parsers of the account service's text answers and the level
// check of locked items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/accounts/Account.h"

namespace sk {

class World;
class Content;

struct AccountUtility {
    // The name a guest gets when no name list is available.
    static constexpr const char* kFallbackGuestName = "Guest";
    // Content table with the guest names: {"names": ["...", ...]}.
    static constexpr const char* kGuestNamesTable = "accounts/guestNames";

    // Builds the guest account from the stored keys (storing what is absent) and makes it the current
    // account of the world. Does nothing and returns false while a service account is signed in.
    static bool GenerateGuest(World& world);

    // Merges one statistics line of the account service ("a;played;won;deaths;..;..;kills;...") into the
    // account: each total becomes the largest of the service's, the stored and the account's value, in
    // the order kills, deaths, games played, games won; the first missing or malformed field ends the
    // merge. The totals are stored afterwards (never lowered). A stored "CustomName" becomes the
    // network nickname.
    static void ParseAccountData(World& world, Account& account, std::string_view data);
    // One ranking line "position;level;name;kills;deaths". A malformed line changes nothing and gives false.
    static bool ParseRankingData(Account& account, std::string_view data);
    // Every well-formed line of a ranking answer, in order; malformed lines are skipped.
    static std::vector<Account> ParseRankingList(std::string_view text);

    static bool IsEnoughLevel(const Account& account, int32_t requiredLevel) {
        return account.level >= requiredLevel;
    }

    // A whole decimal int32 (blanks around it allowed); anything else, or a value out of range, is none.
    static std::optional<int32_t> ParseInt32(std::string_view text);

    // The guest names of the content (empty when the table is absent or holds no names).
    static std::vector<std::string> GuestNames(const Content& content);
    // The name other players see: the account name up to its first at sign, without control characters
    // or markup brackets, trimmed and cut to what the relay accepts; "Guest" when nothing is left.
    static std::string NetworkName(std::string_view accountName);
};

}  // namespace sk
