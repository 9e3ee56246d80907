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
// Fixed number of decimals ("F1" style): fixed(3.14159, 2) == "3.14".
std::string fixed(double value, int decimals);

}  // namespace sk
