// The plain-text answers of the account and ranking service, and the checks on what players send.
// Every answer is read by the game client's splitting rules, so names and numbers here must never
// carry the separators those rules split at.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "services/accounts/AccountStore.h"

namespace sk::accounts::text {

// Fixed answers the game looks for.
inline constexpr std::string_view kRegistered = "Success";
inline constexpr std::string_view kAccountExists = "Error: That account already exists.";
inline constexpr std::string_view kLoginGood = "Username is valid;Password is valid;";
// One refusal whether the name or the password was wrong, so a login does not tell which names exist.
inline constexpr std::string_view kLoginRefused = "Error: The user name or the password is incorrect.";
// One answer whether or not the account exists.
inline constexpr std::string_view kRecoverAnswer =
    "If that account exists, a password reset has been requested for it.";
inline constexpr std::string_view kUnknownLeaderboard =
    "Error: The leaderboard ID you specified does not exist.";
inline constexpr std::string_view kNotLoggedIn = "Error: Log in to this account before changing it.";
inline constexpr std::string_view kUnknownAccount = "Error: The account does not exist.";

inline constexpr size_t kMaxNameChars = 64;
inline constexpr int kMaxLevel = 50;

// An account name the text answers can carry: 1 to 64 characters of valid UTF-8, no blanks or
// control characters, no ";" and no "|". The error is the text to answer.
Status checkAccountName(std::string_view name);

// A total as the game sends it: decimal digits, 0 to 2147483647.
Result<int64_t> parseCount(std::string_view text);
// A total of experience: a decimal number ("12.5", "4", also "1.5e+06" as some formatters write large
// values), finite, not negative, at most 1e15.
Result<double> parseExperience(std::string_view text);

struct LevelProgress {
    int level = 1;
    double experience = 0;  // what is left inside the level
};
// Level 1 with the whole total; while baseExp x level fits in what is left, take it and go one level up
// (never past kMaxLevel).
LevelProgress levelFromTotal(double total, double baseExp);

// "name;gamesPlayed;gamesWon;deaths;shotsFired;bombsDropped;kills;carriersDestroyed;bombsHit"
std::string statisticsLine(std::string_view name, const Statistics& s);
// "name;total", the total with its fraction dropped.
std::string experienceLine(std::string_view name, double total);
// "name;zombieKills;soldierKills;deaths"
std::string spLine(std::string_view name, const SpStatistics& s);

// "KDR", "WLR", "Sp", "Sp1", "Sp2"; nothing for any other text.
std::optional<Leaderboard> leaderboardFromId(std::string_view id);
// One entry of 5 ";" fields followed by one blank per account:
//   KDR  name;kills;deaths;experience;kills per death
//   WLR  name;gamesPlayed;gamesWon;experience;wins per loss
//   Sp*  name;zombieKills;soldierKills;deaths;the board's score
std::string leaderboardText(Leaderboard board, const std::vector<AccountRecord>& accounts);
// A name or other sent text made safe for one log line: control bytes escaped, at most 80 bytes kept.
std::string forLog(std::string_view sent);

// One ranking line "position;level;name;kills;deaths" followed by "|" per account.
std::string rankingText(const std::vector<RankedAccount>& accounts, double baseExp);

}  // namespace sk::accounts::text
