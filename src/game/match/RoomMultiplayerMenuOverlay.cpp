// The match manager's optional immediate-mode overlay: key hints, the clock and scores, the round-end
// box, the fade before a scene change, and the in-room window with team choice, resolution, quality,
// sensitivity, the player list and the controls.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {

// drawOverlay opens the window under this id and drawRoomWindow raises it by the same id, so both
// must keep using this constant.
constexpr int kRoomWindowId = 0;
const Color kBlack{0, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};
const Color kGreen{0, 1, 0, 1};
// This pair separates the entry in use from the rest in the resolution and quality lists. The
// channel values of 20 lie far outside the 0..1 range that the plain colours above keep to.
const Color kChosen{0, 20, 20, 0.6f};
const Color kOther{20, 20, 20, 0.6f};
// These limits decide whether stepSensitivity may take another step; they are not the range its
// result is clamped to.
constexpr float kMinSens = 0.1f, kMaxSens = 5.f;

// The count starts at 0 and the result of get is not checked, so a player who has no such property
// yet is listed with 0.
int intOf(const NetPlayer& p, const char* key) {
    int32_t v = 0;
    p.get(key, v);
    return v;
}

// Other players' names as the window shows them: one line, no control characters, literal.
GUIContent nameOf(const NetPlayer& p) {
    return GUIContent::Literal(displayText(p.nickName, 32));
}

}  // namespace

std::string RoomMultiplayerMenu::roomTitle(const std::string& roomName) {
    std::string name = roomName;
    for (int i = 1; i <= 10; ++i) {
        char tag[24];  // room for any int: the sanitizer build checks the worst case
        std::snprintf(tag, sizeof tag, "[WEP%02d]", i);
        // The search starts from the beginning after each erase, so repeated tags go too, as does
        // a tag formed when an erase joins the text around it. The 7 is the length of a tag such
        // as "[WEP01]"; the two-digit format keeps that length for all ten numbers.
        for (size_t at = name.find(tag); at != std::string::npos; at = name.find(tag))
            name.erase(at, 7);
    }
    // Room names end in a 16-character suffix that keeps them unique; a shorter name has none to cut.
    if (name.size() > 16) name.resize(name.size() - 16);
    return displayText(name, 64);
}

// Works on whole tenths, so 2.8 becomes 28 and gives 28 * 2 - 2 = 54. The scale climbs by two per
// tenth except around 1.3, where 1.2, 1.3 and 1.4 give 24, 25 and 26; that is why later values
// subtract 2. 5.0 gives 98 and 5.1 gives 100. Small values are padded, so 0.1 reads "02".
std::string RoomMultiplayerMenu::sensitivityPercent(float sensitivity) {
    const int tenths = static_cast<int>(std::lround(sensitivity * 10));
    char text[8];
    if (tenths >= 1 && tenths <= 12)
        std::snprintf(text, sizeof text, "%02d", tenths * 2);
    else if (tenths == 13)
        return "25";
    else if (tenths >= 14 && tenths <= 50)
        std::snprintf(text, sizeof text, "%02d", tenths * 2 - 2);
    else if (tenths == 51)
        return "100";
    else
        return {};
    return text;
}

float RoomMultiplayerMenu::stepSensitivity(float sensitivity, int direction) {
    // Whole tenths, so repeated presses never drift past the ends of the scale.
    const int tenths = static_cast<int>(std::lround(sensitivity * 10));
    // The small margin stops float rounding from making a value already at the limit look
    // steppable. At 0.1 the "<" button gets its input back unchanged, which the caller uses to
    // detect that nothing happened. From 0.14 the tenths are 1, and the max keeps the result at
    // 0.1 instead of 0.
    if (direction < 0 && sensitivity > kMinSens + 1e-4f)
        return static_cast<float>(std::max(tenths - 1, 1)) / 10;
    if (direction > 0 && sensitivity < kMaxSens - 1e-4f)
        return static_cast<float>(std::min(tenths + 1, 51)) / 10;
    return sensitivity;
}

