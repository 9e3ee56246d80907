// The keys of the persistent store, in one place. Their spelling is what every profile on disk holds:
// never rename one. Types and meanings are given beside each; a missing key reads 0, 0.0 or "".
#pragma once

#include <cstdint>
#include <string>

namespace sk {

class PlayerPrefs;

namespace StoredKeys {

// ---- account and progression ----
inline constexpr const char* GuestName = "GuestName";    // string: the guest's display name
inline constexpr const char* Level = "Level";            // int: 1..50
inline constexpr const char* Experience = "Experience";  // int: experience inside the level
// float: the same with its fraction; read only while its whole part agrees with "Experience".
inline constexpr const char* ExactExperience = "ExactExperience";
// Lifetime counters of this device; not the player properties of the same spelling.
inline constexpr const char* Kills = "Kills";    // int
inline constexpr const char* Deaths = "Deaths";  // int
// Totals last known on the account service; for a guest, the guest's own totals.
inline constexpr const char* OldKills = "OldKills";              // int
inline constexpr const char* OldDeaths = "OldDeaths";            // int
inline constexpr const char* OldGamesPlayed = "OldGamesPlayed";  // int
inline constexpr const char* OldGamesWon = "OldGamesWon";        // int
inline constexpr const char* OldExp = "OldExp";                  // int: experience at the last push
inline constexpr const char* KillZombie = "KillZombie";          // int: single-player zombie kills
inline constexpr const char* KillSoldier = "KillSoldier";        // int: single-player soldier kills
inline constexpr const char* CustomName = "CustomName";          // string: nickname typed in the lobby

// ---- login (the password itself lives in the protected credentials, see PlayerPrefs) ----
inline constexpr const char* Username = "username";                      // string
inline constexpr const char* Password = "password";                      // protected
inline constexpr const char* RememberedPassword = "RememberedPassword";  // protected (older installs)
inline constexpr const char* RememberedUsername = "RememberedUsername";  // string
inline constexpr const char* LastLoggedInName = "LastLoggedInName";      // string
inline constexpr const char* PromptLogin = "PromptLogin";                // int: 1 after a lobby login

// ---- lobby and match ----
inline constexpr const char* RoomName = "RoomName";               // string: the last match name typed
inline constexpr const char* GamePlays = "GamePlays";             // int: lobby starts
inline constexpr const char* PlayerName = "PlayerName";           // string: read, never written
inline constexpr const char* Clan = "Clan";                       // string: read, never written
inline constexpr const char* FirstTime = "first_time";            // int: 1 once the loadout keys exist
inline constexpr const char* LoadoutSlotPrefix = "loadoutslot_";  // int per slot: catalogue index, -1 empty
inline constexpr const char* Team1SelectedCharacter = "Team1_SelectedCharacter";  // string: template
inline constexpr const char* Team2SelectedCharacter = "Team2_SelectedCharacter";  // string: template
inline constexpr const char* Sens = "sens";  // float: mouse-look sensitivity of the match

// ---- settings and consent ----
inline constexpr const char* Sensitivity = "sensitivity";  // float: 0 reads 1.5, else 0.1..10
inline constexpr const char* Quality = "quality";          // int: graphics quality level
inline constexpr const char* Agree = "Agree";              // int: 1 once the privacy notice was accepted
inline constexpr const char* UserConsent = "UserConsent";  // int: 1 once the ad consent was answered

// "loadoutslot_" followed by the decimal slot index.
std::string LoadoutSlot(int index);

// ---- readers that apply each key's rule for absent and out-of-range values ----
inline constexpr int32_t kMinLevel = 1;
inline constexpr int32_t kMaxLevel = 50;
// "Level" clamped to 1..50 (absent: `absent`).
int32_t readLevel(const PlayerPrefs& prefs, int32_t absent = kMinLevel);
// The experience inside the level: "ExactExperience" when its whole part is the stored "Experience",
// else "Experience" (never below 0).
float readExperience(const PlayerPrefs& prefs);
// An int total that never reads below 0.
int32_t readTotal(const PlayerPrefs& prefs, const char* key);
// "sensitivity": 0 (or absent) reads 1.5; anything else is clamped to 0.1..10.
float readSensitivity(const PlayerPrefs& prefs);
// "quality": absent reads 3; a stored value (0 included) is kept.
int32_t readQuality(const PlayerPrefs& prefs);

}  // namespace StoredKeys
}  // namespace sk
