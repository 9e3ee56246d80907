// The key/value store on SQLite: opening with recovery, loading into memory, durable write-through.
#include "platform/store/KeyValueStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <system_error>

#include "platform/core/Str.h"
#include "platform/store/StoreFiles.h"

namespace sk {
namespace fs = std::filesystem;

namespace {

// This is compared with the file's user_version at each open. The table-creating SQL writes the
// same number as a literal, so the two must change together. It cannot be 0, because SQLite
// reports 0 for a database nobody has stamped.
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 200;
// Far above anything the game stores; a bigger value in the file is treated as damage, not loaded.
constexpr size_t kMaxValueBytes =
    1 << 20;  // a short wait for another program's lock; never a long frame stall
// These numbers are written to the kind column of each row, so renumbering them would make
// existing files load wrongly.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

// Owns one prepared statement. Copying is deleted because two owners would finalize the same
// statement twice; finalizing a null one does nothing.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Why an open failed: the SQLite result code decides whether the file is set aside.
struct OpenFailure {
    int code = SQLITE_ERROR;
    std::string message;
};

}  // namespace

// One connection with the two statements that flush() reuses for each write. openDatabase()
// prepares them as its last step, so a Database that reaches the store has both.
struct KeyValueStore::Database {
    sqlite3* handle = nullptr;
    Statement upsert;
    Statement remove;
    // close_v2 lets the statements (finalized after this body) release the connection last.
    ~Database() { sqlite3_close_v2(handle); }

    // SQLite leaves the handle null only when it could not allocate the connection, hence the
    // fixed text.
    std::string lastError() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }

    // Runs SQL without results; on failure returns the SQLite code and message.
    std::optional<OpenFailure> exec(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &message);
        if (rc == SQLITE_OK) return std::nullopt;
        // The message is copied here because the buffer belongs to SQLite and is freed on the next
        // line.
        OpenFailure failure{sqlite3_extended_errcode(handle), message ? message : lastError()};
        sqlite3_free(message);
        return failure;
    }

    // Does not test whether anything failed: it packs the connection's latest error and always
    // holds a value, so callers dereference it directly. Call it straight after the failing call,
    // before another one replaces that error.
    std::optional<OpenFailure> failure() const {
        return OpenFailure{sqlite3_extended_errcode(handle), lastError()};
    }

    // A single-text-result pragma such as "PRAGMA journal_mode=WAL".
    Result<std::string> pragmaText(const char* sql, OpenFailure& failureOut) {
        // Also used for count queries: SQLite converts the integer to text, which is why callers
        // compare with "0" and "1".
        Statement s;
        if (sqlite3_prepare_v2(handle, sql, -1, &s.stmt, nullptr) != SQLITE_OK) {
            failureOut = *failure();
            return fail(failureOut.message);
        }
        int rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_ROW) {
            failureOut = *failure();
            return fail(failureOut.message);
        }
        const unsigned char* text = sqlite3_column_text(s.stmt, 0);
        // The text must be copied before the next step, which invalidates SQLite's pointer. A NULL
        // column becomes an empty string.
        std::string out = text ? reinterpret_cast<const char*>(text) : "";
        sqlite3_step(s.stmt);
        return out;
    }
};

namespace {

// True when the failure says nothing bad about the file itself: it is locked, or memory ran out.
// Extended codes keep the primary code in their low byte, so SQLITE_BUSY_SNAPSHOT, 517, gives 517
// & 0xff = 5, which is SQLITE_BUSY.
bool fileInUse(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
}

}  // namespace

