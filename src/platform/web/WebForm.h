// A URL-encoded form (application/x-www-form-urlencoded) and the checks every outgoing web address passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"

namespace sk {

class WebForm {
public:
    // Fields are sent in the order they were added; integers as decimal text.
    void AddField(const std::string& name, const std::string& value) { fields_.emplace_back(name, value); }
    void AddField(const std::string& name, const char* value) { fields_.emplace_back(name, value); }
    void AddField(const std::string& name, int64_t value) {
        fields_.emplace_back(name, std::to_string(value));
    }
    void AddField(const std::string& name, int32_t value) { AddField(name, static_cast<int64_t>(value)); }

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    // "name=value&name=value", each part form-encoded.
    std::string encoded() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Form encoding of one name or value: letters, digits and "-._*" stay, a space becomes "+", every other
// byte becomes "%XX" (upper-case hex), so UTF-8 text goes byte by byte.
std::string formEncode(std::string_view text);

// An address the game may open or request: "http://" or "https://" (any case) followed by a host, with no
// blank or control character anywhere. Anything else is refused with the reason.
Status checkWebAddress(std::string_view url);

// The address without its query and fragment, for log lines (queries can carry private values).
std::string addressForLog(std::string_view url);

}  // namespace sk
