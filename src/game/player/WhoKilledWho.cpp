// The kill feed: the lines every client announces, the check that each fits its sender, their ageing
// and their drawing.
#include "game/player/WhoKilledWho.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "game/accounts/StoredKeys.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/ShownName.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {
// Carries a feed line from an event to the screen. Messages and room events end in send, whose
// remote call reaches networkAddMessage on the clients in the room, the sender included. There the
// texts are cleaned, misfit compares them with the sender, and addLine stores what passes with its
// colours and expiry. Update drops expired lines and OnGUI draws the rest. Departures need one
// more step: each client notes who left in departed_, and the master's announcement must match
// such a note.
const Color kWhite{1, 1, 1, 1};
const Color kFaded{1, 1, 1, 0.65f};

// These words are drawn, but they also tell misfit which kind of line arrived, so all clients must
// agree on them. The blank after "joined" is part of the prefix: with an empty team name it is
// trimmed away on arrival and the line is refused.
constexpr const char* kConnected = "connected";
constexpr const char* kLeft = "left";
constexpr const char* kJoined = "joined ";
constexpr const char* kFellDown = "fell down";
constexpr const char* kKilled = "killed";
}  // namespace

void WhoKilledWho::Deserialize(Fields& f) {
    readSkin(f, "guiSkin", guiSkin);
}

NetworkClient& WhoKilledWho::net() const {
    return world().system<NetworkClient>();
}

void WhoKilledWho::Awake() {
    rpc("networkAddMessage", &WhoKilledWho::networkAddMessage);
    onMessage("PlayerLeftRoom", &WhoKilledWho::PlayerLeftRoom);
    onMessage("PlayerJoinedTeam", &WhoKilledWho::PlayerJoinedTeam);
    onMessage("PlayerFellDown", &WhoKilledWho::PlayerFellDown);
    onMessage("AddKillNotification", &WhoKilledWho::AddKillNotification);
    if (!GetComponent<NetworkView>())
        log().error("WhoKilledWho: the object has no NetworkView, so no line can be sent or received");
}

void WhoKilledWho::Start() {
    rmm = GetComponent<RoomMultiplayerMenu>();
    // running_ is true until this point, so a feed that starts outside a room is switched off here
    // until a room event turns it on.
    running_ = net().inRoom();
    if (running_) PlayerJoinedRoom();
}

// ---- sending ----

void WhoKilledWho::send(const std::string& killer, const std::string& killed, const std::string& middleText,
                        const std::string& teamName) {
    NetworkView* view = GetComponent<NetworkView>();
    if (!view || !net().inRoom()) return;
    view->RPC("networkAddMessage", RpcTarget::All, killer, killed, middleText, teamName);
}

void WhoKilledWho::PlayerJoinedRoom() {
    send(net().localPlayer().nickName, "", kConnected, "");
}

void WhoKilledWho::PlayerLeftRoom(std::string playerName) {
    send(playerName, "", kLeft, "");
}

// The team travels inside the verb text. The team argument stays empty because misfit refuses a
// join line that fills it.
void WhoKilledWho::PlayerJoinedTeam(std::string teamName) {
    send(net().localPlayer().nickName, "", kJoined + teamName, "");
}

// The name has to be the local player's own, or the receivers refuse the line.
void WhoKilledWho::PlayerFellDown(std::string playerName) {
    send(playerName, "", kFellDown, "");
}

// The sender's team goes along for the receivers' check and for the colours. The stored total
// rises even when send drops the line outside a room.
void WhoKilledWho::AddKillNotification(std::string killed) {
    std::string team;
    if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, team);
    send(net().localPlayer().nickName, killed, kKilled, team);
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    killsSave.in(world()) = StoredKeys::readTotal(prefs, StoredKeys::Kills);
    const int32_t saved = killsSave.in(world());
    // At the largest int32_t the total stays put instead of overflowing. Otherwise a stored 41
    // leaves killsSave at 41 and stores 42.
    if (saved < std::numeric_limits<int32_t>::max()) prefs.setInt(StoredKeys::Kills, saved + 1);
}

// ---- departures ----

void WhoKilledWho::OnPlayerLeftRoom(const NetPlayer& player) {
    const std::string name = shownName(player.nickName);
    // The note must exist before the announcement goes out, since the master checks its own line
    // against it too. The name is kept in its shown form because misfit compares cleaned names.
    departed_.push_back({player.actorNumber, name});
    if (departed_.size() > kMaxPendingDepartures) departed_.erase(departed_.begin());
    if (net().isMasterClient()) {
        gameObject()->SendMessage("PlayerLeftRoom", player.nickName, SendMessageOptions::DontRequireReceiver);
    } else if (player.isMasterClient) {
        // The relay names the new master only after this; the successor announces the old one.
        masterDeparture_ = player.nickName;
    }
}

void WhoKilledWho::OnMasterClientSwitched(const NetPlayer& newMaster) {
    // The name is taken and cleared on every client, successor or not, so a later change of master
    // cannot announce it again.
    const std::string departed = std::exchange(masterDeparture_, std::string());
    if (!departed.empty() && newMaster.actorNumber == net().localActor())
        gameObject()->SendMessage("PlayerLeftRoom", departed, SendMessageOptions::DontRequireReceiver);
}

// ---- receiving ----

