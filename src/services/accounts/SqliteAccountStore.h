// The account tables in one SQLite file: WAL journal, durable commits, schema migrated when opened.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "services/accounts/AccountStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sk::accounts {

class SqliteAccountStore final : public AccountStore {
public:
    // The schema version this build writes; opening a file of a newer version is refused.
    static constexpr int kSchemaVersion = 3;

    // Opens or creates the file and brings its schema up to kSchemaVersion.
    static Result<std::unique_ptr<SqliteAccountStore>> open(const std::filesystem::path& file);
    ~SqliteAccountStore() override;
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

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

    // The schema version recorded in the file.
    Result<int> schemaVersion();

private:
    class Statement;
    explicit SqliteAccountStore(sqlite3* db, std::filesystem::path file);
    Status migrate();
    Status exec(const char* sql);
    Statement prepare(const char* sql);
    Status inTransaction(const std::function<Status()>& body);
    Result<std::vector<AccountRecord>> readAccounts(Statement& st);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;  // keyed by the SQL text's address
    std::mutex mutex_;                                      // one connection, used by one thread at a time
};

}  // namespace sk::accounts
