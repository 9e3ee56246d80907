// Readers of the account and ranking services' plain-text answers. None of them throws: a malformed
// answer gives nothing, and a malformed piece of a list is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/accounts/Account.h"

namespace sk {

namespace ServiceAnswers {

// The texts the services answer on success.
inline constexpr std::string_view kRegistered = "Success";
inline constexpr std::string_view kLoginGood = "Username is valid;Password is valid;";
inline constexpr std::string_view kUnknownLeaderboard =
    "Error: The leaderboard ID you specified does not exist.";

// A refusal: the answer starts with "Error:" (blanks before it allowed).
bool IsError(std::string_view text);

// Fields 1, 2, 3 and 6 of a statistics line (games played, games won, deaths, kills) are integers.
bool IsCompleteStatistics(std::string_view text);
// Field 1 of an experience answer "name;total": the account's whole experience total (not negative).
std::optional<int32_t> ExperienceTotal(std::string_view text);

struct SpTotals {
    int32_t killZombie = 0;
    int32_t killSoldier = 0;
    int32_t totalDeath = 0;
};
// Fields 1, 2 and 3 of a single-player answer "name;zombieKills;soldierKills;deaths".
std::optional<SpTotals> SpStatistics(std::string_view text);

// The position answer: one decimal integer, at least 1.
std::optional<int32_t> Position(std::string_view text);

// A name as the public lists show it: the part before the first at sign.
std::string PublicName(std::string_view accountName);

// One leaderboard ("KDR", "WLR", "Sp", "Sp1", "Sp2"): entries of five ";" fields, each followed by a
// blank; the piece after the last blank is never read. An entry's position is its number in the answer
// (a skipped entry keeps its number). Levels of "KDR" and "WLR" come from the experience total in field 3.
// Nothing for an unknown type, a refusal, or an answer of which no entry could be read.
std::optional<std::vector<Account>> Leaderboard(std::string_view type, std::string_view text, double baseExp);

// The best or worst players: ranking lines "position;level;name;kills;deaths" each followed by "|"; the
// piece after the last "|" is never read. Nothing for a refusal or an answer of which no line could
// be read.
std::optional<std::vector<Account>> Ranking(std::string_view text);

}  // namespace ServiceAnswers
}  // namespace sk
