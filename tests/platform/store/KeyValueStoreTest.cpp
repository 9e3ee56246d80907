// The key/value store on real SQLite files: types across reopen, missing keys, durability, recovery.
#include "platform/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/core/Str.h"
#include "support/TempDir.h"

namespace sk {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each test works on store.db in a temporary directory of its own. Calling open() again after the
// last store has closed shows what really reached the file. The stores are locals of the test
// bodies, so they are gone before the log and the directory are.
class KeyValueStoreTest : public ::testing::Test {
protected:
    TempDir dir{"skirmish-store"};
    Log log;
    fs::path file() const { return dir / "store.db"; }
    std::unique_ptr<KeyValueStore> open() { return KeyValueStore::open(file(), log); }

    // Runs SQL on the file with a separate connection, as another program would.
    void sql(const fs::path& f, const std::string& text) {
        // The message is copied before SQLite's buffer is freed, and the connection is closed
        // before the result is checked, so a failing statement leaves no lock on the file. Freeing
        // a null error does nothing.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        // A failed ASSERT here leaves only this helper; the calling test is marked as failed but
        // runs on.
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
};

// The inner block closes the first store, so the values below are read back from the file and not
// from its memory.
TEST_F(KeyValueStoreTest, ValuesOfEachTypeSurviveReopening) {
    // The explicit length keeps the zero byte and the b after it; without it the string would end
    // after the a.
    const std::string withNul("a\0b", 3);
    const std::string large(100000, 'x');
    {
        auto store = open();
        ASSERT_TRUE(store->persistent());
        struct IntCase {
            const char* key;
            int32_t value;
        };
        // Naming the type of the first element lets the braced list be deduced; the others follow
        // it.
        for (IntCase c :
             {IntCase{"Level", 50}, {"min", INT32_MIN}, {"max", INT32_MAX}, {"zero", 0}, {"neg", -1}})
            ASSERT_TRUE(store->setInt(c.key, c.value).ok());
        struct FloatCase {
            const char* key;
            float value;
        };
        // These are compared for exact equality later, so they pass only if no bit is lost on the
        // way through the file. One third has no exact binary form and would show any rounding.
        for (FloatCase c : {FloatCase{"sens", 2.8f},
                            {"tiny", FLT_MIN},
                            {"big", FLT_MAX},
                            {"third", 1.0f / 3.0f},
                            {"negzero", -0.0f}})
            ASSERT_TRUE(store->setFloat(c.key, c.value).ok());
        // The quote and the semicolons would end a statement that was built by pasting the value
        // in, and the Polish letters take more than one byte each.
        ASSERT_TRUE(store->setString("GuestName", "Żołnierz 'x'; DROP TABLE prefs;--").ok());
        ASSERT_TRUE(store->setString("nul", withNul).ok());
        ASSERT_TRUE(store->setString("empty", "").ok());
        ASSERT_TRUE(store->setString("large", large).ok());
    }
    auto store = open();
    EXPECT_EQ(store->getInt("Level"), 50);
    EXPECT_EQ(store->getInt("min"), INT32_MIN);
    EXPECT_EQ(store->getInt("max"), INT32_MAX);
    EXPECT_EQ(store->getInt("neg"), -1);
    // A missing key also reads as 0, so only hasKey() can show that a stored zero survived. The
    // empty string below is checked in the same way.
    EXPECT_TRUE(store->hasKey("zero"));
    EXPECT_EQ(store->getFloat("sens"), 2.8f);
    EXPECT_EQ(store->getFloat("tiny"), FLT_MIN);
    EXPECT_EQ(store->getFloat("big"), FLT_MAX);
    EXPECT_EQ(store->getFloat("third"), 1.0f / 3.0f);
    // -0.0f compares equal to 0.0f, so the sign bit has to be looked at directly.
    EXPECT_TRUE(std::signbit(store->getFloat("negzero")));
    EXPECT_EQ(store->getString("GuestName"), "Żołnierz 'x'; DROP TABLE prefs;--");
    EXPECT_EQ(store->getString("nul"), withNul);
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(store->getString("large"), large);
    // Five ints, five floats and four strings make 14 keys.
    EXPECT_EQ(store->keys().size(), 14u);
}

TEST_F(KeyValueStoreTest, MissingKeysAndOtherTypesReadAsDefaults) {
    auto store = open();
    EXPECT_EQ(store->getInt("nothing"), 0);
    EXPECT_EQ(store->getFloat("nothing"), 0.0f);
    EXPECT_EQ(store->getString("nothing"), "");
    EXPECT_EQ(store->getInt("nothing", 7), 7);
    EXPECT_FALSE(store->hasKey("nothing"));

    ASSERT_TRUE(store->setString("quality", "3").ok());
    // The text "3" is not converted. A read of another type gets the default, although hasKey()
    // still finds the key.
    EXPECT_EQ(store->getInt("quality"), 0);
    EXPECT_EQ(store->getFloat("quality", 1.5f), 1.5f);
    EXPECT_TRUE(store->hasKey("quality"));
    // A key takes the type of its last write, and keeps it after reopening.
    ASSERT_TRUE(store->setInt("quality", 2).ok());
    // The old store must be closed first. Assigning straight away would call open() while the old
    // store still had the file open.
    store.reset();
    store = open();
    EXPECT_EQ(store->getInt("quality"), 2);
    EXPECT_EQ(store->getString("quality"), "");
}

TEST_F(KeyValueStoreTest, DeletionsAreKeptAfterReopening) {
    {
        auto store = open();
        ASSERT_TRUE(store->setInt("a", 1).ok());
        ASSERT_TRUE(store->setInt("b", 2).ok());
        ASSERT_TRUE(store->setInt("c", 3).ok());
        ASSERT_TRUE(store->deleteKey("b").ok());
        // Deleting a key that does not exist counts as success.
        ASSERT_TRUE(store->deleteKey("never-there").ok());
    }
    {
        auto store = open();
        EXPECT_TRUE(store->hasKey("a"));
        EXPECT_FALSE(store->hasKey("b"));
        // The value set after deleteAll() must survive alone, which shows that the two changes
        // reach the file in the order they were made.
        ASSERT_TRUE(store->deleteAll().ok());
        ASSERT_TRUE(store->setInt("after", 9).ok());
    }
    auto store = open();
    EXPECT_EQ(store->keys(), std::vector<std::string>{"after"});
}

TEST_F(KeyValueStoreTest, EveryChangeIsCommittedBeforeTheCallReturns) {
    auto store = open();
    ASSERT_TRUE(store->setInt("Kills", 41).ok());
    ASSERT_TRUE(store->setString("username", "a@b.c").ok());
    ASSERT_TRUE(store->deleteKey("Kills").ok());
    ASSERT_TRUE(store->setInt("Deaths", 3).ok());
    // Copy the files while the store is still open, as a crash would leave them, and read the copy.
    TempDir crash{"skirmish-crash"};
    // In WAL mode a commit goes to the -wal file first and may not be in the main file yet, so
    // both are copied. The -shm file is left out because SQLite can rebuild it from the -wal file.
    for (const char* suffix : {"", "-wal"}) {
        fs::path from = file().string() + suffix;
        ASSERT_TRUE(fs::exists(from)) << from << " (the store is expected to run in WAL mode)";
        fs::copy_file(from, crash / (std::string("store.db") + suffix));
    }
    Log otherLog;
    auto copy = KeyValueStore::open(crash / "store.db", otherLog);
    // Kills was set and then deleted, so its absence shows that the deletion was committed too.
    EXPECT_FALSE(copy->hasKey("Kills"));
    EXPECT_EQ(copy->getInt("Deaths"), 3);
    EXPECT_EQ(copy->getString("username"), "a@b.c");
}

TEST_F(KeyValueStoreTest, FilesAreReadableByTheUserOnly) {
    auto store = open();
    // The write makes sure that a -wal file exists to be checked.
    ASSERT_TRUE(store->setInt("x", 1).ok());
    for (const char* suffix : {"", "-wal"}) {
        struct stat info {};
        ASSERT_EQ(::stat((file().string() + suffix).c_str(), &info), 0);
        // The mask 0077 covers the rights of group and others: mode 0600 gives 0 and passes, 0644
        // gives 044 and fails.
        EXPECT_EQ(info.st_mode & 0077, 0u) << suffix;
    }
}

TEST_F(KeyValueStoreTest, NonFiniteFloatsAreRefusedAndChangeNothing) {
    auto store = open();
    ASSERT_TRUE(store->setFloat("sensitivity", 2.0f).ok());
    // After each refusal the old value, 2.0, must still be readable, so the check has to come
    // before the value in memory is replaced.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        Status s = store->setFloat("sensitivity", bad);
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(store->getFloat("sensitivity"), 2.0f);
    }
    EXPECT_TRUE(log.contains("not a finite number", LogLevel::Error));
}

TEST_F(KeyValueStoreTest, OversizedValuesAreRefusedAndNotLoaded) {
    {
        auto store = open();
        ASSERT_TRUE(store->setString("RoomName", "Room 1").ok());
        // 2 << 20 is 2,097,152 characters. The refusal leaves the earlier value in place.
        EXPECT_FALSE(store->setString("RoomName", std::string(2 << 20, 'x')).ok());
        EXPECT_EQ(store->getString("RoomName"), "Room 1");
    }
    // The row is written past the store's own check on setting, so the limit has to be applied on
    // loading as well. Its text is 2,000,000 zero bytes long.
    sql(file(), "INSERT INTO prefs VALUES('huge', 2, CAST(zeroblob(2000000) AS TEXT));");
    auto store = open();
    EXPECT_FALSE(store->hasKey("huge"));
    EXPECT_EQ(store->getString("RoomName"), "Room 1");
}

// One way in which a file can be unfit for the store. make creates it at the given path before the
// store is opened, and name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct UnusableFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;  // part of the logged reason
};

