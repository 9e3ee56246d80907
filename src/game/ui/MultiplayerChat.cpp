// The match chat: typing, sending, the shown lines and their expiry.
#include "game/ui/MultiplayerChat.h"

#include <algorithm>

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/Event.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

namespace {
// Carries a typed line from the keyboard to every client in the room and draws what arrives. OnGUI
// opens the input on T and hands the line to SendChat on Enter; that cleans it and sends it as a
// remote call. On each receiver SendChatMessage cleans it again, looks up the sender's team and
// passes it to AddMessage, which stamps an expiry time. Update removes lines whose time is over,
// and OnGUI draws the rest. Leaving the room empties and disables the chat, and joining or
// creating one enables it again.
const Color kRed{1, 0, 0, 1};
const Color kWhite{1, 1, 1, 1};
}  // namespace

void MultiplayerChat::Deserialize(Fields& f) {
    f.get("chatHeight", chatHeight);
    readStyle(f, "chatStyle", chatStyle);
    if (chatHeight < 0) f.error("chatHeight", "must be 0 pixels or more");
}

void MultiplayerChat::Awake() {
    SP.in(world()) = Ref<MultiplayerChat>(this);
    // May be null; AddMessage then colours the names white.
    rmm = GetComponent<RoomMultiplayerMenu>();
    // The name must stay equal to the one SendChat passes to RPC, or sent lines find no receiver.
    rpc("SendChatMessage", &MultiplayerChat::SendChatMessage);
    if (!GetComponent<NetworkView>())
        log().error("MultiplayerChat: the object has no NetworkView, so no line can be sent or received");
}

void MultiplayerChat::OnDestroy() {
    Ref<MultiplayerChat>& sp = SP.in(world());
    // Cleared only while it still points here, so a chat that has since taken over stays
    // registered.
    if (sp.get() == this) sp = nullptr;
}

std::string MultiplayerChat::localTeam() const {
    std::string team;
    NetworkClient& net = world().system<NetworkClient>();
    if (net.inRoom()) net.localPlayer().get(MatchKeys::TeamName, team);
    return team;
}

void MultiplayerChat::SendChat(RpcTarget target) {
    // What is sent is what every client will show: one line, no control characters, capped.
    const std::string line = trim(displayText(chatInput, kMaxTextChars));
    // Emptied before the checks, so a blank line or a missing view still leaves a clean input for
    // the next time.
    chatInput.clear();
    if (line.empty()) return;
    NetworkView* view = GetComponent<NetworkView>();
    if (!view) return;
    // With the blank in front the text can reach 121 characters, so the receiver's limit is one
    // higher than the sender's.
    view->RPC("SendChatMessage", target, " " + line, localTeam());
}

void MultiplayerChat::SendChatMessage(std::string text, std::string /*teamName*/, const MessageInfo& info) {
    const std::string cleaned = displayText(text, kMaxTextChars + 1);  // the sender's leading blank
    // Checked again on receipt, because the text comes from another client and may be blank
    // whatever was checked there.
    if (trim(cleaned).empty()) return;
    std::string team;
    info.sender.get(MatchKeys::TeamName, team);
    AddMessage("  " + displayText(info.sender.ToString(), kMaxNameChars) + ": ", cleaned, team);
}

void MultiplayerChat::AddMessage(const std::string& name, const std::string& text,
                                 const std::string& teamName) {
    ChatData line;
    line.name = name;
    line.text = text;
    const RoomMultiplayerMenu* m = rmm.get();
    const bool team1 = m && teamName == m->team_1.teamName;
    // A sender without a published team is coloured as team 2 as long as a match manager exists.
    line.color = m ? (team1 ? m->team_1_Color : m->team_2_Color) : kWhite;
    line.timer = kLineSeconds;
    // The fixed end time decides when the line goes; `timer` is only the remaining time, worked
    // out anew in Update.
    line.expiresAt = time().time + kLineSeconds;
    messages.push_back(std::move(line));
    // Lines are added one at a time and in order of arrival, so dropping the first one keeps the
    // newest eight.
    if (messages.size() > kMaxLines) messages.erase(messages.begin());
}

Sequence MultiplayerChat::ClearChat() {
    // The key that opened the input also types its letter into the field. The short wait lets that
    // letter arrive before the text is emptied.
    co_await seconds(0.01f);
    chatInput.clear();
}

void MultiplayerChat::Update() {
    // Lines expire on the world's clock, so they last 30 seconds whatever the frame rate.
    const double now = time().time;
    // Expired lines go first, so the remaining times set below are not negative.
    std::erase_if(messages, [now](const ChatData& l) { return l.expiresAt <= now; });
    for (ChatData& l : messages)
        l.timer = static_cast<float>(l.expiresAt - now);
}

void MultiplayerChat::OnJoinedRoom() {
    setEnabled(true);
}

void MultiplayerChat::OnCreatedRoom() {
    setEnabled(true);
}

void MultiplayerChat::OnLeftRoom() {
    messages.clear();
    chatInput.clear();
    isChatting = false;
    setEnabled(false);
}

void MultiplayerChat::OnGUI() {
    const Display& display = world().system<Display>();
    const float w = static_cast<float>(display.width());
    const float h = static_cast<float>(display.height());

    GUILayout::BeginArea(Rect(5, h - 35, w, 30));
    if (isChatting) {
        // Asked for on every pass while the input is open, so typing keeps going to the field.
        GUI::FocusControl("ChatField");
        GUILayout::BeginHorizontal({GUILayout::Width(400)});
        GUI::color = kRed;
        GUILayout::Label("Say: ", chatStyle);
        GUILayout::Space(5);
        GUI::color = kWhite;
        // Names the control drawn next, so it must stay directly before the text field for
        // FocusControl to find it.
        GUI::SetNextControlName("ChatField");
        chatInput = GUILayout::TextField(chatInput, chatStyle, {GUILayout::Width(400)});
        GUILayout::EndHorizontal();
    } else {
        GUI::FocusControl("");
    }
    GUILayout::EndArea();

    // The first test lets a "t" be typed into an open line; without it the letter would start
    // ClearChat and wipe the text.
    if (!isChatting && input().key("t")) {
        isChatting = true;
        startSequence(ClearChat(), "ClearChat");
    }
    // Only Enter sends: every letter, "b" included, can be typed into a line.
    Event e = Event::current();
    if (isChatting && e.type == EventType::KeyDown && e.character == "\n") {
        isChatting = false;
        SendChat(RpcTarget::All);
        // Marks the key press as used, so that controls handled later do not react to the same
        // Enter.
        e.Use();
    }

    // Ends 5 pixels above the input line: with a screen height of 720 and chatHeight 300 it spans
    // 370 to 680, and the input starts at 685.
    GUILayout::BeginArea(
        Rect(5, h - static_cast<float>(chatHeight) - 50, w, static_cast<float>(chatHeight) + 10));
    scrollPos = GUILayout::BeginScrollView(scrollPos);
    // Takes up the free height above the lines, so a few lines sit at the bottom, next to the
    // input.
    GUILayout::FlexibleSpace();
    for (const ChatData& l : messages) {
        GUILayout::BeginHorizontal({GUILayout::Width(10)});
        GUI::color = l.color;
        GUILayout::Label(GUIContent::Literal(l.name), chatStyle);
        GUILayout::Space(5);
        GUI::color = kWhite;
        GUILayout::Label(GUIContent::Literal(l.text), chatStyle);
        GUILayout::EndHorizontal();
    }
    GUILayout::EndScrollView();
    GUILayout::EndArea();
}

}  // namespace sk
