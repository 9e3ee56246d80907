// The SQLite account store on real files: schema migration, refusing files it must not touch, the max
// rule under concurrent writers, sessions, and the ranking order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "services/accounts/AccountServiceFixture.h"
#include "services/accounts/SqliteAccountStore.h"

namespace sk::accounts {
namespace {

using test::TempDir;

// Returns null when opening fails. ASSERT macros cannot be used in a function that returns a
// value, so each caller asserts on the pointer itself before using it.
std::unique_ptr<SqliteAccountStore> openStore(const std::filesystem::path& file) {
    auto s = SqliteAccountStore::open(file);
    // error() is asked for only when there is one.
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return s.ok() ? std::move(*s) : nullptr;
}

// Runs SQL on the file directly, as an older build or an operator would have.
void rawSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied before SQLite's buffer is freed, and the database is closed before the
    // final check, so failed SQL does not leave the file open. The ASSERT ends this helper alone,
    // not the test that called it.
    std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
}

// Returns -1 after reporting the failure when the account is missing, so the empty optional is not
// dereferenced.
int64_t idOf(AccountStore& store, const std::string& name) {
    auto a = store.findAccount(name);
    EXPECT_TRUE(a.ok() && a->has_value()) << name;
    return a.ok() && *a ? (*a)->id : -1;
}

TEST(AccountsStore, UpgradesAFileOfTheFirstSchemaAndKeepsItsAccounts) {
    TempDir dir;
    auto file = dir.path() / "old.db";
    // What the first release wrote: only the accounts table, version 1.
    rawSql(file, R"sql(
        CREATE TABLE schema_version (version INTEGER NOT NULL, applied_ms INTEGER NOT NULL);
        INSERT INTO schema_version VALUES (1, 0);
        CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
            created_ms INTEGER NOT NULL, games_played INTEGER NOT NULL DEFAULT 0,
            games_won INTEGER NOT NULL DEFAULT 0, times_destroyed INTEGER NOT NULL DEFAULT 0,
            shots_fired INTEGER NOT NULL DEFAULT 0, bombs_dropped INTEGER NOT NULL DEFAULT 0,
            planes_destroyed INTEGER NOT NULL DEFAULT 0, carriers_destroyed INTEGER NOT NULL DEFAULT 0,
            bombs_hit INTEGER NOT NULL DEFAULT 0, experience REAL NOT NULL DEFAULT 0,
            sp_kill_zombie INTEGER NOT NULL DEFAULT 0, sp_kill_soldier INTEGER NOT NULL DEFAULT 0,
            sp_total_death INTEGER NOT NULL DEFAULT 0);
        INSERT INTO accounts (name, password_hash, created_ms, games_played, planes_destroyed, experience)
            VALUES ('veteran@example.com', 'x', 0, 40, 120, 99.5);
    )sql");
    // Opening is what upgrades the file; there is no separate migration call.
    auto store = openStore(file);
    ASSERT_TRUE(store);
    // Compared with the constant and not a number, so the test still holds when a later schema
    // version is added.
    EXPECT_EQ(*store->schemaVersion(), SqliteAccountStore::kSchemaVersion);
    auto vet = store->findAccount("veteran@example.com");
    ASSERT_TRUE(vet.ok() && vet->has_value());
    EXPECT_EQ((*vet)->stats.gamesPlayed, 40);
    EXPECT_EQ((*vet)->stats.planesDestroyed, 120);
    EXPECT_DOUBLE_EQ((*vet)->experience, 99.5);
    // The tables of the later versions work.
    SessionDigest d{};
    d[0] = 7;
    // The arguments after the account id are the present time, the expiry and how many sessions to
    // keep. The lookup at 2000 falls between 1000 and 5000, so the session is found.
    EXPECT_TRUE(store->addSession(d, (*vet)->id, 1000, 5000, 4).ok());
    EXPECT_EQ(*store->sessionAccount(d, 2000), std::optional<int64_t>((*vet)->id));
    EXPECT_TRUE(store->recordResetRequest((*vet)->id, "10.0.0.1", 1000).ok());
    store.reset();
    // Opening again applies nothing twice.
    store = openStore(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->schemaVersion(), SqliteAccountStore::kSchemaVersion);
    // The request recorded before closing is still counted once, so reopening neither emptied its
    // table nor created it anew.
    EXPECT_EQ(*store->resetRequestCount(idOf(*store, "veteran@example.com")), 1);
}