// Opens, checks and loads one store file. On failure nothing in `values` is meaningful.
static std::variant<std::unique_ptr<KeyValueStore::Database>, OpenFailure> openDatabase(
    const fs::path& file, std::map<std::string, KeyValueStore::Value>& values, Log& log) {
    auto db = std::make_unique<KeyValueStore::Database>();
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // store at the same time.
    int rc = sqlite3_open_v2(file.c_str(), &db->handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return OpenFailure{rc, db->lastError()};
    // From here on calls return extended codes, so comparisons with a primary code have to mask
    // the low byte first.
    sqlite3_extended_result_codes(db->handle, 1);
    sqlite3_busy_timeout(db->handle, kBusyTimeoutMs);

    OpenFailure why;
    // Look before changing anything: a file that is not ours is set aside exactly as it was found.
    auto check = db->pragmaText("PRAGMA quick_check(1)", why);
    if (!check) return why;
    // SQLITE_CORRUPT is not among the codes fileInUse() accepts, so reporting it makes open() set
    // an existing file aside. The checks below use it the same way for files that are intact but
    // not ours.
    if (*check != "ok") return OpenFailure{SQLITE_CORRUPT, str("integrity check failed: ", *check)};
    auto version = db->pragmaText("PRAGMA user_version", why);
    if (!version) return why;
    // Version 0 means either a new, empty file or another program's database that never set a
    // version; the table count tells them apart.
    bool fresh = *version == "0";
    if (fresh) {
        auto tables = db->pragmaText("SELECT count(*) FROM sqlite_master", why);
        if (!tables) return why;
        if (*tables != "0") return OpenFailure{SQLITE_CORRUPT, "it holds tables of another program"};
    } else if (*version != std::to_string(kSchemaVersion)) {
        return OpenFailure{SQLITE_CORRUPT,
                           str("it holds schema version ", *version, ", which this build does not know")};
    } else {
        auto table =
            db->pragmaText("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", why);
        if (!table) return why;
        if (*table != "1") return OpenFailure{SQLITE_CORRUPT, "it has no table of stored values"};
    }

    auto mode = db->pragmaText("PRAGMA journal_mode=WAL", why);
    if (!mode) return why;
    if (*mode != "wal")
        return OpenFailure{SQLITE_ERROR, str("the file refused write-ahead logging (mode ", *mode, ")")};
    // Both settings belong to the connection and are needed at each open. FULL syncs the log at
    // every commit, so a successful flush() is meant to survive a power cut; secure_delete
    // overwrites deleted content with zeros.
    if (auto f = db->exec("PRAGMA synchronous=FULL; PRAGMA secure_delete=ON")) return *f;
    if (fresh) {
        // Table and version go in as one transaction. If a crash could leave the table with
        // version 0, the next open would take the file for another program's.
        if (auto f = db->exec("BEGIN IMMEDIATE;"
                              "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
                              "value NOT NULL) WITHOUT ROWID;"
                              "PRAGMA user_version=1;"
                              "COMMIT;")) {
            // A failure part way leaves the transaction open. The first error is already held in
            // f, so the result of the rollback does not matter.
            db->exec("ROLLBACK");
            return *f;
        }
    }

    Statement load;
    if (sqlite3_prepare_v2(db->handle, "SELECT key, kind, value FROM prefs", -1, &load.stmt, nullptr) !=
        SQLITE_OK)
        return *db->failure();
    size_t skipped = 0;
    while ((rc = sqlite3_step(load.stmt)) == SQLITE_ROW) {
        if (sqlite3_column_type(load.stmt, 0) != SQLITE_TEXT ||
            static_cast<size_t>(sqlite3_column_bytes(load.stmt, 0)) > kMaxValueBytes ||
            static_cast<size_t>(sqlite3_column_bytes(load.stmt, 2)) > kMaxValueBytes) {
            ++skipped;
            continue;
        }
        // The length comes from SQLite and not from a terminator, so keys with embedded zero bytes
        // stay whole.
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(load.stmt, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(load.stmt, 0)));
        int64_t kind = sqlite3_column_int64(load.stmt, 1);
        int type = sqlite3_column_type(load.stmt, 2);
        if (kind == static_cast<int>(Kind::Int) && type == SQLITE_INTEGER) {
            int64_t v = sqlite3_column_int64(load.stmt, 2);
            // An out-of-range number is skipped and not wrapped: 2147483648, one above INT32_MAX,
            // would otherwise read back as a negative value.
            if (v < INT32_MIN || v > INT32_MAX) {
                ++skipped;
                continue;
            }
            values[key] = static_cast<int32_t>(v);
        } else if (kind == static_cast<int>(Kind::Float) &&
                   (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
            // A whole number stored as an integer is accepted here, so 3 loads as 3.0f. The
            // reverse is not: an Int row holding a floating-point value counts as malformed.
            values[key] = static_cast<float>(sqlite3_column_double(load.stmt, 2));
        } else if (kind == static_cast<int>(Kind::String) && type == SQLITE_TEXT) {
            values[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(load.stmt, 2)),
                                      static_cast<size_t>(sqlite3_column_bytes(load.stmt, 2)));
        } else {
            ++skipped;
        }
    }
    // Only SQLITE_DONE means that the rows ran out. Any other end is a read error, and a partly
    // filled map must not pass for the whole store.
    if (rc != SQLITE_DONE) return *db->failure();
    if (skipped > 0)
        log.warning(str("store: ", skipped, " malformed entr", skipped == 1 ? "y" : "ies", " in ",
                        file.string(), " ignored (left in the file; they read as missing)"));

    // Prepared only now because both statements need the prefs table to exist. In both of them ?1
    // is the key, so flush() can bind it before it matters which one it runs.
    if (sqlite3_prepare_v2(db->handle,
                           "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                           -1, &db->upsert.stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db->handle, "DELETE FROM prefs WHERE key = ?1", -1, &db->remove.stmt, nullptr) !=
            SQLITE_OK)
        return *db->failure();
    return db;
}

// A store made this way has no database and works in memory only; open() is what attaches one.
KeyValueStore::KeyValueStore(Log* log) : log_(log) {}
KeyValueStore::~KeyValueStore() {
    // Changes are still waiting here only if an earlier flush() failed, so this is their last
    // chance to reach the disk.
    if (db_ && (!pending_.empty() || pendingDeleteAll_)) {
        Status s = flush();
        if (!s.ok() && log_)
            log_->error(str("store: ", pending_.size(), " change(s) could not be written to ", file_.string(),
                            " before closing: ", s.error()));
    }
}

// Never returns null. When the file cannot be used the store still works from memory, and
// persistent() tells the caller which kind it got.
std::unique_ptr<KeyValueStore> KeyValueStore::open(const fs::path& file, Log& log) {
    auto store = std::make_unique<KeyValueStore>(&log);
    store->file_ = file;

    if (Status dir =
            storefiles::ensurePrivateDirectory(file.has_parent_path() ? file.parent_path() : fs::path("."));
        !dir) {
        log.error(str("store: ", dir.error(), "; values are kept in memory only and will be lost at exit"));
        return store;
    }
    std::error_code ec;
    // The second round runs only after an existing file was moved aside, and it starts with a new
    // one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::map<std::string, Value> loaded;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing.
        bool existed = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
        // SQLite gives its -wal and -shm files the main file's permissions, so those are set first.
        if (!existed) {
            // Creates an empty file that only its owner can read or write; SQLite treats an empty
            // file as a new database. O_EXCL keeps this from opening something that appeared since
            // the check. A failure is not handled here, because openDatabase() then tries the path
            // itself.
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        } else {
            for (const char* suffix : {"", "-wal", "-shm"}) {
                fs::path f = file.string() + suffix;
                if (fs::is_regular_file(f, ec))
                    if (auto narrowed = storefiles::restrictToUser(f); !narrowed)
                        log.warning(str("store: ", narrowed.error()));
            }
        }
        auto opened = openDatabase(file, loaded, log);
        if (auto* db = std::get_if<std::unique_ptr<Database>>(&opened)) {
            store->db_ = std::move(*db);
            store->values_ = std::move(loaded);
            return store;
        }
        const OpenFailure& failure = std::get<OpenFailure>(opened);
        std::string reason = str(failure.message, " (SQLite code ", failure.code, ")");
        // Moving the file aside helps only if an existing file is itself the problem. A file that
        // was just created would fail again, and one that is merely locked may hold good data.
        if (!existed || fileInUse(failure.code) || attempt > 0) {
            log.error(str("store: cannot use ", file.string(), ": ", reason,
                          "; values are kept in memory only and will be lost at exit"));
            return store;
        }
        // The side files go along because the -wal file may hold committed changes of the old
        // database and must not be left beside the new one.
        auto aside = storefiles::moveAside(file, "unusable", {"-wal", "-shm"});
        if (!aside) {
            log.error(str("store: cannot use ", file.string(), ": ", reason, "; ", aside.error(),
                          "; values are kept in memory only and will be lost at exit"));
            return store;
        }
        log.warning(str("store: the store file ", file.string(), " could not be used (", reason,
                        "); it was set aside as ", aside->string(), " and a fresh store was started"));
    }
    // Not reached in practice, since the second round returns on success and on failure alike.
    return store;
}

