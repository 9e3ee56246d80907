// Key name table: accepts the engine's spaced names, enum-style names and a few common aliases.
#include "platform/input/KeyNames.h"

#include <cctype>
#include <map>

namespace sk {

namespace {

// Turns a key name in any accepted spelling into one canonical name by looking it up in a map that
// is built once, on the first call. The map's keys are compact, lower case without spaces, and its
// values are canonical names, which may contain spaces. canonicalKeyName compacts its argument the
// same way before the lookup, so an alias added here with a capital, a space or an underscore
// would never match.
const std::map<std::string, std::string>& table() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        auto add = [&m](const std::string& canonical, std::initializer_list<const char*> aliases) {
            std::string compact;
            for (char c : canonical)
                if (c != ' ') compact += c;
            m[compact] = canonical;
            // Aliases are stored exactly as written, so they must already be compact: add("left
            // ctrl", {"leftcontrol"}) yields the keys "leftctrl" and "leftcontrol".
            for (const char* a : aliases)
                m[a] = canonical;
        };
        for (char c = 'a'; c <= 'z'; ++c)
            add(std::string(1, c), {});
        // Built by appending: GCC 12 at -O3 misreads "x" + string as an overlapping copy.
        auto cat = [](const char* a, const std::string& b, const char* c = "") {
            std::string out(a);
            out.append(b);
            out.append(c);
            return out;
        };
        for (char c = '0'; c <= '9'; ++c) {
            const std::string d(1, c);
            // Number row and keypad stay separate keys: "3" and "alpha3" give "3", while "[3]" and
            // "keypad3" give "[3]".
            const std::string pad = cat("[", d, "]");
            m[d] = d;
            m[cat("alpha", d)] = d;
            m[pad] = pad;
            m[cat("keypad", d)] = pad;
        }
        for (int i = 1; i <= 12; ++i)
            add(cat("f", std::to_string(i)), {});
        add("space", {});
        add("return", {"enter", "keypadenter", "[enter]"});
        add("escape", {"esc"});
        add("tab", {});
        add("backspace", {});
        add("delete", {"del"});
        add("insert", {});
        add("home", {});
        add("end", {});
        add("page up", {"pgup"});
        add("page down", {"pgdown"});
        add("up", {"uparrow"});
        add("down", {"downarrow"});
        add("left", {"leftarrow"});
        add("right", {"rightarrow"});
        add("left shift", {});
        add("right shift", {});
        add("left ctrl", {"leftcontrol"});
        add("right ctrl", {"rightcontrol"});
        add("left alt", {});
        add("right alt", {});
        add("left cmd", {"leftcommand", "leftapple"});
        add("right cmd", {"rightcommand", "rightapple"});
        add("caps lock", {"capslock"});
        add("mouse 0", {"mouse0"});
        add("mouse 1", {"mouse1"});
        add("mouse 2", {"mouse2"});
        for (const char* p : {"-", "=", "[", "]", ";", "'", ",", ".", "/", "\\", "`"})
            m[p] = p;
        return m;
    }();
    return names;
}

}  // namespace

std::string canonicalKeyName(std::string_view name) {
    std::string compact;
    for (char c : name)
        if (c != ' ' && c != '_') compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Nothing is left of a name made only of spaces and underscores. Exactly one space means the
    // space bar; "" and "__" name no key.
    if (compact.empty()) return name == " " ? "space" : "";
    auto it = table().find(compact);
    return it == table().end() ? std::string() : it->second;
}

}  // namespace sk
