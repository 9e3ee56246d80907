// IngameInterface: the match screen of a map scene, panels of the widget tree shown and hidden together
// as numbered screens: -1 the play view with its clock and scores header, 0 the menu, 1 the scoreboard
// with the team choice, 2 the settings, 3 nothing, 4 the round result. Its SetScreen is the match's one
// screen switch: the match manager's SetScreen, the controls of the scene and the Tab key all land
// here. It also fills the scoreboards with one row per player in a team.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/net/INetworkCallbacks.h"

namespace sk {

class InGameWinScreen;
class ScoreBoard;
class ScoreboardDM;

class IngameInterface : public Component, public INetworkCallbacks {
public:
    SK_COMPONENT(IngameInterface)

    static inline WorldStatic<Ref<IngameInterface>> instance;

    // Screen numbers.
    static constexpr int kPlay = -1, kMenu = 0, kScoreboard = 1, kSettings = 2, kBlank = 3, kResult = 4;

    // Template data: the panels, the two boards, the texts the manager writes and the settings widgets
    // (paths from the match screen's root).
    Ref<GameObject> Menu;
    Ref<GameObject> Scores;
    Ref<GameObject> ScoresDM;
    Ref<GameObject> Settings;
    Ref<GameObject> TimeAndScoresTDM;
    Ref<GameObject> TimeAndScoresDM;
    Ref<GameObject> WinScreen;
    Ref<::sk::ScoreBoard> ScoreBoard;
    Ref<::sk::ScoreboardDM> DMBoard;
    Ref<Text> Time;
    Ref<Text> TeamAScore;
    Ref<Text> TeamBScore;
    Ref<Text> TimeDM;
    Ref<Text> BestPlayerScore;
    // The settings screen's widgets; without them in the data, those of the shared settings panel
    // (SettingsPanel) inside `Settings`.
    Ref<Text> QualityLevel;
    Ref<Slider> Sensitivity;
    Ref<Text> WinText;
    // The result panel's team block (totals and the player's counts); none: the line alone.
    Ref<InGameWinScreen> TeamResult;
    // Round result sounds; the round end plays the manager's win and lose sounds.
    AudioClip WinSound, LoseSound, DrawSound;

    int curScreen = -1;
    // Times the boards were refilled.
    int feedCount = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Switches screens (also the message "SetScreen"). Besides the panels, the play view clears the
    // manager's isPaused and locks the cursor, the menu sets isPaused and frees the cursor, the
    // scoreboard frees it, and the result screen shows the manager's result line.
    void SetScreen(int screen);
    // The switch for a world: its match screen's, or without one the manager's pause and cursor alone.
    static void SwitchScreen(World& world, int screen);
    // Rebuilds the rows of both boards and the team headers (also the message "FeedScoreboard").
    void FeedScoreboard();
    // The result line (and, in team mode, the team block) as the round end judged it.
    void ShowResult(const std::string& winText);

    // What the screen's menu buttons come to (also messages of the same names on the match screen's
    // root): IngameResume, JoinTeam, IngameChangeTeam and IngameDisconnect.
    void Resume();                  // back to the play view
    void JoinTeam(int teamNumber);  // the team choice: 0 team 1, else team 2; in a death match the open one
    void SwapTeam();                // the other team, without a balance check
    void LeaveMatch();              // the leave sequence; the manager then loads the lobby

    // Refills while the scoreboard is shown: a player changed team or left.
    void OnPlayerPropertiesChanged(const NetPlayer& player, const PropertyTable& changed) override;
    void OnPlayerLeftRoom(const NetPlayer& player) override;

private:
    std::string gameMode() const;
    void showResultBlock();
};

}  // namespace sk
