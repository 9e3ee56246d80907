// The account tables in SQLite. Every value reaches SQL through a bound parameter; statements are
// prepared once and reused; one connection serves all threads behind a mutex (writes serialise anyway).
#include "services/accounts/SqliteAccountStore.h"
#include "services/accounts/AccountColumns.h"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/core/Str.h"

namespace sk::accounts {

namespace {

// Each entry moves the schema one version up; entry i makes version i + 1. Never edit a shipped entry:
// add a new one.
constexpr const char* kMigrations[] = {
    // 1: accounts with their totals.
    R"sql(
    CREATE TABLE accounts (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        created_ms INTEGER NOT NULL,
        games_played INTEGER NOT NULL DEFAULT 0,
        games_won INTEGER NOT NULL DEFAULT 0,
        times_destroyed INTEGER NOT NULL DEFAULT 0,
        shots_fired INTEGER NOT NULL DEFAULT 0,
        bombs_dropped INTEGER NOT NULL DEFAULT 0,
        planes_destroyed INTEGER NOT NULL DEFAULT 0,
        carriers_destroyed INTEGER NOT NULL DEFAULT 0,
        bombs_hit INTEGER NOT NULL DEFAULT 0,
        experience REAL NOT NULL DEFAULT 0,
        sp_kill_zombie INTEGER NOT NULL DEFAULT 0,
        sp_kill_soldier INTEGER NOT NULL DEFAULT 0,
        sp_total_death INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX accounts_ranking
        ON accounts (planes_destroyed - times_destroyed DESC, planes_destroyed DESC, name);
    )sql",
    // 2: login sessions, found by the digest of their token.
    R"sql(
    CREATE TABLE sessions (
        id INTEGER PRIMARY KEY,
        digest BLOB NOT NULL UNIQUE,
        account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
        created_ms INTEGER NOT NULL,
        expires_ms INTEGER NOT NULL);
    CREATE INDEX sessions_account ON sessions (account_id, id);
    CREATE INDEX sessions_expiry ON sessions (expires_ms);
    )sql",
    // 3: password reset requests (recorded; sending mail is a deployment's job).
    R"sql(
    CREATE TABLE reset_requests (
        account_id INTEGER PRIMARY KEY REFERENCES accounts (id) ON DELETE CASCADE,
        requests INTEGER NOT NULL,
        first_ms INTEGER NOT NULL,
        last_ms INTEGER NOT NULL,
        last_address TEXT NOT NULL);
    )sql",
};
// Adding a migration without raising kSchemaVersion, or the other way round, stops the build here;
// migrate() indexes the array by version and relies on the two agreeing.
static_assert(std::size(kMigrations) == SqliteAccountStore::kSchemaVersion);

// A taken name inserts no row and raises no error; createAccount() tells the two outcomes apart by
// the number of changed rows.
constexpr const char* kCreateAccount =
    "INSERT INTO accounts (name, password_hash, created_ms) VALUES (?1, ?2, ?3) ON CONFLICT (name) DO "
    "NOTHING";
constexpr const char* kFindAccount = "SELECT " SK_ACCOUNT_COLUMNS " FROM accounts WHERE name = ?1";
// With two arguments MAX is a per-row function, so each total can only rise: stored 10 and sent 7
// stays 10, sent 12 becomes 12. Sending the same totals twice, or older ones late, does no harm.
// RETURNING gives the totals after the update, and no row at all when the id is unknown.
constexpr const char* kRaiseStatistics =
    "UPDATE accounts SET games_played = MAX(games_played, ?2), games_won = MAX(games_won, ?3), "
    "times_destroyed = MAX(times_destroyed, ?4), shots_fired = MAX(shots_fired, ?5), "
    "bombs_dropped = MAX(bombs_dropped, ?6), planes_destroyed = MAX(planes_destroyed, ?7), "
    "carriers_destroyed = MAX(carriers_destroyed, ?8), bombs_hit = MAX(bombs_hit, ?9) WHERE id = ?1 "
    "RETURNING games_played, games_won, times_destroyed, shots_fired, bombs_dropped, planes_destroyed, "
    "carriers_destroyed, bombs_hit";
