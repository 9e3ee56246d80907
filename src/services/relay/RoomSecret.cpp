// Room passwords: BLAKE2b keyed with a key drawn once per relay process, compared with sodium_memcmp.
#include "services/relay/RoomSecret.h"

#include <sodium.h>

#include <stdexcept>

namespace sk {

namespace {

// The hashing key lives only in this process's memory; a relay keeps nothing on disk.
const std::array<uint8_t, crypto_generichash_KEYBYTES>& processKey() {
    static const auto key = [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
        std::array<uint8_t, crypto_generichash_KEYBYTES> k{};
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    return key;
}

std::array<uint8_t, 32> hashOf(const std::string& text) {
    std::array<uint8_t, 32> out{};
    const auto& key = processKey();
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), key.data(), key.size());
    return out;
}

}  // namespace

RoomSecret::RoomSecret(const std::string& password) : required_(!password.empty()) {
    if (required_) hash_ = hashOf(password);
}

bool RoomSecret::accepts(const std::string& typed) const {
    if (!required_) return true;
    const auto h = hashOf(typed);
    return sodium_memcmp(h.data(), hash_.data(), h.size()) == 0;
}

}  // namespace sk