TEST(AccountsStore, RefusesFilesItMustNotChange) {
    TempDir dir;
    {
        auto newer = dir.path() / "newer.db";
        // Version 99 stands for a file written by a later build, whose tables this one cannot
        // know.
        rawSql(newer,
               "CREATE TABLE schema_version (version INTEGER NOT NULL, applied_ms INTEGER NOT NULL);"
               "INSERT INTO schema_version VALUES (99, 0);");
        auto s = SqliteAccountStore::open(newer);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find("newer"), std::string::npos) << s.error();
    }
    {
        auto garbage = dir.path() / "garbage.db";
        // The temporary stream is closed at the end of this statement, so all 4096 bytes are in
        // the file before the store opens it.
        std::ofstream(garbage) << std::string(4096, 'Z');
        auto s = SqliteAccountStore::open(garbage);
        ASSERT_FALSE(s.ok());
        EXPECT_NE(s.error().find("garbage.db"), std::string::npos) << s.error();
        // The file is read back because an error alone would not prove that nothing had been
        // written over it.
        std::ifstream in(garbage);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, std::string(4096, 'Z'));
    }
    {
        // A missing parent directory is an error; the store does not create it.
        auto s = SqliteAccountStore::open(dir.path() / "no-such-dir" / "a.db");
        EXPECT_FALSE(s.ok());
    }
}

TEST(AccountsStore, FileUsesTheWriteAheadLog) {
    TempDir dir;
    auto file = dir.path() / "a.db";
    auto store = openStore(file);
    ASSERT_TRUE(store);
    ASSERT_TRUE(*store->createAccount("a", "h", 0));
    // The journal mode is recorded in the file header (bytes 18 and 19 are 2 for WAL).
    std::ifstream in(file, std::ios::binary);
    // Zeroed first, so a read that comes up short fails the checks below instead of comparing
    // stray memory.
    char header[20] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

TEST(AccountsStore, ANewFileAndItsJournalAreReadableByTheOwnerOnly) {
    TempDir dir;
    auto file = dir.path() / "a.db";
    // The umask belongs to the whole process, so it is put back right after the open and before
    // the ASSERT, which could otherwise leave the test with the changed mask in force for later
    // tests.
    const mode_t old = ::umask(022);  // the usual umask would leave a default file world-readable
    auto store = openStore(file);
    ::umask(old);
    ASSERT_TRUE(store);
    // The write puts content in the journal, and the store stays open because SQLite normally
    // removes the -wal file when the last connection closes.
    ASSERT_TRUE(*store->createAccount("a", "h", 0));
    namespace fs = std::filesystem;
    for (const fs::path& f : {file, fs::path(file.string() + "-wal")}) {
        ASSERT_TRUE(fs::exists(f)) << f;
        // Compares the whole set of permission bits, so a missing owner bit fails as well as an
        // extra one for group or others.
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << f;
    }
}

// The totals are raised column by column, so the stored row can combine values from different
// writes and threads. The expected maxima are worked out afterwards in one thread from the same
// formulas.
TEST(AccountsStore, ConcurrentRaisesKeepTheLargestValueOfEachTotal) {
    TempDir dir;
    auto store = openStore(dir.path() / "a.db");
    ASSERT_TRUE(store);
    ASSERT_TRUE(*store->createAccount("racer", "h", 0));
    int64_t id = idOf(*store, "racer");
    // Each thread sends its own rising and falling sequence; only the overall maximum may survive.
    constexpr int kThreads = 4, kWrites = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the thread runs. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                // Thread 0 starts 0, 7, 14 and reaches 49 at i = 7, then wraps round to 6. Because
                // the second and third columns move against each other, no single write holds all
                // the maxima: v = 49 gives 49 games played but 1 death, while v = 0 gives 50
                // deaths.
                int64_t v = (i * 7 + t * 13) % 50;
                Statistics s{v, v / 2, 50 - v, 0, 0, v + t, 0, 0};
                EXPECT_TRUE(store->raiseStatistics(id, s).ok());
                EXPECT_TRUE(store->raiseExperience(id, static_cast<double>(v) + 0.5).ok());
                EXPECT_TRUE(store->raiseSpStatistics(id, {v, 49 - v, t}).ok());
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Read only after the join, when no write can still be on its way.
    Statistics want{}, got = (*store->findAccount("racer"))->stats;
    SpStatistics wantSp{};
    double wantExp = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWrites; ++i) {
            int64_t v = (i * 7 + t * 13) % 50;
            want.gamesPlayed = std::max(want.gamesPlayed, v);
            want.gamesWon = std::max(want.gamesWon, v / 2);
            want.timesDestroyed = std::max(want.timesDestroyed, 50 - v);
            want.planesDestroyed = std::max(want.planesDestroyed, v + t);
            wantExp = std::max(wantExp, static_cast<double>(v) + 0.5);
            wantSp = {std::max(wantSp.killZombie, v), std::max(wantSp.killSoldier, 49 - v),
                      std::max(wantSp.totalDeath, int64_t{t})};
        }
    EXPECT_EQ(got, want);
    EXPECT_DOUBLE_EQ((*store->findAccount("racer"))->experience, wantExp);
    EXPECT_EQ((*store->findAccount("racer"))->sp, wantSp);
    // No account has this id, so the call must report a failure and not quietly update nothing.
    EXPECT_FALSE(store->raiseStatistics(id + 100, want).ok());
}

