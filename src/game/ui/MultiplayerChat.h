// MultiplayerChat: the match's text chat, on the match manager's object. T opens the input line, Enter
// sends it to every client of the room; the last eight lines show over the lower left of the screen,
// each for 30 seconds, the sender in the colour of the team he has published.
#pragma once

#include <string>
#include <vector>

#include "game/ui/ChatData.h"
#include "platform/core/Component.h"
#include "platform/core/Sequence.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/GUIStyle.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/Messages.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class RoomMultiplayerMenu;

class MultiplayerChat : public Component, public RpcReceiver, public INetworkCallbacks {
    SK_COMPONENT(MultiplayerChat)

public:
    // The chat of the current scene.
    static inline WorldStatic<Ref<MultiplayerChat>> SP;

    static constexpr size_t kMaxLines = 8;
    static constexpr float kLineSeconds = 30;
    // Longest message and sender name shown, in characters; longer ones are cut on send and on receipt.
    static constexpr size_t kMaxTextChars = 120;
    static constexpr size_t kMaxNameChars = 40;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void OnGUI() override;
    void OnJoinedRoom() override;
    void OnCreatedRoom() override;
    void OnLeftRoom() override;

    // Sends the typed line to the group (the game always sends to all) and empties it.
    void SendChat(RpcTarget target);
    // Appends a line; the colour is team 1's for team 1's name and team 2's for anything else.
    void AddMessage(const std::string& name, const std::string& text, const std::string& teamName);
    // Empties the input line a moment after it opened, taking back the "t" that opened it.
    Sequence ClearChat();

    // The remote call every client receives. The team colour comes from the sender's published team;
    // the team name in the call is what older clients send and is not trusted.
    void SendChatMessage(std::string text, std::string teamName, const MessageInfo& info);

    std::vector<ChatData> messages;
    int chatHeight = 300;
    Vector2 scrollPos;
    std::string chatInput;
    bool isChatting = false;
    GUIStyle chatStyle;
    Ref<RoomMultiplayerMenu> rmm;

private:
    std::string localTeam() const;
};

}  // namespace sk