// Counts from the network's current player list rather than the cached allPlayers. Spectators and
// players without a team match neither name and add to neither total. The totals are kept per
// world, and drawRoomWindow uses them for both the button labels and the balance check, so this
// has to run before the window is drawn.
void RoomMultiplayerMenu::countTeams() {
    int one = 0, two = 0;
    for (const NetPlayer& p : net().playerList()) {
        const std::string team = teamOf(p);
        if (team == team_1.teamName) ++one;
        if (team == team_2.teamName) ++two;
    }
    teamnumb1.in(world()) = one;
    teamnumb2.in(world()) = two;
}

// GUI::color and GUI::skin are shared drawing state: a value stays in force until the next
// assignment, so each part sets its colour before it draws. The fade comes last so that it covers
// everything drawn here before it.
void RoomMultiplayerMenu::drawOverlay() {
    const Display& display = world().system<Display>();
    const float w = static_cast<float>(display.width());
    const float h = static_cast<float>(display.height());
    // The halving is done in whole pixels before the conversion, so a width of 1365 gives 682 and
    // the boxes placed around the centre start on whole pixels.
    const float cx = static_cast<float>(display.width() / 2);
    const float cy = static_cast<float>(display.height() / 2);

    GUI::skin = guiSkin;
    GUI::color = kBlack;
    GUI::Label(Rect(w - 160, h - 80, 190, 20), " [Tab - MENU]");
    GUI::Label(Rect(w - 160, h - 100, 190, 20), " [P -FullScreen on/off]");
    GUI::color = Color{1, 1, 1, 0.7f};
    if (isPaused) {
        // The team sizes on the buttons stay current whichever tab is open.
        countTeams();
        GUI::Window(
            kRoomWindowId, Rect(cx - 370, cy - 237, 750, 470), [this](int) { drawRoomWindow(); },
            "Room: " + servnamefix);
    }
    GUI::Box(Rect(cx - 50, 45, 100, 30), teamClockText);
    if (gameMode == GameModes::TDM) {
        GUILayout::BeginArea(Rect(15, 40, 200, 30));
        GUILayout::BeginHorizontal("box", {GUILayout::Width(200), GUILayout::Height(30)});
        GUI::color = team_1_Color;
        GUILayout::Label(team_1.teamName + ": ");
        GUILayout::Space(5);
        GUI::color = kWhite;
        GUILayout::Label(str(team1Score));
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
        GUILayout::BeginArea(Rect(15, 80, 200, 30));
        GUILayout::BeginHorizontal("box", {GUILayout::Width(0), GUILayout::Height(0)});
        GUI::color = team_2_Color;
        GUILayout::Label(team_2.teamName + ":");
        GUILayout::Space(5);
        GUI::color = kWhite;
        GUILayout::Label(str(team2Score));
        GUILayout::EndHorizontal();
        GUILayout::EndArea();
    }
    GUI::color = kWhite;
    if (roundEnded) GUI::Box(Rect(cx - 200, cy - 100, 400, 30), finalText);
    if (fadeDir == 1) {
        // Each pass adds 15 times the frame time. At 60 frames a second that is 0.25, so the
        // screen is covered after four passes, and the clamp then holds the alpha at 1.
        fadeValue = std::clamp(fadeValue + 15 * time().deltaTime, 0.f, 1.f);
        GUI::color = Color{1, 1, 1, fadeValue};
        GUI::DrawTexture(Rect(0, 0, w, h), "blackScreen");
        // Back to full opacity, so the text is readable from the first pass and does not fade in
        // with the texture.
        GUI::color = kWhite;
        GUI::Label(Rect(cx - 75, cy - 15, 150, 30), "Loading...");
    }
}

