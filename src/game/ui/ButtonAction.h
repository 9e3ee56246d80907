// ButtonAction: what a menu button does when it is clicked. The numbers are stored in scenes; content may
// name an action by its name instead ("action": "ShowFind").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sk {

enum class ButtonAction : int32_t {
    GoLoginMain = 0,
    ShowRegister = 1,
    PlayAsGuest = 2,
    Login = 3,
    Register = 4,
    JoinRegionUS = 5,
    JoinRegionEU = 6,
    JoinRegionAS = 7,
    ShowLoadout = 8,
    ShowCreate = 9,
    ShowFind = 10,
    ShowPlayers = 11,
    GetTop = 12,
    GetWorst = 13,
    CreateRoom = 14,
    JoinRoom = 15,
    OpenMenuSettings = 16,
    OpenChangeRegion = 17,
    IngameResume = 18,
    IngameChangeTeam = 19,
    IngameSettings = 20,
    IngameDisconnect = 21,
    JoinTeam = 22,
    None = 23,
    HowToPlay = 24,
    Credits = 25,
    RefreshServerList = 26,
};

inline constexpr int kButtonActionCount = 27;

// The action's name as content spells it ("?" for a number outside the list).
const char* buttonActionName(ButtonAction action);
// The action of a name or of a number 0..26; none for anything else.
std::optional<ButtonAction> buttonActionFromName(std::string_view name);
std::optional<ButtonAction> buttonActionFromNumber(int64_t number);

}  // namespace sk