class UnusableStoreFileTest : public KeyValueStoreTest, public ::testing::WithParamInterface<UnusableFile> {};

// Opening must move the unfit file aside, log the reason and start an empty store that keeps its
// values. The same steps run for every entry of the list below.
TEST_P(UnusableStoreFileTest, IsSetAsideAndAFreshStoreStarts) {
    GetParam().make(file());
    const bool wasDirectory = fs::is_directory(file());
    // The bytes are read before open(), which moves the file away. A directory has no bytes to
    // compare, so only its kind is checked later.
    const std::string before = wasDirectory ? std::string() : test::readWholeFile(file());

    auto store = open();
    ASSERT_TRUE(store->persistent());
    EXPECT_TRUE(log.contains("could not be used", LogLevel::Warning));
    EXPECT_TRUE(log.contains("set aside as", LogLevel::Warning));
    EXPECT_TRUE(log.contains(GetParam().why)) << "expected the reason '" << GetParam().why << "' in the log";
    EXPECT_TRUE(store->keys().empty());
    ASSERT_TRUE(store->setInt("Level", 4).ok());

    // The old file is kept, byte for byte, beside the new one.
    std::vector<fs::path> aside;
    // rfind with position 0 matches only at the start of the name. The rest of the name, after the
    // dash, is left open.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("store.db.unusable-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    if (wasDirectory)
        EXPECT_TRUE(fs::is_directory(aside[0]));
    else
        EXPECT_TRUE(test::readWholeFile(aside[0]) == before)
            << "the set-aside file differs from the original";

    // Closing and opening again shows that the new file is sound: it keeps Level and is not set
    // aside a second time.
    store.reset();
    Log again;
    EXPECT_EQ(KeyValueStore::open(file(), again)->getInt("Level"), 4);
    EXPECT_FALSE(again.contains("could not be used"));
}