// Says that a database is attached, not that every change has reached it; a failed flush() does
// not alter the answer.
bool KeyValueStore::persistent() const {
    return db_ != nullptr;
}

// The typed getters do not convert. A key stored with setInt gives getFloat and getString their
// default, just as a missing key does.
int32_t KeyValueStore::getInt(const std::string& key, int32_t defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float KeyValueStore::getFloat(const std::string& key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string KeyValueStore::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

// True for a value of any type, so a typed getter may still return its default for this key.
bool KeyValueStore::hasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

std::optional<KeyValueStore::Value> KeyValueStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

// The keys come out in the map's sorted order.
std::vector<std::string> KeyValueStore::keys() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [k, v] : values_)
        out.push_back(k);
    return out;
}

Status KeyValueStore::setInt(const std::string& key, int32_t value) {
    return set(key, value);
}
Status KeyValueStore::setFloat(const std::string& key, float value) {
    return set(key, value);
}
Status KeyValueStore::setString(const std::string& key, const std::string& value) {
    return set(key, value);
}

// Checks the value, updates memory, then writes through. A rejected value changes nothing, but
// after a failed write the new value is already readable and stays queued, even though the
// returned status is an error.
Status KeyValueStore::set(const std::string& key, Value value) {
    // SQLite binds NaN as NULL, which the NOT NULL column refuses, so a queued NaN would make each
    // later flush() fail too. NaN also never equals itself, which would defeat the unchanged test
    // below.
    if (const float* f = std::get_if<float>(&value); f && !std::isfinite(*f)) {
        std::string message =
            str("store: the value for key '", key, "' is not a finite number; nothing was changed");
        if (log_) log_->error(message);
        return fail(message);
    }
    // Key and string share one limit of 1048576 bytes: a 6-byte key leaves 1048570 for the text.
    // Numbers count as 0. Loading applies the same limit to key and value separately, so whatever
    // passes here can be read back, and the lengths fit the int casts in flush().
    const size_t size =
        key.size() + (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 0);
    if (key.size() > kMaxValueBytes || size > kMaxValueBytes) {
        std::string message = str("store: the value for key '", key.substr(0, 64), "' is larger than ",
                                  kMaxValueBytes, " bytes; nothing was changed");
        if (log_) log_->error(message);
        return fail(message);
    }
    // An equal value is skipped only if nothing is pending for the key; otherwise storing it again
    // retries the failed write. The comparison includes the type, so replacing the int 1 with the
    // float 1.0 is a change.
    auto it = values_.find(key);
    // Storing what is already there costs no disk write (the game re-stores unchanged settings often).
    if (it != values_.end() && it->second == value && pending_.count(key) == 0) return {};
    values_[key] = value;
    if (!db_) return {};
    pending_[key] = std::move(value);
    return flush();
}

