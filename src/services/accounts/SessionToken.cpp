// Session tokens and the cookie they travel in.
#include "services/accounts/SessionToken.h"

#include <sodium.h>

#include <stdexcept>

#include "platform/core/Str.h"

namespace sk::accounts {

namespace {
// Unkeyed BLAKE2b, sized by SessionDigest. generate() and digestOf() both hash the 32 raw bytes
// here, not the hex text, so a token read back from a cookie gives the digest it was made with.
SessionDigest digestBytes(const unsigned char* bytes, size_t size) {
    SessionDigest d{};
    crypto_generichash(d.data(), d.size(), bytes, size, nullptr, 0);
    return d;
}
}  // namespace

SessionToken SessionToken::generate() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    SessionToken t{std::string(hex), digestBytes(raw, sizeof raw)};
    // The raw bytes are wiped once the hex text and the digest have been made from them.
    sodium_memzero(raw, sizeof raw);
    return t;
}

std::optional<SessionDigest> SessionToken::digestOf(std::string_view text) {
    if (text.size() != 64) return std::nullopt;
    // sodium_hex2bin also takes uppercase digits; refusing them here leaves one accepted spelling
    // per token.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    unsigned char raw[32];
    size_t len = 0;
    if (sodium_hex2bin(raw, sizeof raw, text.data(), text.size(), nullptr, &len, nullptr) != 0 ||
        len != sizeof raw)
        return std::nullopt;
    return digestBytes(raw, sizeof raw);
}

std::vector<std::string> SessionToken::fromCookieHeaders(const std::vector<std::string>& headers) {
    std::vector<std::string> values;
    for (const std::string& header : headers) {
        for (const std::string& piece : split(header, ';')) {
            std::string pair = trim(piece);
            size_t eq = pair.find('=');
            // A piece without "=" is skipped. The name must match exactly, case included, and
            // repeated cookies are all returned in header order.
            if (eq == std::string::npos) continue;
            if (trim(pair.substr(0, eq)) != kCookieName) continue;
            std::string value = trim(pair.substr(eq + 1));
            // One surrounding pair of quotes is dropped; the size test keeps a lone quote mark
            // from counting as both ends.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            values.push_back(std::move(value));
        }
    }
    return values;
}

std::string SessionToken::setCookie(long long maxAgeSeconds) const {
    return str(kCookieName, '=', text, "; Path=/; Max-Age=", maxAgeSeconds, "; HttpOnly; SameSite=Strict");
}

}  // namespace sk::accounts