// Lays the window out from top to bottom: a row of three columns (resolution, quality, team
// choice), the sensitivity row, the tab buttons and the open tab. Every Begin call needs its
// matching End on all paths, so an early return between them would break the layout.
void RoomMultiplayerMenu::drawRoomWindow() {
    Display& display = world().system<Display>();
    GUI::BringWindowToFront(kRoomWindowId);
    GUILayout::Space(10);
    GUILayout::BeginHorizontal();

    GUILayout::BeginVertical();
    GUILayout::Label("Resolution");
    scroll = GUILayout::BeginScrollView(scroll, {GUILayout::Width(240), GUILayout::Height(170)});
    for (size_t i = 0; i < resolutions.size(); ++i) {
        const Resolution& r = resolutions[i];
        // The highlight follows the display's real size, not resolutionIndex, so in windowed mode
        // the entry just chosen may stay unlit.
        const bool current = r.width == display.width() && r.height == display.height();
        GUI::color = current ? kChosen : kOther;
        if (GUILayout::Button(str(r.width, " x ", r.height))) {
            // The choice is remembered in either mode but applied at once only in full screen; a
            // windowed display keeps its size.
            resolutionIndex = static_cast<int>(i);
            if (display.fullScreen()) display.setResolution(r.width, r.height, true);
        }
    }
    GUILayout::EndScrollView();
    GUILayout::EndVertical();

    GUI::color = kWhite;
    GUILayout::BeginVertical();
    GUILayout::Label("Quality");
    scroll2 = GUILayout::BeginScrollView(scroll2, {GUILayout::Width(240), GUILayout::Height(170)});
    for (size_t i = 0; i < QualityNames.size(); ++i) {
        // The position in QualityNames is itself the quality level, so the names must stay in the
        // order of the display's levels.
        GUI::color = static_cast<int>(i) == display.qualityLevel() ? kChosen : kOther;
        if (GUILayout::Button(QualityNames[i])) display.setQualityLevel(static_cast<int>(i), true);
    }
    GUILayout::EndScrollView();
    GUILayout::EndVertical();

    GUI::color = kWhite;
    GUILayout::Space(15);
    GUILayout::BeginVertical();
    const std::string myTeam = net().inRoom() ? teamOf(net().localPlayer()) : std::string();
    const bool hasCharacter = static_cast<bool>(Player);
    const bool spectator = myTeam.empty() || myTeam == TeamNames::Spectators;
    // A living character has to be removed before it can change sides, which SwapTeams does;
    // without one the player is spawned directly. Either way the menu closes and the choice is
    // announced. The announced text is separate because the "Join" button puts the player in team
    // 1 but announces "battle".
    auto join = [this, hasCharacter](const std::string& team, const std::string& announced) {
        if (hasCharacter)
            SwapTeams(team);
        else
            SpawnPlayer(team);
        isPaused = false;
        gameObject()->SendMessage("PlayerJoinedTeam", announced, SendMessageOptions::DontRequireReceiver);
    };
    if (gameMode == GameModes::TDM) {
        const int one = teamnumb1.in(world()), two = teamnumb2.in(world());
        const bool waiting = !hasCharacter && !spectator;  // dead, waiting for the respawn
        // A team is closed to its own members and while it is the larger one: at 3 against 2 only
        // the second team can be joined, while equal teams are both open. The second button
        // mirrors this test.
        GUI::enabled = !(myTeam == team_1.teamName || one > two || waiting || roundEnded);
        if (GUILayout::Button(str(team_1.teamName, " ", one))) join(team_1.teamName, team_1.teamName);
        GUI::enabled = !(myTeam == team_2.teamName || two > one || waiting || roundEnded);
        if (GUILayout::Button(str(team_2.teamName, " ", two))) join(team_2.teamName, team_2.teamName);
    } else {
        // A dead player still has a team and so is no spectator, which keeps this button disabled
        // until the respawn.
        GUI::enabled = !hasCharacter && spectator;
        if (GUILayout::Button("Join")) join(team_1.teamName, "battle");
    }
    // The enabled flag also persists, so without this reset the buttons below would inherit the
    // state of the last team button.
    GUI::enabled = true;
    if (hasCharacter && GUILayout::Button("Resume")) isPaused = false;
    if (GUILayout::Button("Leave Room")) LeaveRoom();
    GUILayout::EndVertical();
    GUILayout::EndHorizontal();

    GUILayout::Space(3);
    GUILayout::BeginHorizontal();
    float& s = sens.in(world());
    // For a value off the scale the text is empty, and the label keeps the last percentage it had.
    // Since s is a reference, the assignment in the loop below changes the world's sensitivity
    // directly.
    if (const std::string p = sensitivityPercent(s); !p.empty()) sensfix = p;
    GUILayout::Label(str("Mouse Sensitivity:", sensfix, "%"));
    for (int direction : {-1, 1}) {
        if (!GUILayout::Button(direction < 0 ? "<" : ">", {GUILayout::Width(40), GUILayout::Height(40)}))
            continue;
        const float next = stepSensitivity(s, direction);
        // At the end of the scale nothing changed, so the stored preference is not rewritten.
        if (next == s) continue;
        s = next;
        world().system<PlayerPrefs>().setFloat("sens", s);
        sensfix = sensitivityPercent(s);
    }
    GUILayout::EndHorizontal();

    GUILayout::Space(3);
    GUILayout::Space(10);
    GUILayout::BeginHorizontal();
    GUI::color = playerList ? Color{0, 20, 0, 0.6f} : kWhite;
    if (GUILayout::Button("Player List", {GUILayout::Width(150), GUILayout::Height(25)})) playerList = true;
    GUI::color = playerList ? kWhite : Color{0, 20, 0, 0.6f};
    if (GUILayout::Button("Controls", {GUILayout::Width(150), GUILayout::Height(25)})) playerList = false;
    GUILayout::EndHorizontal();

    GUILayout::Space(5);
    GUI::color = kWhite;
    // Both tabs share this scroll position, so it carries over when the player switches between
    // them.
    scroll3 = GUILayout::BeginScrollView(scroll3, {GUILayout::Width(680), GUILayout::Height(300)});
    if (playerList) {
        drawPlayerRows();
    } else {
        GUI::color = Color{20, 20, 0, 0.6f};
        for (const char* line :
             {"Tab - Pause Menu", "P - Fullscreen", "T - Chat / Enter - send", "C - crouch",
              "Left Ctrl - prone", "LMB - fire", "RMB - aim", "R - reload", "Left Shift - run",
              "Space - jump", "Buttons 1,2,3,4,5,6,7,8 - weapon change"})
            GUILayout::Label(line);
    }
    GUILayout::EndScrollView();
}

