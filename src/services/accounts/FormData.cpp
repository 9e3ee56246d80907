// Strict decoding of URL-encoded form bodies.
#include "services/accounts/FormData.h"

#include "platform/core/Str.h"

namespace sk::accounts {

namespace {
// Returns 0 to 15 for either letter case, or -1 for a character that is no hex digit. Callers must
// test for -1 before doing arithmetic with it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// One pass with no second decoding: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541" gives the text
// "%41". On false, out holds the part decoded so far. Since out is cleared first, in must not view
// it.
bool urlDecode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= in.size()) return false;
            int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

Result<FormData> FormData::parse(std::string_view body, size_t maxFields) {
    FormData form;
    if (body.empty()) return form;
    size_t start = 0;
    // Pieces are cut at "&" and "=" before decoding, so "%26" or "%3D" inside a value stays data.
    // For "a=1&" the last round starts at 4, the body's size, finds an empty piece and stops.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            if (end == body.size()) break;
            continue;  // "a=1&&b=2": an empty piece carries no field
        }
        size_t eq = pair.find('=');
        std::string name, value;
        // A piece without "=" is a name with an empty value; "a=b=c" gives the value "b=c".
        if (!urlDecode(pair.substr(0, eq), name) ||
            !urlDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), value))
            return fail("the form has a broken %-escape");
        if (name.empty()) return fail("the form has a field without a name");
        // Compared after decoding, so "a=1&%61=2" counts as a repeated field.
        if (form.has(name)) return fail(str("the form names the field \"", name, "\" more than once"));
        if (form.fields_.size() >= maxFields)
            return fail(str("the form has more than ", maxFields, " fields"));
        form.fields_.emplace_back(std::move(name), std::move(value));
        if (end == body.size()) break;
    }
    return form;
}

bool FormData::has(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (n == name) return true;
    return false;
}

// A field sent empty gives an empty string, not nothing. The first match is the single one,
// because parse refuses duplicates.
std::optional<std::string> FormData::get(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace sk::accounts
