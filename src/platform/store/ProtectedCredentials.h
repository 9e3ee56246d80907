// Protected credentials: small named secrets (the remembered password) encrypted with libsodium's
// secretbox in a file only the user can read, under a per-device key kept in a separate file.
// Secrets never pass through the key/value store or the log.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Result.h"

namespace sk {

class ProtectedCredentials {
public:
    // Secrets kept in memory only (no profile directory).
    ProtectedCredentials();
    ~ProtectedCredentials();
    ProtectedCredentials(const ProtectedCredentials&) = delete;
    ProtectedCredentials& operator=(const ProtectedCredentials&) = delete;

    // Opens the data file with the device key, creating the key (0600) when there is none. A data file that
    // cannot be read or decrypted (damaged, or written under another key) is set aside under a new name and
    // an empty one is used; a damaged key file is set aside as well. When the files cannot be used at all the
    // secrets are kept in memory. Every such event is logged (never a secret). Never fails.
    static std::unique_ptr<ProtectedCredentials> open(const std::filesystem::path& dataFile,
                                                      const std::filesystem::path& keyFile, Log& log);

    bool persistent() const { return !dataFile_.empty(); }

    std::optional<std::string> get(const std::string& name) const;
    bool has(const std::string& name) const { return secrets_.count(name) != 0; }
    // Each change rewrites the encrypted file atomically before returning; on failure nothing changes.
    Status set(const std::string& name, const std::string& secret);
    Status erase(const std::string& name);

    // The encrypted form of a set of secrets and back (exposed for tests of the file format).
    static Result<std::string> seal(const std::map<std::string, std::string>& secrets,
                                    const std::string& key);
    static Result<std::map<std::string, std::string>> unseal(const std::string& sealed,
                                                             const std::string& key);

private:
    Status write(const std::map<std::string, std::string>& secrets);

    std::filesystem::path dataFile_;
    std::string key_;
    std::map<std::string, std::string> secrets_;
};

}  // namespace sk
