// The world's key/value store and remembered password.
#include "platform/store/PlayerPrefs.h"

#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Routes string-keyed values between two stores: calls for a password key are answered from the
// protected credentials or refused, with the plain store as a fallback for reads, and calls for
// other keys go straight to the key/value store. Both stores start in memory; openProfile() opens
// the profile's pair, copies earlier values into it, swaps it in and then moves a plain password
// out of the key/value store. Moving a password keeps one order, protected copy first and plain
// copy removed after, so a failure in between still leaves a readable value.
PlayerPrefs& Component::prefs() const {
    return world().system<PlayerPrefs>();
}

namespace {

// The one name under which the remembered password is kept in the protected credentials.
constexpr const char* kPasswordSecret = "password";
// The order is the precedence: migratePlainPassword() takes the first of these that holds text.
constexpr const char* kPlainPasswordKeys[] = {"password", "RememberedPassword"};

}  // namespace

// Both pointers are filled here and later only replaced by openProfile(), so the other methods use
// them without a null check.
PlayerPrefs::PlayerPrefs(World& world)
    : world_(world),
      store_(std::make_unique<KeyValueStore>(&world.log())),
      credentials_(std::make_unique<ProtectedCredentials>()) {}

PlayerPrefs::~PlayerPrefs() = default;

// The match is exact and case-sensitive, so "Password" is an ordinary key.
bool PlayerPrefs::isPasswordKey(const std::string& key) {
    for (const char* k : kPlainPasswordKeys)
        if (key == k) return true;
    return false;
}

// The old store and credentials are destroyed when the new ones are swapped in, so a reference
// taken earlier from store() or credentials() must not be used after this call.
void PlayerPrefs::openProfile(const ProfileLocation& location) {
    Log& log = world_.log();
    auto store = KeyValueStore::open(location.storeFile(), log);
    // Values set while in memory are newer than the file's.
    for (const std::string& key : store_->keys())
        if (auto v = store_->get(key))
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    // The setter is chosen by the stored type because a key reads as the default
                    // through a getter of another type: an int 3 must arrive as an int for
                    // getInt() to find it.
                    if constexpr (std::is_same_v<T, int32_t>)
                        report(store->setInt(key, value));
                    else if constexpr (std::is_same_v<T, float>)
                        report(store->setFloat(key, value));
                    else
                        report(store->setString(key, value));
                },
                *v);
    auto credentials = ProtectedCredentials::open(location.credentialsFile(), location.deviceKeyFile, log);
    if (auto password = credentials_->get(kPasswordSecret))
        report(credentials->set(kPasswordSecret, *password));
    // The swap waits until both copies are done, since they read from the old objects, and comes
    // before the migration, which works on the members.
    store_ = std::move(store);
    credentials_ = std::move(credentials);
    migratePlainPassword();
    log.info(str("store: profile ", location.directory.string(), store_->persistent() ? "" : " (in memory)"));
}

Status PlayerPrefs::openResolvedProfile(const std::string& commandLineOption) {
    auto location = resolveProfileLocation(commandLineOption);
    if (!location) {
        world_.log().error(str("store: ", location.error()));
        return fail(location.error());
    }
    openProfile(*location);
    return {};
}

// Moves a password kept as plain text into the credentials, replacing one already there. Each
// early return leaves the plain keys untouched.
void PlayerPrefs::migratePlainPassword() {
    std::optional<std::string> plain;
    for (const char* key : kPlainPasswordKeys) {
        if (!store_->hasKey(key)) continue;
        if (plain) continue;  // "password" wins over the older name when both are there
        if (auto v = store_->get(key); v && std::holds_alternative<std::string>(*v))
            plain = std::get<std::string>(*v);
    }
    // This looks at presence, not type: a number under "password" leaves `plain` empty but still
    // has to be removed. With 5 under "password" and "abc" under "RememberedPassword", "abc" is
    // moved and both keys go.
    bool anyPlain = false;
    for (const char* key : kPlainPasswordKeys)
        anyPlain = anyPlain || store_->hasKey(key);
    if (!anyPlain) return;
    if (plain) {
        if (Status s = credentials_->set(kPasswordSecret, *plain); !s) {
            world_.log().error(
                str("store: a remembered password found in plain text could not be moved to "
                    "protected storage (",
                    s.error(), "); it is left where it is"));
            return;
        }
    }
    // Credentials without a file accept a secret without writing it, so success above does not
    // mean it will outlast this run. Deleting the plain value here would lose the password at
    // exit.
    if (!credentials_->persistent() && plain) {
        world_.log().warning(
            "store: a remembered password found in plain text is used, but protected storage is not "
            "available; "
            "the plain value is left in the store so that it is not lost");
        return;
    }
    removePlainPassword();
    world_.log().info("store: a remembered password found in plain text was moved to protected storage");
}

