// The account tables in a PostgreSQL database, shared by any number of service processes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/accounts/AccountStore.h"

namespace sk::accounts {

class PostgresAccountStore final : public AccountStore {
public:
    // Same schema versions as the SQLite file: version i of one is version i of the other.
    static constexpr int kSchemaVersion = 3;

    // Connects `connections` times (requests on different threads run at once, one per connection) and
    // brings the schema up to kSchemaVersion. `url` is a libpq connection string or a postgresql:// URL.
    static Result<std::unique_ptr<PostgresAccountStore>> open(const std::string& url, int connections = 4);
    ~PostgresAccountStore() override;
    PostgresAccountStore(const PostgresAccountStore&) = delete;
    PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

    // The address without its password, for log lines ("postgresql://user@host:port/db").
    static std::string displayName(const std::string& url);
    // True for the text `--db` takes as a PostgreSQL address rather than a file name.
    static bool isUrl(const std::string& db);

    Result<bool> createAccount(std::string_view name, std::string_view passwordHash, int64_t nowMs) override;
    Result<std::optional<AccountRecord>> findAccount(std::string_view name) override;
    Result<Statistics> raiseStatistics(int64_t accountId, const Statistics& sent) override;
    Result<double> raiseExperience(int64_t accountId, double total) override;
    Result<SpStatistics> raiseSpStatistics(int64_t accountId, const SpStatistics& sent) override;
    Status addSession(const SessionDigest& digest, int64_t accountId, int64_t nowMs, int64_t expiresMs,
                      int keepPerAccount) override;
    Result<std::optional<int64_t>> sessionAccount(const SessionDigest& digest, int64_t nowMs) override;
    Status recordResetRequest(int64_t accountId, std::string_view fromAddress, int64_t nowMs) override;
    Result<int64_t> resetRequestCount(int64_t accountId) override;
    Result<std::vector<AccountRecord>> leaderboard(Leaderboard board, int limit) override;
    Result<std::vector<RankedAccount>> bestPlayers(int limit) override;
    Result<std::vector<RankedAccount>> worstPlayers(int limit) override;
    Result<int64_t> rankingPosition(int64_t accountId) override;

    // The schema version recorded in the database.
    Result<int> schemaVersion();

    class Connection;  // one libpq connection with its prepared statements

private:
    class Lease;
    PostgresAccountStore(std::string url, std::string display);
    Lease borrow();
    Status migrate();

    std::string url_;
    std::string display_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex mutex_;
    std::condition_variable returned_;
};

}  // namespace sk::accounts