TEST(AccountsStore, SessionsExpireAndOnlyTheNewestAreKept) {
    TempDir dir;
    auto store = openStore(dir.path() / "a.db");
    ASSERT_TRUE(store);
    ASSERT_TRUE(*store->createAccount("a", "h", 0));
    int64_t id = idOf(*store, "a");
    // The digests differ in their last byte alone, so a lookup that compared only the start would
    // mix them up.
    auto digest = [](uint8_t n) {
        SessionDigest d{};
        d[31] = n;
        return d;
    };
    // The five sessions start at 1001 to 1005 and share one expiry. With a limit of 3, adding the
    // fourth pushes out the first, and adding the fifth the second.
    for (uint8_t n = 1; n <= 5; ++n)
        ASSERT_TRUE(store->addSession(digest(n), id, 1000 + n, 10'000, 3).ok());
    // Three kept, the newest; the first two were dropped.
    for (uint8_t n = 1; n <= 5; ++n)
        EXPECT_EQ(store->sessionAccount(digest(n), 2000)->has_value(), n >= 3) << int(n);
    EXPECT_FALSE(store->sessionAccount(digest(5), 10'000)->has_value());  // expired at 10 000
    // An unknown digest is a successful lookup with an empty result, not an error.
    EXPECT_FALSE(store->sessionAccount(digest(9), 2000)->has_value());
}

TEST(AccountsStore, RankingOrdersByKillsMinusDeathsWithStableTies) {
    TempDir dir;
    auto store = openStore(dir.path() / "a.db");
    ASSERT_TRUE(store);
    struct Row {
        const char* name;
        int64_t kills, deaths;
    };
    // Expected order: score 10 (kills 20 before kills 10), then "b" before "c" on a full tie, ...
    const Row rows[] = {{"low", 0, 9},  {"c", 5, 5},      {"b", 5, 5},
                        {"few", 10, 0}, {"many", 20, 10}, {"zero", 0, 0}};
    for (const Row& r : rows) {
        ASSERT_TRUE(*store->createAccount(r.name, "h", 0));
        // Deaths are the third statistic and kills the sixth, the two that the score is made of.
        ASSERT_TRUE(store->raiseStatistics(idOf(*store, r.name), {0, 0, r.deaths, 0, 0, r.kills, 0, 0}).ok());
    }
    // The scores are 10, 10, 0, 0, 0 and -9. Equal scores go by kills, which puts "zero" after "b"
    // and "c" with their 5 each; equal kills go by name.
    const std::vector<std::string> order = {"many", "few", "b", "c", "zero", "low"};
    auto best = store->bestPlayers(10);
    ASSERT_TRUE(best.ok());
    ASSERT_EQ(best->size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ((*best)[i].account.name, order[i]);
        EXPECT_EQ((*best)[i].position, static_cast<int64_t>(i) + 1);
        // The position asked for one account has to agree with its place in the whole list.
        EXPECT_EQ(*store->rankingPosition(idOf(*store, order[i])), static_cast<int64_t>(i) + 1) << order[i];
    }
    // Worst first, but the positions are still counted from the top: "low" is 6 of 6, and the
    // third entry, "c", is 4.
    auto worst = store->worstPlayers(3);
    ASSERT_TRUE(worst.ok());
    ASSERT_EQ(worst->size(), 3u);
    EXPECT_EQ((*worst)[0].account.name, "low");
    EXPECT_EQ((*worst)[0].position, 6);
    EXPECT_EQ((*worst)[2].account.name, "c");
    EXPECT_EQ((*worst)[2].position, 4);
    // Boards never carry password hashes out.
    for (const auto& r : *best)
        EXPECT_TRUE(r.account.passwordHash.empty());
}

}  // namespace
}  // namespace sk::accounts
