// The account tables behind a small interface: the embedded SQLite file today, a shared database later.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace sk::accounts {

// The eight totals of the statistics form, in the order the form lists them.
struct Statistics {
    int64_t gamesPlayed = 0;
    int64_t gamesWon = 0;
    int64_t timesDestroyed = 0;  // deaths
    int64_t shotsFired = 0;
    int64_t bombsDropped = 0;
    int64_t planesDestroyed = 0;  // kills
    int64_t carriersDestroyed = 0;
    int64_t bombsHit = 0;
    bool operator==(const Statistics&) const = default;
};

// The single-player totals: zombie kills, soldier kills, deaths.
struct SpStatistics {
    int64_t killZombie = 0;
    int64_t killSoldier = 0;
    int64_t totalDeath = 0;
    bool operator==(const SpStatistics&) const = default;
};

struct AccountRecord {
    int64_t id = 0;
    std::string name;
    std::string passwordHash;
    Statistics stats;
    double experience = 0;  // total experience over all levels
    SpStatistics sp;
};

// One row of the kills-minus-deaths ranking with its 1-based position.
struct RankedAccount {
    int64_t position = 0;
    AccountRecord account;
};

// The leaderboards the game asks for, each with its own order (see AccountStore::leaderboard).
enum class Leaderboard { KillsDeaths, WinsLosses, SpTotal, SpZombies, SpSoldiers };

// One store's query for each board, in the order of Leaderboard.
struct BoardQueries {
    const char* killsDeaths;
    const char* winsLosses;
    const char* spTotal;
    const char* spZombies;
    const char* spSoldiers;

    const char* operator[](Leaderboard board) const {
        switch (board) {
            case Leaderboard::WinsLosses:
                return winsLosses;
            case Leaderboard::SpTotal:
                return spTotal;
            case Leaderboard::SpZombies:
                return spZombies;
            case Leaderboard::SpSoldiers:
                return spSoldiers;
            case Leaderboard::KillsDeaths:
                break;
        }
        return killsDeaths;
    }
};

// A session is looked up by a digest of its token; the token itself is never stored.
using SessionDigest = std::array<uint8_t, 32>;

// Every operation is safe to call from several threads at once. Raising a total keeps the larger of the
// stored and the sent value, atomically, so a replayed or reordered write never lowers anything.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Creates the account; false (and nothing changed) when the name is taken.
    virtual Result<bool> createAccount(std::string_view name, std::string_view passwordHash,
                                       int64_t nowMs) = 0;
    virtual Result<std::optional<AccountRecord>> findAccount(std::string_view name) = 0;

    // Each raise returns the totals as they are after it.
    virtual Result<Statistics> raiseStatistics(int64_t accountId, const Statistics& sent) = 0;
    virtual Result<double> raiseExperience(int64_t accountId, double total) = 0;
    virtual Result<SpStatistics> raiseSpStatistics(int64_t accountId, const SpStatistics& sent) = 0;

    // Sessions: keeps at most `keepPerAccount` newest sessions of the account and drops expired ones.
    virtual Status addSession(const SessionDigest& digest, int64_t accountId, int64_t nowMs,
                              int64_t expiresMs, int keepPerAccount) = 0;
    // The account of a session that has not expired at nowMs.
    virtual Result<std::optional<int64_t>> sessionAccount(const SessionDigest& digest, int64_t nowMs) = 0;

    // Password reset requests: one row per account with how often and when it was last asked.
    virtual Status recordResetRequest(int64_t accountId, std::string_view fromAddress, int64_t nowMs) = 0;
    virtual Result<int64_t> resetRequestCount(int64_t accountId) = 0;

    // Up to `limit` accounts in board order; accounts with nothing to show on that board are left out.
    //   KillsDeaths: kills / max(deaths, 1) descending, then kills descending, then name.
    //   WinsLosses:  games won / max(games played - games won, 1) descending, then games won, then name.
    //   SpTotal / SpZombies / SpSoldiers: zombie + soldier kills / zombie kills / soldier kills
    //   descending, then single-player deaths ascending, then name.
    virtual Result<std::vector<AccountRecord>> leaderboard(Leaderboard board, int limit) = 0;

    // The ranking orders every account by kills - deaths descending, then kills descending, then name.
    // Best: the first `limit` in that order. Worst: the last `limit`, the very last first.
    virtual Result<std::vector<RankedAccount>> bestPlayers(int limit) = 0;
    virtual Result<std::vector<RankedAccount>> worstPlayers(int limit) = 0;
    virtual Result<int64_t> rankingPosition(int64_t accountId) = 0;
};

}  // namespace sk::accounts