constexpr const char* kRaiseExperience =
    "UPDATE accounts SET experience = MAX(experience, ?2) WHERE id = ?1 RETURNING experience";
constexpr const char* kRaiseSp =
    "UPDATE accounts SET sp_kill_zombie = MAX(sp_kill_zombie, ?2), sp_kill_soldier = MAX(sp_kill_soldier, "
    "?3), "
    "sp_total_death = MAX(sp_total_death, ?4) WHERE id = ?1 "
    "RETURNING sp_kill_zombie, sp_kill_soldier, sp_total_death";
// The exact complement of the test in kSessionAccount: a session with expires_ms 1000 is already
// dead at 1000 in both, so a session that still logs someone in is never deleted as expired.
constexpr const char* kDropExpiredSessions = "DELETE FROM sessions WHERE expires_ms <= ?1";
constexpr const char* kAddSession =
    "INSERT INTO sessions (digest, account_id, created_ms, expires_ms) VALUES (?1, ?2, ?3, ?4)";
// A new row gets an id above the largest one present, so descending id means newest first. With
// ids 3, 5 and 8 and a limit of 2, only 3 is deleted.
constexpr const char* kTrimSessions =
    "DELETE FROM sessions WHERE account_id = ?1 AND id NOT IN "
    "(SELECT id FROM sessions WHERE account_id = ?1 ORDER BY id DESC LIMIT ?2)";
constexpr const char* kSessionAccount =
    "SELECT account_id FROM sessions WHERE digest = ?1 AND expires_ms > ?2";
// The first request sets the count to 1 and both times to ?2. Later ones add 1 and replace the
// last time and address, while first_ms keeps its value; "excluded" is the row that could not be
// inserted.
constexpr const char* kRecordReset =
    "INSERT INTO reset_requests (account_id, requests, first_ms, last_ms, last_address) VALUES (?1, 1, ?2, "
    "?2, ?3) "
    "ON CONFLICT (account_id) DO UPDATE SET requests = requests + 1, last_ms = excluded.last_ms, "
    "last_address = excluded.last_address";
constexpr const char* kResetCount = "SELECT requests FROM reset_requests WHERE account_id = ?1";
// The cast avoids integer division, so 7 destroyed against 2 lost ranks as 3.5, not 3. MAX(..., 1)
// avoids dividing by zero: 5 against 0 ranks as 5. Accounts with neither are left out, and the
// unique name settles the last ties.
constexpr const char* kBoardKillsDeaths =
    "SELECT " SK_BOARD_COLUMNS
    " FROM accounts WHERE planes_destroyed + times_destroyed > 0 "
    "ORDER BY CAST(planes_destroyed AS REAL) / MAX(times_destroyed, 1) DESC, planes_destroyed DESC, name "
    "LIMIT ?1";
// Losses are the games played but not won: 10 played and 4 won gives 4 / 6, about 0.67. A
// difference below 1 counts as 1, so an unbeaten player ranks by the number of wins.
constexpr const char* kBoardWinsLosses =
    "SELECT " SK_BOARD_COLUMNS
    " FROM accounts WHERE games_played > 0 "
    "ORDER BY CAST(games_won AS REAL) / MAX(games_played - games_won, 1) DESC, games_won DESC, name LIMIT ?1";
// Equal kill totals are ordered by fewer deaths first. An account with deaths but no kills is
// still listed, at the bottom.
constexpr const char* kBoardSpTotal =
    "SELECT " SK_BOARD_COLUMNS
    " FROM accounts WHERE sp_kill_zombie + sp_kill_soldier + sp_total_death > 0 "
    "ORDER BY sp_kill_zombie + sp_kill_soldier DESC, sp_total_death, name LIMIT ?1";
constexpr const char* kBoardSpZombies = "SELECT " SK_BOARD_COLUMNS
                                        " FROM accounts WHERE sp_kill_zombie > 0 "
                                        "ORDER BY sp_kill_zombie DESC, sp_total_death, name LIMIT ?1";
