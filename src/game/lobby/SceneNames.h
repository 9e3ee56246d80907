// The scenes the game loads by name besides the maps (each map scene is named by the room's "MapName").
#pragma once

namespace sk::SceneNames {

inline constexpr const char* Splash = "Splash";    // the first scene: the splash wipe
inline constexpr const char* Privacy = "Privacy";  // the privacy notice, until the player has agreed
inline constexpr const char* Login = "Login";      // sign-in, guest account and region choice
inline constexpr const char* Main = "Main";        // the lobby: room list, match creation

}  // namespace sk::SceneNames
