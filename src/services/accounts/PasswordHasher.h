// Password hashes with libsodium's argon2id. Only hashes are kept; checking runs in constant time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace sk::accounts {

class PasswordHasher {
public:
    struct Cost {
        unsigned long long opsLimit;
        size_t memLimit;
    };
    // libsodium's interactive limits: what the service uses.
    static Cost interactive();
    // The smallest limits argon2id allows: for tests only, where hundreds of hashes must stay fast.
    static Cost minimal();

    explicit PasswordHasher(Cost cost);

    // An encoded "$argon2id$..." string holding salt and limits; fails only when memory runs out.
    Result<std::string> hash(std::string_view password) const;
    // False for a wrong password and for anything that is not a valid hash.
    bool verify(std::string_view encodedHash, std::string_view password) const;
    Cost cost() const { return cost_; }

private:
    Cost cost_;
};

}  // namespace sk::accounts