constexpr const char* kBoardSpSoldiers = "SELECT " SK_BOARD_COLUMNS
                                         " FROM accounts WHERE sp_kill_soldier > 0 "
                                         "ORDER BY sp_kill_soldier DESC, sp_total_death, name LIMIT ?1";
// The initialisers go by position and all have the same type, so swapping two would compile and
// make leaderboard() answer with the wrong board.
constexpr BoardQueries kBoards{kBoardKillsDeaths, kBoardWinsLosses, kBoardSpTotal, kBoardSpZombies,
                               kBoardSpSoldiers};
// The same expressions and directions as the accounts_ranking index, which lets SQLite read the
// first rows from the index instead of sorting the table. Change one and the other has to follow.
constexpr const char* kBest =
    "SELECT " SK_BOARD_COLUMNS
    " FROM accounts "
    "ORDER BY planes_destroyed - times_destroyed DESC, planes_destroyed DESC, name LIMIT ?1";
// The exact reverse of kBest, name included. Names are unique, so the order has no ties and
// worstPlayers() can number its rows by counting down from the number of accounts.
constexpr const char* kWorst =
    "SELECT " SK_BOARD_COLUMNS
    " FROM accounts "
    "ORDER BY planes_destroyed - times_destroyed ASC, planes_destroyed ASC, name DESC LIMIT ?1";
constexpr const char* kCountAccounts = "SELECT COUNT(*) FROM accounts";
constexpr const char* kRankKey =
    "SELECT planes_destroyed - times_destroyed, planes_destroyed, name FROM accounts "
    "WHERE id = ?1";
// Counts the accounts that kBest puts before the given key. For score 5, kills 9 and name "bo",
// those are any score above 5, score 5 with 10 or more kills, and score 5 with 9 kills under a
// smaller name such as "al".
constexpr const char* kAhead =
    "SELECT COUNT(*) FROM accounts WHERE planes_destroyed - times_destroyed > ?1 "
    "OR (planes_destroyed - times_destroyed = ?1 AND planes_destroyed > ?2) "
    "OR (planes_destroyed - times_destroyed = ?1 AND planes_destroyed = ?2 AND name < ?3)";
// MAX over an empty table is NULL; COALESCE turns it into 0, the version of a database on which no
// migration has run.
constexpr const char* kSchemaVersionQuery = "SELECT COALESCE(MAX(version), 0) FROM schema_version";
constexpr const char* kRecordVersion = "INSERT INTO schema_version (version, applied_ms) VALUES (?1, ?2)";

#undef SK_ACCOUNT_COLUMNS
#undef SK_BOARD_COLUMNS

}  // namespace

// A cached prepared statement borrowed for one use: bind, step, read; reset when it goes out of scope.
class SqliteAccountStore::Statement {
public:
    // A failed prepare arrives as a null statement with its error text. Binding then does nothing
    // and step() reports the error, so callers can chain calls and check once at the end.
    Statement(sqlite3* db, sqlite3_stmt* st, std::string error)
        : db_(db), st_(st), error_(std::move(error)) {}
    Statement(Statement&& o) noexcept : db_(o.db_), st_(o.st_), error_(std::move(o.error_)) {
        // Without this the moved-from object's destructor would reset the statement and clear its
        // bindings while the new holder is using it.
        o.st_ = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    // The reset ends the read or write the statement still holds open, and clearing keeps one
    // caller's values out of the next use. The statement itself is not finalized: it belongs to
    // cache_.
    ~Statement() {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }

    Statement& bind(int i, int64_t v) { return check(st_ ? sqlite3_bind_int64(st_, i, v) : SQLITE_OK); }
    Statement& bind(int i, double v) { return check(st_ ? sqlite3_bind_double(st_, i, v) : SQLITE_OK); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view need not outlive
    // it.
    Statement& bind(int i, std::string_view v) {
        return check(st_ ? sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT)
                         : SQLITE_OK);
    }
    // Bound as a blob to match the digest column; SQLite never treats a text value and a blob as
    // equal, even with the same bytes.
    Statement& bind(int i, const SessionDigest& v) {
        return check(st_ ? sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT)
                         : SQLITE_OK);
    }

