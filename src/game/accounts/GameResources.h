// GameResources: the game-wide resource holder: the experience constants, the rank icons, the cursor
// lock, the list of every character's replication component, and the experience and kill-streak logic
// that runs on every kill of this client's player. One per client; it survives scene loads.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Content;
class PlayerNetworkController;

// A picture by name; empty when there is none.
struct Sprite {
    std::string name;
    bool exists() const { return !name.empty(); }
};

struct GameRank {
    int32_t level = 1;
    Sprite rankIco;
};

class GameResources : public Component {
public:
    SK_COMPONENT(GameResources)

    static inline WorldStatic<Ref<GameResources>> instance;

    // Content table of the rank icons: {"icons": ["icons/1", ...]}, the icon of level i at index i - 1;
    // an icon missing from the table (or "") has no picture.
    static constexpr const char* kRankIconsTable = "accounts/rankIcons";
    static constexpr int kStreakAnnouncements = 8;
    // The streak texts, entry m for the (m + 2)-th kill of a streak; the last stays for longer streaks.
    static constexpr std::array<const char*, kStreakAnnouncements> kStreakTexts = {
        "Double Kill!", "Triple Kill!",    "Multi Kill!", "Killing Spree!",
        "Holy Shit!",   "Ludicrous Kill!", "Ultra Kill!", "Whicked Sick!"};
    // Seconds within which the next kill continues a streak.
    static constexpr float kStreakSeconds = 20;

    // Template data: "ExpForKill", "baseExp", "levelUpClip", "KillSpreeClips" (up to 8 clips; a missing
    // or null one plays nothing).
    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    float ExpForKill = 1;
    float baseExp = 1.5f;
    std::vector<GameRank> Ranks;
    bool CursorLocked = false;
    // Seconds since this player's last kill; no kill yet counts as long ago.
    float KillingSpreeTimer = std::numeric_limits<float>::infinity();
    int32_t killingSpreeMultiplier = 0;
    AudioClip levelUpClip;
    std::vector<AudioClip> KillSpreeClips;
    // Every player character's replication component, in the order they started.
    std::vector<Ref<PlayerNetworkController>> PlayerActors;
    // Experience this client's player gained from kills since the resources were created.
    float expGained = 0;
    int killsGranted = 0;

    // Called once for every kill the local player scores, with the experience it is worth.
    void GetExp(float exp);
    // The rank icon of a level; the level 1 icon for a level without one; empty without any ranks.
    Sprite GetRankSpriteByLevel(int32_t level) const;
    // The 50 ranks with the icons the content has.
    static std::vector<GameRank> ranksFrom(const Content& content);

    void addActor(PlayerNetworkController* actor);
    void removeActor(PlayerNetworkController* actor);

private:
    void announce(const std::string& text, const AudioClip& clip);
    bool cursorApplied_ = false;
    bool duplicate_ = false;
};

// LevelRequirement: the account level needed to use the object it is on (vehicles ask for it).
class LevelRequirement : public Component {
public:
    SK_COMPONENT(LevelRequirement)
    void Deserialize(Fields& f) override;
    int32_t Level = 1;
};

}  // namespace sk
