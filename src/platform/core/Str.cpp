// String helpers shared by the engine and the game.
#include "platform/core/Str.h"

#include <algorithm>
#include <cstdio>

namespace sk {

// Cuts, joins, tests and formats strings, and cleans text before it is shown on one line.
// Splitting keeps empty pieces, so "a,,b" gives "a", "" and "b", and empty input gives one empty
// string. The cleaning in displayText reads UTF-8 through nextCodePoint, which moves a shared
// index forward, and isHiddenControl then decides what is dropped. No state is kept between calls.
std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The size test comes first because text.size() - suffix.size() is unsigned and would wrap for a
// longer suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r'))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

namespace {

// The next code point of `text` at `i`, or -1 for a byte that does not start a well-formed sequence
// (overlong forms, surrogates and values past U+10FFFF included); `i` moves past what was read.
long nextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t len = 0;
    long cp = 0, min = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    // Failures step over one byte, not len, so a good character after a broken lead byte is still
    // read: E2 41 loses E2 and keeps "A".
    if (i + len > text.size()) {
        ++i;
        return -1;
    }
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += len;
    return cp;
}

bool isHiddenControl(long cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string displayText(std::string_view text, size_t maxChars) {
    std::string out;
    out.reserve(std::min(text.size(), maxChars * 4));
    size_t kept = 0;
    for (size_t i = 0; i < text.size() && kept < maxChars;) {
        const size_t start = i;
        const long cp = nextCodePoint(text, i);
        if (cp < 0) continue;
        // Tested ahead of isHiddenControl, which would otherwise drop these three as being below
        // 0x20.
        if (cp == '\n' || cp == '\r' || cp == '\t') {
            out += ' ';
        } else if (isHiddenControl(cp)) {
            continue;
        } else {
            // Copies the original bytes, so nothing has to be encoded again. Dropped characters
            // skip the ++kept below and do not use up maxChars.
            out.append(text.substr(start, i - start));
        }
        ++kept;
    }
    return out;
}

}  // namespace sk
