// Login session tokens: 256 random bits sent to the player in a cookie; the service keeps only a digest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/accounts/AccountStore.h"

namespace sk::accounts {

struct SessionToken {
    static constexpr std::string_view kCookieName = "skirmish_session";

    std::string text;  // 64 lowercase hex digits, as it travels in the cookie
    SessionDigest digest;

    // A fresh token from the system's random source.
    static SessionToken generate();
    // The digest of a token as read from a cookie; nothing when it is not 64 hex digits.
    static std::optional<SessionDigest> digestOf(std::string_view text);
    // Every value of our cookie in one or more Cookie headers ("a=1; skirmish_session=...").
    static std::vector<std::string> fromCookieHeaders(const std::vector<std::string>& headers);
    // The Set-Cookie value for this token, valid for maxAgeSeconds.
    std::string setCookie(long long maxAgeSeconds) const;
};

}  // namespace sk::accounts
