// The names of the menu buttons' actions.
#include "game/ui/ButtonAction.h"

#include <array>

namespace sk {

namespace {
// Translates between actions, their numbers and their names. The position in this table is the
// action's number, so the order must match the enum: entry 10 is "ShowFind", as ShowFind = 10. Too
// many names do not compile, but too few would leave null entries at the end.
constexpr std::array<const char*, kButtonActionCount> kNames = {
    "GoLoginMain",    "ShowRegister",     "PlayAsGuest",      "Login",        "Register",
    "JoinRegionUS",   "JoinRegionEU",     "JoinRegionAS",     "ShowLoadout",  "ShowCreate",
    "ShowFind",       "ShowPlayers",      "GetTop",           "GetWorst",     "CreateRoom",
    "JoinRoom",       "OpenMenuSettings", "OpenChangeRegion", "IngameResume", "IngameChangeTeam",
    "IngameSettings", "IngameDisconnect", "JoinTeam",         "None",         "HowToPlay",
    "Credits",        "RefreshServerList"};
}  // namespace

const char* buttonActionName(ButtonAction action) {
    const auto i = static_cast<int64_t>(action);
    return i >= 0 && i < kButtonActionCount ? kNames[static_cast<size_t>(i)] : "?";
}

std::optional<ButtonAction> buttonActionFromNumber(int64_t number) {
    // Checked while still 64 bits wide: 4294967296 is refused here instead of being narrowed to 0,
    // which is GoLoginMain.
    if (number < 0 || number >= kButtonActionCount) return std::nullopt;
    return static_cast<ButtonAction>(number);
}

// The match is exact, including case; the "?" of buttonActionName leads back to no action.
std::optional<ButtonAction> buttonActionFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<ButtonAction>(i);
    return std::nullopt;
}

}  // namespace sk