Status KeyValueStore::deleteKey(const std::string& key) {
    // A key that is gone from memory but still pending means an earlier write of it failed, so
    // this call tries again.
    if (values_.erase(key) == 0 && pending_.count(key) == 0) return {};
    if (!db_) return {};
    // An empty entry stands for a deletion. It replaces any waiting value for the key, so only the
    // last change per key is written.
    pending_[key] = std::nullopt;
    return flush();
}

Status KeyValueStore::deleteAll() {
    values_.clear();
    if (!db_) return {};
    // Earlier waiting changes are dropped because the wipe supersedes them; anything set later is
    // queued afresh and applied after it.
    pending_.clear();
    pendingDeleteAll_ = true;
    return flush();
}

// Committed changes are already durable in the log, so this only retries what is pending and
// copies the log into the main file. The passive mode does not wait for other users of the
// database.
Status KeyValueStore::save() {
    if (!db_) return {};
    Status s = flush();
    if (!s) return s;
    int logFrames = 0, checkpointed = 0;
    int rc =
        sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
    // A checkpoint that cannot run now (another reader) loses nothing; the log stays valid.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
        return fail(
            str("store: cannot fold the write-ahead log into ", file_.string(), ": ", db_->lastError()));
    return {};
}

// Unlike save(), this reports a busy database as an error, because the log would then not have
// been emptied. Truncating matters since old page images in the log can still contain values that
// were deleted or replaced.
Status KeyValueStore::purge() {
    if (!db_) return {};
    Status s = flush();
    if (!s) return s;
    int rc = sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(
            str("store: cannot empty the write-ahead log of ", file_.string(), ": ", db_->lastError()));
    return {};
}