    // True while a row is ready, false when the statement is done.
    Result<bool> step() {
        // An earlier bind error stops the statement before it runs, so it never executes with a
        // parameter left unset.
        if (!st_ || !error_.empty())
            return fail(error_.empty() ? "account store: statement not prepared" : error_);
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        return fail(str("account store: ", sqlite3_errmsg(db_)));
    }
    // Runs to the end, for statements that return nothing.
    Status run() {
        while (true) {
            Result<bool> row = step();
            if (!row) return Error{row.error()};
            if (!*row) return {};
        }
    }

    // The column readers are valid only after step() has returned true and until the next step;
    // columns count from 0, whereas bind parameters count from 1.
    int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
    double real(int col) const { return sqlite3_column_double(st_, col); }
    std::string text(int col) const {
        // The text is fetched before its byte count because fetching may convert the value and so
        // change its length. A NULL column reads as an empty string.
        const unsigned char* t = sqlite3_column_text(st_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    Statement& check(int rc) {
        // Only the first failure is kept; a later bind in the chain cannot overwrite the message
        // that explains it.
        if (rc != SQLITE_OK && error_.empty()) error_ = str("account store: ", sqlite3_errmsg(db_));
        return *this;
    }
    sqlite3* db_;
    // Borrowed from cache_, or null when preparing failed.
    sqlite3_stmt* st_;
    std::string error_;
};

SqliteAccountStore::SqliteAccountStore(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)) {}

SqliteAccountStore::~SqliteAccountStore() {
    // Statements go first: sqlite3_close_v2 keeps a connection alive in the background for as long
    // as it has unfinalized statements.
    for (auto& [sql, st] : cache_)
        sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

Result<std::unique_ptr<SqliteAccountStore>> SqliteAccountStore::open(const std::filesystem::path& file) {
    // A new file is readable by its owner only (SQLite gives its journal files the same mode): it holds
    // password hashes and session digests.
    if (int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    sqlite3* db = nullptr;
    // NOMUTEX switches off SQLite's own locking of the connection, so each use of db_ after open()
    // has to hold mutex_.
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it carries the message
        // and must still be closed. It is null only when memory ran out, and closing null does
        // nothing.
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(str("cannot open the account database ", file.string(), ": ", why));
    }
    // From here the store owns the connection, so each early return below closes it through the
    // destructor.
    std::unique_ptr<SqliteAccountStore> store(new SqliteAccountStore(db, file));
    // Waits up to 5 seconds for a lock held by another connection, such as another process, before
    // reporting busy.
    sqlite3_busy_timeout(db, 5000);
    // Extended codes keep the basic code in their low byte, which is why the loop below masks with
    // 0xff before comparing with SQLITE_BUSY.
    sqlite3_extended_result_codes(db, 1);

    // WAL lets readers go on while a commit is written; FULL makes each commit survive a power cut.
    {
        sqlite3_stmt* st = nullptr;
        std::string mode;
        // Changing the journal mode does not wait on the busy timeout: another process opening the new
        // file at the same moment makes it busy for a few milliseconds, so it is tried again for a while.
        int rc = SQLITE_BUSY;
        // Starting from SQLITE_BUSY lets the first pass in. With a 50 ms sleep before each pass
        // but the first, the sleeps add up to at most 99 * 50 ms, about 5 seconds. Each pass
        // finalizes the statement of the one before; on the first pass that is null, which is
        // allowed.
        for (int attempt = 0; attempt < 100 && (rc & 0xff) == SQLITE_BUSY; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sqlite3_finalize(st);
            st = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_step(st);
        }
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            mode = t ? reinterpret_cast<const char*>(t) : "";
        }
        // Copied before the finalize, since later calls on the connection may replace the message.
        std::string why = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        if (mode != "wal")
            return fail(str("cannot use the account database ", file.string(), ": ",
                            mode.empty() ? why : str("journal mode stays ", mode, " instead of wal")));
    }
    // Both settings belong to the connection, not the file, so they are set on each open. SQLite
    // ignores foreign_keys inside a transaction, so this has to come before migrate(); without it
    // the ON DELETE CASCADE clauses would have no effect.
    for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        Status s = store->exec(pragma);
        if (!s) return fail(str("cannot use the account database ", file.string(), ": ", s.error()));
    }
    Status migrated = store->migrate();
    if (!migrated)
        return fail(str("cannot use the account database ", file.string(), ": ", migrated.error()));
    return store;
}