void RoomMultiplayerMenu::drawPlayerRows() {
    GUI::color = Color{1, 1, 1, 0.8f};
    // Outside a room 0 stands for nobody, so no row is marked as the local player's.
    const int me = net().inRoom() ? net().localActor() : 0;
    // Draws one player. Spectators are listed with full set to false, which leaves out kills and
    // deaths; the ping appears only for a player who has published one.
    auto row = [&](const NetPlayer& p, bool full) {
        GUI::color = p.actorNumber == me ? kGreen : Color{1, 1, 1, 0.8f};
        GUILayout::BeginHorizontal("box");
        GUILayout::Label(nameOf(p), {GUILayout::Width(150)});
        if (full) {
            GUILayout::Label(str("Kills: ", intOf(p, MatchKeys::Kills)), {GUILayout::Width(80)});
            GUILayout::Label(str("Deaths: ", intOf(p, MatchKeys::Deaths)), {GUILayout::Width(80)});
        }
        GUILayout::FlexibleSpace();
        int32_t ping = 0;
        if (p.get(MatchKeys::Ping, ping)) GUILayout::Label(str("Ping: ", ping));
        GUILayout::EndHorizontal();
    };
    auto heading = [](const std::string& text, const Color& c) {
        GUI::color = c;
        GUILayout::BeginHorizontal();
        GUILayout::FlexibleSpace();
        GUILayout::Label(text);
        GUILayout::FlexibleSpace();
        GUILayout::EndHorizontal();
    };
    // Rows follow the order of allPlayers, which refreshLeader sorts by kills, so the best player
    // of each group comes first. In team mode the list is walked once per team; in other modes the
    // team name only separates players from spectators.
    if (gameMode == GameModes::TDM) {
        for (const auto* team : {&team_1, &team_2}) {
            heading(team->teamName, team == &team_1 ? team_1_Color : team_2_Color);
            for (const NetPlayer& p : allPlayers)
                if (teamOf(p) == team->teamName) row(p, true);
        }
    } else {
        heading("All Players", kGreen);
        for (const NetPlayer& p : allPlayers) {
            const std::string t = teamOf(p);
            if (!t.empty() && t != TeamNames::Spectators) row(p, true);
        }
    }
    heading("- Spectators -", kGreen);
    for (const NetPlayer& p : allPlayers) {
        const std::string t = teamOf(p);
        // A player who has not chosen a team yet is listed as a spectator, the same rule
        // drawRoomWindow uses for its buttons.
        if (t.empty() || t == TeamNames::Spectators) row(p, false);
    }
}

}  // namespace sk
