// ConnectMenu: the client's connection manager. One exists per client: made in the login scene, it
// survives every later load. It connects to a region and loads the lobby, creates and joins rooms,
// loads the room's map, prepares the lobby or the match after each load, keeps the weapon loadout the
// player carries into a match and a copy of the lobby's room list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/lobby/AllMaps.h"
#include "game/weapons/Weapon.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RoomOptions.h"

namespace sk {

class NetworkClient;

class ConnectMenu : public Component, public INetworkCallbacks {
public:
    SK_COMPONENT(ConnectMenu)

    static inline WorldStatic<Ref<ConnectMenu>> instance;
    // 1 once a map scene has started (the match manager sets it): the games-played count is current.
    static inline WorldStatic<int> playerdgameonce{0};

    // Popup texts and their seconds.
    static constexpr const char* kConnecting = "Connecting to region";
    static constexpr float kConnectingSeconds = 1000;
    static constexpr const char* kLoading = "LOADING";
    static constexpr float kLoadingSeconds = 10;
    static constexpr const char* kEmptyLoadoutCreate =
        "Select at least one weapon on your loadout before creating a match!";
    static constexpr const char* kEmptyLoadoutJoin =
        "Select at least one weapon on your loadout before entering a match!";
    // Messages held while a map loads, past which the client gives up the room rather than grow.
    static constexpr size_t kMaxQueuedWhileLoading = 50'000;
    size_t maxQueuedWhileLoading = kMaxQueuedWhileLoading;

    // ---- what the player carries into a match ----
    std::vector<Weapon> Loadout;
    std::string Clan;
    int Kills = 0;
    int Deaths = 0;
    int GamePlays = 0;

    // ---- the creation screen's choices ----
    std::vector<int> maxPlayersOptions;
    std::vector<int> timeOptions;
    int maxPlayers = 0;     // index into maxPlayersOptions
    int roundDuration = 0;  // index into timeOptions
    int selectedMap = 0;    // index into allMaps
    std::string gameMode = "TDM";
    // Scene data: the playable maps; only these are ever loaded as a match.
    std::vector<AllMaps> allMaps;
    // The creation screen's fields: match name (pre-filled with the last one) and password.
    std::string matchNameField;
    std::string passwordField;

    // ---- connection ----
    std::string regionConnected;
    std::vector<RoomInfo> allRooms;
    std::string newRoomName;
    std::string playerName;
    // Version string of the region connections made here (scene data).
    std::string GameVersion = "1.0";
    // Configuration: the developer's nickname, which may carry three trailing spaces (key "1" held).
    std::string developerNickname = "Quibrenoxa";
    // True while a map scene is the active scene.
    bool inGame = false;

    // ---- what the lobby screens and the account client plug in ----
    // Rebuilds the lobby's match list (a second after the lobby loaded).
    std::function<void(ConnectMenu&)> onFeedMatchList;
    // Runs each time the lobby or the login scene has loaded (player panel, screens, progress push).
    std::function<void(ConnectMenu&)> onLobbyLoaded;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnLevelWasLoaded(const std::string& scene) override;

    // Region buttons: "us", "eu", "asia" and the other regions of the relay; shown as USA, Europe, Asia.
    void JoinRegion(const std::string& region);
    void JoinRegionUS() { JoinRegion("us"); }
    void JoinRegionEU() { JoinRegion("eu"); }
    void JoinRegionAS() { JoinRegion("asia"); }
    // Connects with a given version string (the region dialog's); the popup stays up until a load.
    void ConnectToRegion(const std::string& region, const std::string& version);

    // Creates a room from the current choices; false (with a popup or a log line) when none was asked for.
    bool CreateRoom();
    // Joins a listed room by its relay name; a room made by a newer content version (VersionChecker) is
    // refused here with the version popup, and nothing is sent.
    bool JoinListedRoom(const std::string& roomName, const std::string& password = {});
    void CheckPlayerNameAndRoom();
    // Pauses delivery, waits a second and loads the map scene (only a map of `allMaps`).
    Sequence LoadMap(std::string sceneName);
    Sequence FeedMatchListAfterLoad();

    // Replaces the loadout, stores it under the "loadoutslot_" keys and makes it what new characters carry.
    void SetLoadout(std::vector<Weapon> weapons);
    // The options the current choices give (the relay name is `roomServiceName`).
    RoomOptions roomOptions() const;
    // newRoomName + ": " + mode, the name cut so that the whole fits what the relay accepts.
    static std::string roomServiceName(const std::string& matchName, const std::string& mode);
    bool isListedMap(const std::string& sceneName) const;
    // The reason of the last failed connection, room creation or join ("" when none).
    const std::string& lastFailure() const { return lastFailure_; }

    // ---- network events ----
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnRoomListUpdate() override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnCreateRoomFailed(NetError code, const std::string& message) override;
    void OnJoinRoomFailed(NetError code, const std::string& message) override;
    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void OnDisconnected(const std::string& reason) override;

private:
    NetworkClient& net() const;
    void restoreLoadout();
    void publishLoadout();
    void fail(const std::string& message, float seconds);
    std::vector<Weapon> catalogue() const;

    bool duplicate_ = false;
    bool connectingPopup_ = false;
    bool loadingMap_ = false;
    std::string lastFailure_;
    std::string noticeAfterLoad_;
};

}  // namespace sk
