// The room and player property keys every client of a match agrees on. Their characters, value types
// and meanings are part of the protocol between game clients: never rename one.
#pragma once

namespace sk::MatchKeys {

// Room properties given at creation, also shown in the lobby's room list (in this order).
inline constexpr const char* MapName = "MapName";              // string: the map scene to load
inline constexpr const char* RoundDuration = "RoundDuration";  // int32: round length in minutes
inline constexpr const char* GameMode = "GameMode";            // string: "TDM" or "DM"
inline constexpr const char* Password = "Password";            // string: "" for an open match
inline constexpr const char* Version = "Version";              // int32: content version of the creator
inline constexpr const char* LobbyKeys[] = {MapName, RoundDuration, GameMode, Password, Version};

// Room properties of the running round, written by the master client (scores also by killers).
inline constexpr const char* RefTime = "RefTime";        // float32: server seconds when the round started
inline constexpr const char* Team1Score = "Team1Score";  // int32
inline constexpr const char* Team2Score = "Team2Score";  // int32
// The verdict of a round that ended, written once by the master client in one write, so that every
// client shows and sounds the same result: the "RefTime" of the round it judges, the two team scores
// and the leader (actor number, 0 for nobody, and nickname) at the master's round end.
inline constexpr const char* ResultRefTime = "ResultRefTime";        // float32
inline constexpr const char* ResultTeam1Score = "ResultTeam1Score";  // int32
inline constexpr const char* ResultTeam2Score = "ResultTeam2Score";  // int32
inline constexpr const char* ResultLeader = "ResultLeader";          // int32: actor number
inline constexpr const char* ResultLeaderName = "ResultLeaderName";  // string
// int32: actor number of the master who placed the map's pick-ups (absent until someone did, once).
inline constexpr const char* PickUpsPlacedBy = "PickUps";

// Player properties; each client writes only its own.
inline constexpr const char* TeamName = "TeamName";  // string: a team's name or "Spectators"
inline constexpr const char* Kills = "Kills";        // int32
inline constexpr const char* Deaths = "Deaths";      // int32
inline constexpr const char* Ping = "Ping";          // int32: round-trip time in ms
inline constexpr const char* Level = "level";        // int32: account level 1..50
inline constexpr const char* Vote = "Vote";          // string: the map this player voted for

}  // namespace sk::MatchKeys
