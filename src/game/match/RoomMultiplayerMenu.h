// RoomMultiplayerMenu: the match manager of a map scene, on the object tagged "Network". It sets up the
// local player's match state, runs the round clock from the room's "RefTime" and the relay's clock,
// keeps the team scores and the leader current, spawns the local character into a team, handles team
// choice and swaps, notices the end of a round and goes back to the lobby when the room is left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/match/AllTeams.h"
#include "game/match/TeamScoreCounter.h"
#include "game/match/VehicleKind.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUIStyle.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/NetPlayer.h"

namespace sk {

class NetworkClient;
struct NetRoom;

class RoomMultiplayerMenu : public Component, public INetworkCallbacks {
public:
    SK_COMPONENT(RoomMultiplayerMenu)

    // The manager of the current map scene.
    static inline WorldStatic<Ref<RoomMultiplayerMenu>> instance;
    // Mouse-look sensitivity, replaced by the stored "sens" at start.
    static inline WorldStatic<float> sens{2.8f};

    // Scene data. The templates are used by name only: that name is what networked creation sends.
    std::string playerPrefab = "playerPrefab";
    std::string playerPrefabTwo = "playerPrefabTwo";
    Ref<GameObject> roomCamera;
    Ref<GameObject> enableHelper;
    Ref<GameObject> Player;
    std::vector<VehicleKind> ActiveVehicles;
    AllTeams team_1;
    AllTeams team_2;
    Color team_1_Color = TeamColors::Team1;
    Color team_2_Color = TeamColors::Team2;
    bool isPaused = false;
    std::vector<NetPlayer> allPlayers;
    std::vector<Ref<Transform>> allSpawnPoints;
    int roundDuration = 0;
    float referenceTime = 0;
    float currentRoundTime = 0;
    std::string gameMode;
    bool roundEnded = false;
    int team1Score = 0;
    int team2Score = 0;
    std::string leadingPlayer;
    std::string finalText = "......";
    bool delayAction = true;
    bool AllowVehicleStealing = true;
    float updateRate = 5;
    float nextUpdateTime = 0;
    bool guiEnabled = false;
    // The entry of the screen's resolution list that full-screen mode uses (chosen in the room window).
    int resolutionIndex = 0;

    // ---- what the match screen shows (written into its texts on every GUI pass) ----
    // The screen the match screen shows; kept by its one switch (IngameInterface::SetScreen).
    int curScreen = -1;
    std::string teamClockText = "00:00";
    std::string dmClockText = "00:00";
    std::string team1ScoreText;
    std::string team2ScoreText;
    std::string leaderText;

    // ---- the optional immediate-mode overlay and in-room window (drawn only with guiEnabled) ----
    GUISkin guiSkin;
    std::vector<Resolution> resolutions;
    std::vector<std::string> QualityNames;
    Vector2 scroll, scroll2, scroll3;
    bool playerList = true;  // the window's open tab: the player list, or the controls
    std::string servnamefix;
    std::string sensfix;
    static inline WorldStatic<int> teamnumb1{0};
    static inline WorldStatic<int> teamnumb2{0};
    int fadeDir = 0;  // 1 once a scene load has started
    float fadeValue = 0;
    // The window's title for a room name: the weapon tags removed and the last 16 characters cut
    // off; a name with nothing left after the cut is shown whole.
    static std::string roomTitle(const std::string& roomName);
    // The sensitivity shown as a percentage ("54" for 2.8); empty for a value off the scale.
    static std::string sensitivityPercent(float sensitivity);
    // One step of the window's "<" and ">" buttons, landing on exact tenths within 0.1..5.1.
    static float stepSensitivity(float sensitivity, int direction);

    // ---- round end and restart (RoundEnd.cpp) ----
    // The result panel's line: "Your Team Won!", "Your Team Lost", "Draw!" or "<leader> won!".
    std::string winText;
    // Round result sounds (scene data "WinSound", "LoseSound").
    AudioClip WinSound;
    AudioClip LoseSound;
    // Actor number of the leader `leadingPlayer` names (0: nobody; spectators never lead).
    int leadingActor = 0;
    // Seconds from the round end to the restart.
    static constexpr double kRestartDelay = 10;
    // How long a client waits for the master's verdict before it judges the round from its own copies.
    static constexpr double kVerdictWait = 3;
    // Times the restart put this client into a new round.
    int restartCount = 0;
    // The round's result as the whole room shows it (the master's copies at its round end).
    struct RoundVerdict {
        int team1Score = 0;
        int team2Score = 0;
        int leaderActor = 0;
        std::string leaderName;
        bool fromRoom = false;  // false: no verdict came; judged from this client's own copies
    };
    const RoundVerdict& verdict() const { return verdict_; }

