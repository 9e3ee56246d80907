// Small string helpers: concatenation of mixed values, and number formatting the way the game shows them.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace sk {

template <class... Args>
std::string str(const Args&... args) {
    std::ostringstream out;
    (out << ... << args);
    return out.str();
}

std::vector<std::string> split(std::string_view text, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
std::string trim(std::string_view text);
// Text from another player or from outside made safe to show on one line: invalid UTF-8 and control
// characters (C0, DEL, C1, the bidirectional overrides) removed, line breaks and tabs turned into
// blanks, and at most `maxChars` characters kept. Markup is left as text: draw it literally.
std::string displayText(std::string_view text, size_t maxChars);
// Fixed number of decimals ("F1" style): fixed(3.14159, 2) == "3.14".
std::string fixed(double value, int decimals);

}  // namespace sk