Status SqliteAccountStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        return fail(str("account store: ", why));
    }
    return {};
}

// Needs mutex_ held. Two live Statements for the same SQL would share one sqlite3_stmt and disturb
// each other, so a caller keeps one at a time. A failed prepare is not cached, and the next call
// tries again.
SqliteAccountStore::Statement SqliteAccountStore::prepare(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return Statement(db_, it->second, {});
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return Statement(db_, nullptr, str("account store: ", sqlite3_errmsg(db_)));
    }
    cache_.emplace(sql, st);
    return Statement(db_, st, {});
}

Status SqliteAccountStore::inTransaction(const std::function<Status()>& body) {
    // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A transaction
    // that begins by reading can fail at its first write without waiting. The caller holds mutex_,
    // and calls must not nest, because SQLite refuses a BEGIN inside a transaction.
    Status begun = exec("BEGIN IMMEDIATE");
    if (!begun) return begun;
    Status s = body();
    if (!s) {
        (void)exec("ROLLBACK");
        // The body's own error is what the caller sees; the result of the rollback is dropped.
        return s;
    }
    Status committed = exec("COMMIT");
    // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection would
    // then fail.
    if (!committed) (void)exec("ROLLBACK");
    return committed;
}

Status SqliteAccountStore::migrate() {
    std::lock_guard lock(mutex_);
    // All of it inside one write transaction, so processes opening a new file together migrate in turn.
    return inTransaction([&]() -> Status {
        Status s = exec(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL, applied_ms INTEGER NOT "
            "NULL)");
        if (!s) return s;
        int current = 0;
        {
            // The block resets this query before the migrations below change the schema.
            Statement st = prepare(kSchemaVersionQuery);
            Result<bool> row = st.step();
            if (!row) return Error{row.error()};
            current = static_cast<int>(st.integer(0));
        }
        // Returning an error rolls the transaction back, so the newer database is left as it was.
        if (current > kSchemaVersion)
            return fail(str("it was written by a newer build (schema version ", current,
                            ", this build knows up to ", kSchemaVersion, "); refusing to change it"));
        // Entry v - 1 makes version v: a database at version 1 runs entries 1 and 2 and records
        // versions 2 and 3, and one already at 3 skips the loop. A failure undoes the earlier
        // steps too, as they share the transaction.
        for (int v = current + 1; v <= kSchemaVersion; ++v) {
            Status m = exec(kMigrations[v - 1]);
            if (!m) return fail(str("schema migration to version ", v, " failed: ", m.error()));
            Status r = prepare(kRecordVersion).bind(1, int64_t{v}).bind(2, int64_t{0}).run();
            if (!r) return r;
        }
        return {};
    });
}

Result<int> SqliteAccountStore::schemaVersion() {
    std::lock_guard lock(mutex_);
    // The query is an aggregate and yields exactly one row even for an empty table, so only an
    // error needs checking.
    Statement st = prepare(kSchemaVersionQuery);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    return static_cast<int>(st.integer(0));
}

Result<bool> SqliteAccountStore::createAccount(std::string_view name, std::string_view passwordHash,
                                               int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Status s = prepare(kCreateAccount).bind(1, name).bind(2, passwordHash).bind(3, nowMs).run();
    if (!s) return Error{s.error()};
    // The change count belongs to the connection and covers its latest insert, update or delete,
    // so it is read under the same lock. False means the name was taken.
    return sqlite3_changes(db_) == 1;
}

