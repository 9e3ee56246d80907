// Form encoding and the checks on outgoing web addresses.
#include "platform/web/WebForm.h"

#include <cctype>

#include "platform/core/Str.h"

namespace sk {

// Builds form bodies for POST requests, and checks and shortens addresses. encoded() joins the
// fields through formEncode, so a "&" or "=" inside a name or value arrives as an escape and
// cannot be taken for a separator. checkWebAddress stops at the first rule an address breaks and
// returns its reason; it reads the text only and resolves nothing.
std::string WebForm::encoded() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Empty only before the first field, since even an empty name and value leave a "="
        // behind.
        if (!out.empty()) out += '&';
        out += formEncode(name);
        out += '=';
        out += formEncode(value);
    }
    return out;
}

std::string formEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // High nibble first: "é" in UTF-8 is the bytes C3 A9 and becomes "%C3%A9".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

Status checkWebAddress(std::string_view url) {
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return fail("the address contains a blank or a control character");
    }
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return fail("the address does not start with http:// or https://");
    std::string scheme;
    for (char ch : url.substr(0, schemeEnd))
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (scheme != "http" && scheme != "https")
        return fail(str("only http and https addresses are allowed, not \"", scheme, "\""));
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host =
        authority.substr(authority.find('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    if (host.empty() || host[0] == ':') return fail("the address has no host");
    return {};
}

std::string addressForLog(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

}  // namespace sk