// The store and the credentials log their own failures; callers of the game-facing API need not look.
void PlayerPrefs::report(const Status& s) {
    (void)s.ok();
}

// A password key reads as the default here even when hasKey() reports it, because a password is
// text only.
int32_t PlayerPrefs::getInt(const std::string& key, int32_t defaultValue) const {
    if (isPasswordKey(key)) return defaultValue;
    return store_->getInt(key, defaultValue);
}

float PlayerPrefs::getFloat(const std::string& key, float defaultValue) const {
    if (isPasswordKey(key)) return defaultValue;
    return store_->getFloat(key, defaultValue);
}

std::string PlayerPrefs::getString(const std::string& key, const std::string& defaultValue) const {
    if (isPasswordKey(key)) {
        // The protected value wins, even over a plain one that is still in the store.
        if (auto secret = credentials_->get(kPasswordSecret)) return *secret;
        // A plain value that could not be moved is still read to pre-fill the login form.
        return store_->getString(key, defaultValue);
    }
    return store_->getString(key, defaultValue);
}

bool PlayerPrefs::hasKey(const std::string& key) const {
    if (isPasswordKey(key)) return credentials_->has(kPasswordSecret) || store_->hasKey(key);
    return store_->hasKey(key);
}

void PlayerPrefs::setInt(const std::string& key, int32_t value) {
    if (isPasswordKey(key)) {
        world_.log().error(
            str("store: '", key, "' holds a remembered password (text only); the number was not stored"));
        return;
    }
    report(store_->setInt(key, value));
}

void PlayerPrefs::setFloat(const std::string& key, float value) {
    if (isPasswordKey(key)) {
        world_.log().error(
            str("store: '", key, "' holds a remembered password (text only); the number was not stored"));
        return;
    }
    report(store_->setFloat(key, value));
}

void PlayerPrefs::setString(const std::string& key, const std::string& value) {
    if (isPasswordKey(key)) {
        // Going through rememberPassword() also clears plain copies once the protected one is on
        // file.
        rememberPassword(value);
        return;
    }
    report(store_->setString(key, value));
}

void PlayerPrefs::deleteKey(const std::string& key) {
    if (isPasswordKey(key)) {
        forgetPassword();
        return;
    }
    report(store_->deleteKey(key));
}

void PlayerPrefs::deleteAll() {
    // The credentials are a separate object that the store's deleteAll() does not touch, hence the
    // second step.
    report(store_->deleteAll());
    forgetPassword();
}

void PlayerPrefs::save() {
    report(store_->save());
}

std::string PlayerPrefs::rememberedPassword() const {
    // This works because the credential's name is itself one of the password keys, which sends
    // getString() to the credentials first.
    return getString(kPasswordSecret);
}

void PlayerPrefs::rememberPassword(const std::string& password) {
    // On failure the previous password stays in force, since set() changes its map only after a
    // successful write.
    if (Status s = credentials_->set(kPasswordSecret, password); !s) {
        world_.log().error(str("store: the password could not be remembered: ", s.error()));
        return;
    }
    // A plain copy left by an earlier installation must not outlive the protected one.
    if (credentials_->persistent()) removePlainPassword();
}

void PlayerPrefs::forgetPassword() {
    if (Status s = credentials_->erase(kPasswordSecret); !s)
        world_.log().error(str("store: the remembered password could not be forgotten: ", s.error()));
    // Runs even when the erase failed, so that plain copies go in either case.
    removePlainPassword();
}

void PlayerPrefs::removePlainPassword() {
    bool any = false;
    for (const char* key : kPlainPasswordKeys) {
        if (!store_->hasKey(key)) continue;
        any = true;
        report(store_->deleteKey(key));
    }
    // The purge has to follow the deletions, because older page versions can remain in the
    // write-ahead log until it is emptied. It is skipped when no key was present.
    if (any)
        if (Status s = store_->purge(); !s) world_.log().warning(s.error());
}

}  // namespace sk