// Reads the remaining rows by column position: id, name, hash, eight statistics, experience, three
// sp totals. A query passed here must select its columns in that order. An error midway discards
// the rows already read.
Result<std::vector<AccountRecord>> SqliteAccountStore::readAccounts(Statement& st) {
    std::vector<AccountRecord> out;
    while (true) {
        Result<bool> row = st.step();
        if (!row) return Error{row.error()};
        if (!*row) return out;
        AccountRecord a;
        a.id = st.integer(0);
        a.name = st.text(1);
        a.passwordHash = st.text(2);
        a.stats = {st.integer(3), st.integer(4), st.integer(5), st.integer(6),
                   st.integer(7), st.integer(8), st.integer(9), st.integer(10)};
        a.experience = st.real(11);
        a.sp = {st.integer(12), st.integer(13), st.integer(14)};
        out.push_back(std::move(a));
    }
}

Result<std::optional<AccountRecord>> SqliteAccountStore::findAccount(std::string_view name) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kFindAccount);
    st.bind(1, name);
    Result<std::vector<AccountRecord>> rows = readAccounts(st);
    if (!rows) return Error{rows.error()};
    // An unknown name is a success holding an empty optional, distinct from a database error.
    if (rows->empty()) return std::optional<AccountRecord>{};
    return std::optional<AccountRecord>{std::move(rows->front())};
}

Result<Statistics> SqliteAccountStore::raiseStatistics(int64_t accountId, const Statistics& s) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kRaiseStatistics);
    st.bind(1, accountId)
        .bind(2, s.gamesPlayed)
        .bind(3, s.gamesWon)
        .bind(4, s.timesDestroyed)
        .bind(5, s.shotsFired)
        .bind(6, s.bombsDropped)
        .bind(7, s.planesDestroyed)
        .bind(8, s.carriersDestroyed)
        .bind(9, s.bombsHit);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    if (!*row) return fail(str("account store: no account with id ", accountId));
    // Copied out before run() steps on, which makes the column values invalid.
    Statistics after{st.integer(0), st.integer(1), st.integer(2), st.integer(3),
                     st.integer(4), st.integer(5), st.integer(6), st.integer(7)};
    // Outside a transaction the update commits when the statement finishes. Stepping to the end
    // reports a failed commit here; the reset in the destructor would discard that error.
    Status done = st.run();
    if (!done) return Error{done.error()};
    return after;
}

Result<double> SqliteAccountStore::raiseExperience(int64_t accountId, double total) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kRaiseExperience);
    st.bind(1, accountId).bind(2, total);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    if (!*row) return fail(str("account store: no account with id ", accountId));
    double after = st.real(0);
    // As in raiseStatistics(), the new value is returned only after the statement has finished
    // without error.
    Status done = st.run();
    if (!done) return Error{done.error()};
    return after;
}

Result<SpStatistics> SqliteAccountStore::raiseSpStatistics(int64_t accountId, const SpStatistics& s) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kRaiseSp);
    st.bind(1, accountId).bind(2, s.killZombie).bind(3, s.killSoldier).bind(4, s.totalDeath);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    if (!*row) return fail(str("account store: no account with id ", accountId));
    SpStatistics after{st.integer(0), st.integer(1), st.integer(2)};
    Status done = st.run();
    if (!done) return Error{done.error()};
    return after;
}

Status SqliteAccountStore::addSession(const SessionDigest& digest, int64_t accountId, int64_t nowMs,
                                      int64_t expiresMs, int keepPerAccount) {
    std::lock_guard lock(mutex_);
    // One transaction, so a failed step leaves the sessions as they were. Expired sessions of all
    // accounts go first, and trimming comes after the insert so that the new session counts: with
    // keepPerAccount 3 and three live sessions, the fourth goes in and the oldest goes out.
    return inTransaction([&]() -> Status {
        Status s = prepare(kDropExpiredSessions).bind(1, nowMs).run();
        if (!s) return s;
        s = prepare(kAddSession).bind(1, digest).bind(2, accountId).bind(3, nowMs).bind(4, expiresMs).run();
        if (!s) return s;
        return prepare(kTrimSessions).bind(1, accountId).bind(2, int64_t{keepPerAccount}).run();
    });
}

