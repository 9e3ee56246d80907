// Game modes (the room's "GameMode") and the team names. A team is identified by its name, by value.
#pragma once

#include <string_view>

namespace sk::GameModes {

inline constexpr const char* TDM = "TDM";  // two teams; the higher team score wins
inline constexpr const char* DM = "DM";    // every one for himself; most kills wins
// Never created by the game; only the progress push looks for it.
inline constexpr const char* WaveZombies = "WaveZombies";

inline bool isTeamMode(std::string_view mode) {
    return mode == TDM;
}
inline bool isDeathMatch(std::string_view mode) {
    return mode == DM;
}

}  // namespace sk::GameModes

namespace sk::TeamNames {

inline constexpr const char* Team1 = "Soldier";
inline constexpr const char* Team2 = "Zombie";
// The name no team carries: a player in the room without a character in play.
inline constexpr const char* Spectators = "Spectators";

}  // namespace sk::TeamNames