    // ---- what later parts of the match plug in ----
    // Runs once per round when the clock reaches 0, after the result screen is shown.
    std::function<void(RoomMultiplayerMenu&)> onRoundEnd;
    int roundEndCount = 0;
    // The account progress push, once per round per client (counted whether or not one is plugged in).
    std::function<void(RoomMultiplayerMenu&)> pushProgress;
    int progressPushCount = 0;
    // True while the local player sits in a vehicle (team choice is refused then).
    std::function<bool()> isInVehicle;
    // The account's level written as "level" at each spawn; without one the stored "Level" (1 when none).
    std::function<int()> accountLevel;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnGUI() override;
    void OnDestroy() override;

    // Spawns (or respawns) the local character in the team; also the message "SpawnPlayer".
    void SpawnPlayer(const std::string& teamName);
    // SpawnPlayer with the roles of the teams exchanged; writes only "TeamName" and leaves the screens.
    void SpawnPlayerTwo(const std::string& teamName);
    // Moves the local player to another team: the character removes itself and respawns there.
    void SwapTeams(const std::string& teamName);
    // True when joining that team would make the teams more uneven.
    bool IsDisbalanced(const std::string& teamName) const;
    // The team buttons: 0 for team 1, anything else for team 2; refused while the teams are uneven.
    void JoinTeam(int teamNumber);
    // The scoreboard's swap button: the other team, without a balance check.
    void SwapToOtherTeam();
    // Ordering for the leader: most kills first; a player without "Kills" counts 0.
    static int SortPlayers(const NetPlayer& a, const NetPlayer& b);
    void RemoveActiveVehicle(const std::string& kindName);
    void LeaveRoom();
    // Pauses network delivery, fades, waits a second and loads the scene.
    Sequence LoadMap(std::string sceneName);
    // One more point for a team ("Soldier" or "Zombie"), raised safely on the room.
    void RaiseTeamScore(const std::string& teamName);
    // Switches the match screen (IngameInterface::SetScreen): -1 play view, 0 menu, 1 scoreboard and
    // team choice, 2 settings, 4 round result.
    void SetScreen(int screen);

    // The round clock's remaining seconds as the screens show them ("01:02" for 61.2 s).
    static std::string clockText(float remainingSeconds);
    // "RoundDuration" is read clamped to this range (minutes).
    static constexpr int32_t kMinRoundMinutes = 1;
    static constexpr int32_t kMaxRoundMinutes = 30;
    // True once "RefTime" has been read (or written) for this round.
    bool hasReferenceTime() const { return haveReferenceTime_; }
    const TeamScoreCounter& scoreCounter() const { return scores_; }

    // ---- network events ----
    void OnLeftRoom() override;
    void OnDisconnected(const std::string& reason) override;
    void OnOperationRefused(NetOperation op, NetError code, const std::string& message) override;

private:
    void drawOverlay();
    void drawRoomWindow();
    void drawPlayerRows();
    void countTeams();
    Sequence SettleWait();
    NetworkClient& net() const;
    void spawnAt(const std::vector<Ref<Transform>>& points, const std::string& templateName);
    int readRoundDuration(const NetRoom& room);
    // Follows the room's "RefTime" (a restart may change it); a master that finds none starts the clock.
    void followReferenceTime();
    void startRoundClock();
    void roundEnd();
    // The timed sequence after a round end: the room's verdict, the result, then the restart.
    Sequence Restart();
    void refreshLeader();
    bool readVerdict();
    void writeVerdict();
    void showResult();
    void resetRound();
    void endPendingRespawn();
    void vehicleCleanUp();
    bool guarded(const char* step, const std::function<void()>& fn);
    void writePlayer(const char* key, NetValue value);

    std::vector<std::string> team1SpawnPaths_, team2SpawnPaths_;
    std::string roomCameraPath_;
    bool haveReferenceTime_ = false;
    bool roundClockAsked_ = false;
    bool badReferenceTimeLogged_ = false;
    bool loadingMap_ = false;
    bool resolutionIndexGiven_ = false;
    TeamScoreCounter scores_;
    // The room's "RefTime" of the round that ended, as the room holds it.
    NetValue endedRound_;
    RoundVerdict verdict_;
    bool verdictWritten_ = false;
    bool resetWritten_ = false;
};

}  // namespace sk
