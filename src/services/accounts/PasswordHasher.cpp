// argon2id hashing through libsodium.
#include "services/accounts/PasswordHasher.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace sk::accounts {

namespace {
void initSodium() {
    // sodium_init is safe to call from several threads and more than once.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}
}  // namespace

PasswordHasher::Cost PasswordHasher::interactive() {
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

PasswordHasher::Cost PasswordHasher::minimal() {
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

PasswordHasher::PasswordHasher(Cost cost) : cost_(cost) {
    initSodium();
}

Result<std::string> PasswordHasher::hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(), cost_.opsLimit, cost_.memLimit) !=
        0)
        return fail("not enough memory to hash the password");
    return std::string(out);
}

bool PasswordHasher::verify(std::string_view encodedHash, std::string_view password) const {
    // libsodium wants a terminated string of bounded size; anything longer cannot be one of ours.
    if (encodedHash.empty() || encodedHash.size() >= crypto_pwhash_STRBYTES) return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    std::memcpy(buf, encodedHash.data(), encodedHash.size());
    if (std::strlen(buf) != encodedHash.size()) return false;
    return crypto_pwhash_argon2id_str_verify(buf, password.data(), password.size()) == 0;
}

}  // namespace sk::accounts