// The cases run from files that are no database at all, through a damaged one, to sound databases
// whose tables or version do not fit, and a directory.
INSTANTIATE_TEST_SUITE_P(
    Files, UnusableStoreFileTest,
    ::testing::Values(
        UnusableFile{"Garbage", [](const fs::path& f) { test::writeWholeFile(f, std::string(5000, '\x7f')); },
                     "not a database"},
        UnusableFile{"TextFile", [](const fs::path& f) { test::writeWholeFile(f, "Level=3\nKills=10\n"); },
                     "not a database"},
        UnusableFile{"TruncatedDatabase",
                     [](const fs::path& f) {
                         {
                             // The block closes the store before its files are touched. 300 values
                             // of 200 characters come to 60,000 bytes, so the table spreads over
                             // many pages.
                             Log l;
                             auto s = KeyValueStore::open(f, l);
                             // str() rather than "k" + std::to_string(i): GCC 12 at -O3 takes the
                             // latter for an overlapping copy (-Werror=restrict).
                             for (int i = 0; i < 300; ++i)
                                 (void)s->setString(str("k", i), std::string(200, 'v'));
                             (void)s->save();
                         }
                         // Without the -wal file SQLite cannot replace the damaged page with an
                         // intact copy from the log.
                         fs::remove(f.string() + "-wal");
                         fs::remove(f.string() + "-shm");
                         // The loop overwrites bytes 4104 to 6095, or up to the end of a shorter
                         // file. The first page is untouched, so SQLite still recognises a
                         // database and fails only when it reads the table.
                         std::string bytes = test::readWholeFile(f);
                         // Keep the header but damage the page that the table's b-tree starts on.
                         for (size_t i = 4096 + 8; i < 4096 + 2000 && i < bytes.size(); ++i)
                             bytes[i] = '\xff';
                         test::writeWholeFile(f, bytes);
                     },
                     "SQLite code"},
        UnusableFile{"DatabaseOfAnotherProgram",
                     [](const fs::path& f) {
                         sqlite3* db = nullptr;
                         sqlite3_open(f.c_str(), &db);
                         // The version number stays at 0 here, so it is the table t that gives the
                         // file away as foreign.
                         sqlite3_exec(db, "CREATE TABLE t(x);", nullptr, nullptr, nullptr);
                         sqlite3_close(db);
                     },
                     "tables of another program"},
        UnusableFile{"StoreVersionWithoutItsTable",
                     [](const fs::path& f) {
                         sqlite3* db = nullptr;
                         sqlite3_open(f.c_str(), &db);
                         // The version claims a schema of the store, but the table that belongs to
                         // it does not exist, so the version alone must not be trusted.
                         sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version=1;", nullptr, nullptr,
                                      nullptr);
                         sqlite3_close(db);
                     },
                     "no table of stored values"},
        UnusableFile{"NewerSchema",
                     [](const fs::path& f) {
                         sqlite3* db = nullptr;
                         sqlite3_open(f.c_str(), &db);
                         // Setting the version is enough to create a database file, here without
                         // any table. A version the store does not know must not be read as if it
                         // were its own.
                         sqlite3_exec(db, "PRAGMA user_version=7;", nullptr, nullptr, nullptr);
                         sqlite3_close(db);
                     },
                     "schema version 7"},
        UnusableFile{"DirectoryInItsPlace", [](const fs::path& f) { fs::create_directory(f); },
                     "SQLite code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyValueStoreTest, MalformedRowsAreIgnoredAndTheRestLoads) {
    {
        auto store = open();
        ASSERT_TRUE(store->setInt("good", 5).ok());
    }
    // One fault per row: kind 9 is unknown, 9000000000 is above the int32 limit of 2147483647, a
    // text stands under the integer kind 0, and a blob under the string kind 2. SQLite accepts
    // them all, so the checks fall to the loading code.
    sql(file(),
        "INSERT INTO prefs VALUES('badkind', 9, 1);"
        "INSERT INTO prefs VALUES('toolarge', 0, 9000000000);"
        "INSERT INTO prefs VALUES('intastext', 0, 'five');"
        "INSERT INTO prefs VALUES('stringasblob', 2, x'00ff');");
    auto store = open();
    ASSERT_TRUE(store->persistent());
    EXPECT_EQ(store->getInt("good"), 5);
    for (const char* key : {"badkind", "toolarge", "intastext", "stringasblob"})
        EXPECT_FALSE(store->hasKey(key)) << key;
    // The bad rows are counted into a single warning, and the store stays persistent.
    EXPECT_TRUE(log.contains("4 malformed entries", LogLevel::Warning));
}

TEST_F(KeyValueStoreTest, AChangeThatCannotBeWrittenIsKeptAndWrittenLater) {
    auto store = open();
    ASSERT_TRUE(store->setInt("Kills", 1).ok());

    // Another connection holds the write lock, so the store's commit fails.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Status s = store->setInt("Kills", 2);
    EXPECT_FALSE(s.ok());
    // The call reports the failure, yet the new value is already in force in memory and waits as
    // one pending change.
    EXPECT_EQ(store->getInt("Kills"), 2);
    EXPECT_EQ(store->pendingChanges(), 1u);
    EXPECT_TRUE(log.contains("kept in memory", LogLevel::Error));
    // The lock must be gone before save(), which then writes the waiting change.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(store->save().ok());
    EXPECT_EQ(store->pendingChanges(), 0u);
    store.reset();
    EXPECT_EQ(open()->getInt("Kills"), 2);
}

// A locked file is busy and not broken. Moving it aside would take the data from the program that
// is using it, so the store works in memory for this run instead.
TEST_F(KeyValueStoreTest, AFileHeldByAnotherProgramIsNotSetAside) {
    {
        auto store = open();
        ASSERT_TRUE(store->setInt("Level", 3).ok());
    }
    // A rollback journal with an exclusive lock keeps everybody else out.
    sqlite3* other = nullptr;
    // The store above is closed by now; SQLite can leave WAL mode only when no other connection
    // has the file open.
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    auto store = open();
    EXPECT_FALSE(store->persistent());
    EXPECT_TRUE(log.contains("kept in memory only", LogLevel::Error));
    EXPECT_FALSE(log.contains("set aside"));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode a COMMIT keeps the lock, so it is the close that lets the last
    // open() in.
    sqlite3_close(other);
    store.reset();
    EXPECT_EQ(open()->getInt("Level"), 3);
}

// A store made without open() has no file. Every change still succeeds, and save() has nothing to
// write and reports success.
TEST(KeyValueStoreMemoryTest, KeepsValuesWithoutAFile) {
    KeyValueStore store;
    EXPECT_FALSE(store.persistent());
    ASSERT_TRUE(store.setInt("Level", 2).ok());
    ASSERT_TRUE(store.setFloat("sens", 1.25f).ok());
    EXPECT_EQ(store.getInt("Level"), 2);
    EXPECT_EQ(store.getFloat("sens"), 1.25f);
    ASSERT_TRUE(store.deleteKey("Level").ok());
    EXPECT_FALSE(store.hasKey("Level"));
    EXPECT_TRUE(store.save().ok());
}

}  // namespace
}  // namespace sk