std::string WhoKilledWho::misfit(const std::string& killer, const std::string& killed,
                                 const std::string& middleText, const std::string& teamName,
                                 const MessageInfo& info) {
    if (killer.empty()) return "no name";
    // Departures are handled first because their name is not the sender's, so the check for a line
    // about another player would refuse them.
    if (middleText == kLeft) {
        const NetPlayer* master = net().masterClient();
        if (!master || master->actorNumber != info.sender.actorNumber)
            return "a departure not from the master";
        if (!killed.empty() || !teamName.empty()) return "a departure with a victim or a team";
        auto it = std::find_if(departed_.begin(), departed_.end(),
                               [&](const Departure& d) { return d.name == killer; });
        if (it == departed_.end()) return "a departure of a player who did not leave";
        // One note admits one line. It is used up only after the other checks pass, so a refused
        // line does not spend it; two leavers with the same name need two notes.
        departed_.erase(it);
        return {};
    }
    if (killer != shownName(info.sender.nickName)) return "a line about another player";
    if (middleText == kKilled) {
        std::string senderTeam;
        info.sender.get(MatchKeys::TeamName, senderTeam);
        if (killed.empty()) return "a kill without a victim";
        // teamName arrives here already cleaned, so the sender's team must be cleaned the same way
        // before the two can match.
        if (teamName != shownName(senderTeam)) return "a kill for a team the sender is not in";
        return {};
    }
    if (middleText != kConnected && middleText != kFellDown && !startsWith(middleText, kJoined))
        return "an unknown kind of line";
    if (!killed.empty() || !teamName.empty()) return "a line with a victim or a team";
    return {};
}

void WhoKilledWho::networkAddMessage(std::string killer, std::string killed, std::string middleText,
                                     std::string teamName, const MessageInfo& info) {
    // Cleaning comes before the check, so the text that is compared is exactly the text that is
    // drawn.
    const std::string who = shownName(killer);
    const std::string whom = shownName(killed);
    const std::string verb = trim(displayText(middleText, kMaxMiddleChars));
    const std::string team = shownName(teamName);
    const std::string why = misfit(who, whom, verb, team, info);
    if (!why.empty()) {
        ++refusedLines;
        log().warning(
            str("WhoKilledWho: refused a line from ", displayText(info.sender.ToString(), 40), ": ", why));
        return;
    }
    addLine(who, whom, verb, team);
}

void WhoKilledWho::addLine(const std::string& killer, const std::string& killed,
                           const std::string& middleText, const std::string& teamName) {
    // The match manager is looked up again if Start found none; without one, the line keeps its
    // default white.
    if (!rmm) rmm = GetComponent<RoomMultiplayerMenu>();
    WhoKillWho line;
    line.killer = killer;
    line.killed = killed;
    line.middleText = middleText;
    if (const RoomMultiplayerMenu* m = rmm.get()) {
        // In TDM the victim gets the colour of the side opposite the killer's, as the line carries
        // only the killer's team. Lines without a team, such as joins and falls, are white. In
        // other modes both names take team_1_Color.
        if (m->gameMode == GameModes::TDM) {
            if (teamName.empty()) {
                line.killerColor = line.killedColor = kWhite;
            } else if (teamName == m->team_1.teamName) {
                line.killerColor = m->team_1_Color;
                line.killedColor = m->team_2_Color;
            } else {
                line.killerColor = m->team_2_Color;
                line.killedColor = m->team_1_Color;
            }
        } else {
            line.killerColor = line.killedColor = m->team_1_Color;
        }
    }
    line.timer = kLineSeconds;
    // A line added at 12.0 on the world's clock goes at 15.0. expiresAt decides this; timer only
    // mirrors the time left.
    line.expiresAt = time().time + kLineSeconds;
    whoKillWho.push_back(std::move(line));
    if (whoKillWho.size() > kMaxLines) whoKillWho.erase(whoKillWho.begin());
}

// ---- room events ----

void WhoKilledWho::OnJoinedRoom() {
    running_ = true;
}

void WhoKilledWho::OnCreatedRoom() {
    running_ = true;
}

// Old notes must not survive into the next room, where they could match a player of the same name.
void WhoKilledWho::OnLeftRoom() {
    whoKillWho.clear();
    departed_.clear();
    masterDeparture_.clear();
    running_ = false;
}

// ---- every frame ----

void WhoKilledWho::Update() {
    if (!running_) return;
    // Lines expire on the world's clock, so they last three seconds whatever the frame rate.
    const double now = time().time;
    // Expired lines go first, so the timers set below stay above zero.
    std::erase_if(whoKillWho, [now](const WhoKillWho& l) { return l.expiresAt <= now; });
    for (WhoKillWho& l : whoKillWho)
        l.timer = static_cast<float>(l.expiresAt - now);
}

void WhoKilledWho::OnGUI() {
    if (!running_ || whoKillWho.empty()) return;
    GUI::skin = guiSkin;
    const float w = static_cast<float>(world().system<Display>().width());
    // On a screen 1400 wide, the area is 400 wide and starts at 1000, flush with the right edge.
    GUILayout::BeginArea(Rect(w - w / 3.5f, 85, w / 3.5f, 400));
    for (const WhoKillWho& l : whoKillWho) {
        // The colour is set again for each box, because the previous line leaves its victim's
        // colour behind.
        GUI::color = kFaded;
        GUILayout::BeginHorizontal("box");
        GUILayout::FlexibleSpace();
        GUI::color = l.killerColor;
        GUILayout::Label(GUIContent::Literal(l.killer));
        GUILayout::Space(5);
        GUI::color = kFaded;
        GUILayout::Label(GUIContent::Literal(l.middleText));
        GUILayout::Space(5);
        GUI::color = l.killedColor;
        GUILayout::Label(GUIContent::Literal(l.killed));
        GUILayout::Space(10);
        GUILayout::EndHorizontal();
    }
    GUILayout::EndArea();
}

}  // namespace sk
