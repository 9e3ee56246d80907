// The world's persistent key/value store and remembered password, which game code reaches through its
// component (`prefs().getInt("Level")`), other code through its world (`w.system<PlayerPrefs>()`).
// Until a profile is opened, values live in memory (tests and bots); the application opens the profile chosen
// by --profile or SKIRMISH_PROFILE.
//
// The keys "password" and "RememberedPassword" never reach the key/value store: as strings they are read
// and written in the protected credentials, and a plain value left under either key by an earlier
// installation is moved there when the profile opens.
#pragma once

#include <memory>
#include <string>

#include "platform/store/KeyValueStore.h"
#include "platform/store/ProfileDirectory.h"
#include "platform/store/ProtectedCredentials.h"

namespace sk {

class World;

class PlayerPrefs {
public:
    explicit PlayerPrefs(World& world);
    ~PlayerPrefs();

    // Opens (or creates) the profile's store and credentials; called once, at start. Problems are logged to
    // the world's log and leave the affected part in memory; the game goes on either way. Values set before
    // this call are written into the profile (they are newer than what it holds).
    void openProfile(const ProfileLocation& location);
    // Resolves the profile from a front-end's --profile value (may be empty), SKIRMISH_PROFILE or the default
    // location (see resolveProfileLocation) and opens it. Fails, changing nothing, when no location resolves.
    Status openResolvedProfile(const std::string& commandLineOption);
    // True when the key/value store reaches a file.
    bool persistent() const { return store_->persistent(); }

    KeyValueStore& store() { return *store_; }
    ProtectedCredentials& credentials() { return *credentials_; }

    int32_t getInt(const std::string& key, int32_t defaultValue = 0) const;
    float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string getString(const std::string& key, const std::string& defaultValue = {}) const;
    bool hasKey(const std::string& key) const;
    // Failures to write are logged; the value is kept and written again later (see KeyValueStore).
    void setInt(const std::string& key, int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    void deleteKey(const std::string& key);
    void deleteAll();
    void save();

    // The remembered password of the last login ("" when none).
    std::string rememberedPassword() const;
    void rememberPassword(const std::string& password);
    void forgetPassword();

    // True for the keys that name the remembered password.
    static bool isPasswordKey(const std::string& key);

private:
    void migratePlainPassword();
    void removePlainPassword();
    static void report(const Status& s);

    World& world_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<ProtectedCredentials> credentials_;
};

}  // namespace sk
