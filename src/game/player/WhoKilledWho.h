// WhoKilledWho: the kill feed at the top right of the screen, on the object tagged "Network" beside the
// match manager. Kills, deaths without a killer, joins, team changes and departures reach every client
// of the room through one remote call, "networkAddMessage"; a line lasts three seconds and at most five
// are shown. A line is shown only when it fits its sender: a player speaks only of himself (his own kill,
// fall, join or team), and only the master client announces a departure, of a player this client saw
// leave.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/GUIStyle.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class NetworkClient;
class RoomMultiplayerMenu;

class WhoKilledWho : public Component, public RpcReceiver, public INetworkCallbacks {
public:
    SK_COMPONENT(WhoKilledWho)

    // One line of the feed: "killer middleText killed".
    struct WhoKillWho {
        std::string killer;
        std::string killed;
        std::string middleText;
        Color killerColor{1, 1, 1, 1};
        Color killedColor{1, 1, 1, 1};
        float timer = 0;       // seconds left on screen
        double expiresAt = 0;  // on the world's clock
    };

    static constexpr size_t kMaxLines = 5;
    static constexpr float kLineSeconds = 3;
    // Longest verb text ("joined " and a team name) kept, in characters.
    static constexpr size_t kMaxMiddleChars = 40;
    // Departures remembered until the master's announcement arrives.
    static constexpr size_t kMaxPendingDepartures = 16;

    // The stored kill counter's last read value.
    static inline WorldStatic<int32_t> killsSave{0};

    // Template data: "guiSkin" (a skin table name or a skin).
    GUISkin guiSkin;
    std::vector<WhoKillWho> whoKillWho;  // oldest first
    Ref<RoomMultiplayerMenu> rmm;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnGUI() override;

    // Each sends one "networkAddMessage" to every client (this one included).
    void PlayerJoinedRoom();
    void PlayerLeftRoom(std::string playerName);
    void PlayerJoinedTeam(std::string teamName);
    void PlayerFellDown(std::string playerName);
    // Also counts the kill in the stored "Kills".
    void AddKillNotification(std::string killed);

    // The remote call: appends the line when it fits its sender.
    void networkAddMessage(std::string killer, std::string killed, std::string middleText,
                           std::string teamName, const MessageInfo& info);
    // Appends a line as received (colours from the match manager's mode and teams).
    void addLine(const std::string& killer, const std::string& killed, const std::string& middleText,
                 const std::string& teamName);

    // Lines refused because they did not fit their sender.
    int refusedLines = 0;
    // Whether this client shows and ages the feed (false outside a room).
    bool running() const { return running_; }

    void OnJoinedRoom() override;
    void OnCreatedRoom() override;
    void OnLeftRoom() override;
    void OnPlayerLeftRoom(const NetPlayer& player) override;
    void OnMasterClientSwitched(const NetPlayer& newMaster) override;

private:
    NetworkClient& net() const;
    void send(const std::string& killer, const std::string& killed, const std::string& middleText,
              const std::string& teamName);
    // Why a received line does not fit its sender; empty when it does.
    std::string misfit(const std::string& killer, const std::string& killed, const std::string& middleText,
                       const std::string& teamName, const MessageInfo& info);

    struct Departure {
        int actorNumber = 0;
        std::string name;  // as shown
    };
    // Players seen leaving whose departure has not been announced yet.
    std::vector<Departure> departed_;
    // The master left: his successor announces him once it knows it is the master.
    std::string masterDeparture_;
    bool running_ = true;
};

}  // namespace sk
