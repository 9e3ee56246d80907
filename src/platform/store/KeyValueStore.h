// The persistent key/value store: int, float and string values under string keys, kept in one SQLite
// file (WAL, every change committed durably before the call returns) with an in-memory copy for reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Result.h"

namespace sk {

class KeyValueStore {
public:
    using Value = std::variant<int32_t, float, std::string>;

    // A store kept in memory only (no profile directory); refusals are written to `log` when given.
    explicit KeyValueStore(Log* log = nullptr);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // Opens or creates the store file. A file that cannot be opened or is corrupt is set aside under a new
    // name (never deleted) and a fresh file is started; when even that fails (or another program holds the
    // file) the store keeps its values in memory. Every such event is written to `log` as a warning or
    // error. Never fails.
    static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& file, Log& log);

    // True when values reach a file.
    bool persistent() const;
    const std::filesystem::path& file() const { return file_; }

    // A missing key, or one holding another type, reads as the default.
    int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = {}) const;
    bool hasKey(const std::string& key) const;
    std::optional<Value> get(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Changes are visible at once and committed to the file before the call returns. When the file cannot
    // be written the change stays in memory, is retried at every later change and at save(), and the
    // error is returned and logged. A float that is not finite, or a key and value over 1 MiB, is refused
    // (and logged).
    Status setInt(const std::string& key, int32_t value);
    Status setFloat(const std::string& key, float value);
    Status setString(const std::string& key, const std::string& value);
    Status deleteKey(const std::string& key);
    Status deleteAll();
    // Writes what is still pending and folds the write-ahead log into the main file.
    Status save();
    size_t pendingChanges() const { return pending_.size(); }
    // After deleting something sensitive: writes what is pending and empties the write-ahead log into the
    // main file, so that no earlier version of a changed page is left on disk (deleted content is zeroed).
    Status purge();

    // The SQLite connection; defined in the implementation only.
    struct Database;

private:
    Status set(const std::string& key, Value value);
    Status flush();

    std::filesystem::path file_;
    std::unique_ptr<Database> db_;
    Log* log_ = nullptr;
    std::map<std::string, Value> values_;
    // Changes not yet committed to the file: a value, or nullopt for a deletion.
    std::map<std::string, std::optional<Value>> pending_;
    bool pendingDeleteAll_ = false;
};

}  // namespace sk
