// A URL-encoded form body decoded strictly: every field once, a bounded number of fields, valid escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"

namespace sk::accounts {

class FormData {
public:
    // Decodes "a=1&b=two+words&c=%3B". Refuses more than maxFields fields, a field named twice,
    // a broken %-escape and an empty field name. An empty body is an empty form.
    static Result<FormData> parse(std::string_view body, size_t maxFields);

    bool has(std::string_view name) const;
    // The value of the field, or nothing when it was not sent.
    std::optional<std::string> get(std::string_view name) const;
    size_t size() const { return fields_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-decoding with "+" as a blank; false for a broken escape.
bool urlDecode(std::string_view in, std::string& out);

}  // namespace sk::accounts