Result<std::optional<int64_t>> SqliteAccountStore::sessionAccount(const SessionDigest& digest,
                                                                  int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kSessionAccount);
    st.bind(1, digest).bind(2, nowMs);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    // An unknown digest and an expired session give the same empty answer.
    if (!*row) return std::optional<int64_t>{};
    return std::optional<int64_t>{st.integer(0)};
}

Status SqliteAccountStore::recordResetRequest(int64_t accountId, std::string_view fromAddress,
                                              int64_t nowMs) {
    std::lock_guard lock(mutex_);
    return prepare(kRecordReset).bind(1, accountId).bind(2, nowMs).bind(3, fromAddress).run();
}

Result<int64_t> SqliteAccountStore::resetRequestCount(int64_t accountId) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kResetCount);
    st.bind(1, accountId);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    // No row means that no reset was ever requested, which counts as 0.
    return *row ? st.integer(0) : int64_t{0};
}

Result<std::vector<AccountRecord>> SqliteAccountStore::leaderboard(Leaderboard board, int limit) {
    const char* sql = kBoards[board];
    std::lock_guard lock(mutex_);
    Statement st = prepare(sql);
    // SQLite reads a negative LIMIT as no limit at all; 0 gives an empty board.
    st.bind(1, int64_t{limit});
    return readAccounts(st);
}

Result<std::vector<RankedAccount>> SqliteAccountStore::bestPlayers(int limit) {
    std::lock_guard lock(mutex_);
    Statement st = prepare(kBest);
    st.bind(1, int64_t{limit});
    Result<std::vector<AccountRecord>> rows = readAccounts(st);
    if (!rows) return Error{rows.error()};
    std::vector<RankedAccount> out;
    // Ranks start at 1 and follow the row order, so they agree with rankingPosition(), which
    // counts by the same three keys.
    for (size_t i = 0; i < rows->size(); ++i)
        out.push_back({static_cast<int64_t>(i) + 1, std::move((*rows)[i])});
    return out;
}

Result<std::vector<RankedAccount>> SqliteAccountStore::worstPlayers(int limit) {
    std::lock_guard lock(mutex_);
    int64_t count = 0;
    {
        Statement st = prepare(kCountAccounts);
        Result<bool> row = st.step();
        if (!row) return Error{row.error()};
        count = st.integer(0);
    }
    Statement st = prepare(kWorst);
    st.bind(1, int64_t{limit});
    Result<std::vector<AccountRecord>> rows = readAccounts(st);
    if (!rows) return Error{rows.error()};
    std::vector<RankedAccount> out;
    // The first row is the last-placed account, so its rank is the account count: with 100
    // accounts and a limit of 3 the ranks are 100, 99 and 98.
    for (size_t i = 0; i < rows->size(); ++i)
        out.push_back({count - static_cast<int64_t>(i), std::move((*rows)[i])});
    return out;
}

Result<int64_t> SqliteAccountStore::rankingPosition(int64_t accountId) {
    std::lock_guard lock(mutex_);
    int64_t score = 0, kills = 0;
    std::string name;
    {
        Statement st = prepare(kRankKey);
        st.bind(1, accountId);
        Result<bool> row = st.step();
        if (!row) return Error{row.error()};
        if (!*row) return fail(str("account store: no account with id ", accountId));
        score = st.integer(0);
        kills = st.integer(1);
        // The name is copied into a string because the statement is reset at the end of this
        // block, before the second query uses it.
        name = st.text(2);
    }
    Statement st = prepare(kAhead);
    st.bind(1, score).bind(2, kills).bind(3, name);
    Result<bool> row = st.step();
    if (!row) return Error{row.error()};
    // With nobody ahead the position is 1. The account's own key is not ahead of itself, so it is
    // not counted.
    return st.integer(0) + 1;
}

}  // namespace sk::accounts