// Writes everything that is waiting in one transaction, so the file gets all of it or none.
Status KeyValueStore::flush() {
    if (pending_.empty() && !pendingDeleteAll_) return {};
    auto rollback = [&](const std::string& what) -> Status {
        // The error text must be read before the ROLLBACK, which replaces it. If BEGIN itself
        // failed there is nothing to roll back, and that result is ignored.
        std::string why = db_->lastError();
        sqlite3_exec(db_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        // The wipe counts as one change: three waiting keys plus a delete-all are reported as 4.
        std::string message = str("store: cannot write ", pending_.size() + (pendingDeleteAll_ ? 1 : 0),
                                  " change(s) to ", file_.string(), " (", what, ": ", why,
                                  "); they are kept in memory and written again at the next change or save");
        if (log_) log_->error(message);
        return fail(message);
    };
    // IMMEDIATE takes the write lock at once, so another writer is noticed here and not half way
    // through the changes.
    if (sqlite3_exec(db_->handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("begin");
    // The wipe must come before the loop. After a failed deleteAll() followed by setInt("a", 1),
    // the reverse order would erase the new "a".
    if (pendingDeleteAll_ &&
        sqlite3_exec(db_->handle, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("delete all");
    for (const auto& [key, value] : pending_) {
        sqlite3_stmt* s = value ? db_->upsert.stmt : db_->remove.stmt;
        // SQLite refuses to bind to a statement that has been stepped and not reset. Clearing also
        // drops the previous key's values.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (value) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, int32_t>) {
                        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
                        sqlite3_bind_int64(s, 3, v);
                    } else if constexpr (std::is_same_v<T, float>) {
                        sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
                        // Each float fits exactly in a double, so the cast back on loading gives
                        // the same value.
                        sqlite3_bind_double(s, 3, static_cast<double>(v));
                    } else {
                        // Reached for every type not named above, so a new alternative in Value
                        // needs its own branch and its own Kind.
                        sqlite3_bind_int(s, 2, static_cast<int>(Kind::String));
                        sqlite3_bind_text(s, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                    }
                },
                *value);
        }
        int rc = sqlite3_step(s);
        // After a failed step, reset reports the same error again, so rollback() still finds the
        // right message.
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) return rollback(str("key '", key, "'"));
    }
    if (sqlite3_exec(db_->handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return rollback("commit");
    // Emptied only once the commit has succeeded; each earlier exit leaves the queue as it was for
    // the next try.
    pending_.clear();
    pendingDeleteAll_ = false;
    return {};
}

}  // namespace sk
