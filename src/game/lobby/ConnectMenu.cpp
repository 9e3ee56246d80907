// The connection manager: regions, rooms, map loads and the loadout carried into a match.
#include "game/lobby/ConnectMenu.h"

#include <algorithm>
#include <utility>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/SceneNames.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/startup/VersionChecker.h"
#include "game/ui/Feedback.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/Settings.h"
#include "game/weapons/WeaponCatalogue.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/net/NetLimits.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {
// How long a popup that says why something failed stays up.
constexpr float kFailureSeconds = 5;

std::string regionDisplayName(const std::string& region) {
    if (region == "us") return "USA";
    if (region == "eu") return "Europe";
    if (region == "asia") return "Asia";
    return region;
}

bool blank(const std::string& s) {
    // An empty string counts as blank too. The unsigned char keeps isspace() defined for bytes
    // above 127, as in UTF-8 names.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
}  // namespace

void ConnectMenu::Deserialize(Fields& f) {
    for (size_t i = 0; i < f.arraySize("allMaps"); ++i) {
        Fields m = f.element("allMaps", i);
        AllMaps entry;
        m.get("mapName", entry.mapName);
        m.get("mapPreview", entry.mapPreview);
        if (entry.mapName.empty()) m.error("mapName", "names no map scene");
        allMaps.push_back(std::move(entry));
    }
    f.get("GameVersion", GameVersion);
    f.get("developerNickname", developerNickname);
    if (GameVersion.empty() || GameVersion.size() > netlimits::kMaxVersionBytes)
        f.error("GameVersion", "must be 1 to 32 characters");
}

NetworkClient& ConnectMenu::net() const {
    return world().system<NetworkClient>();
}

void ConnectMenu::Awake() {
    // One menu per world: the first to wake keeps the place. A later one marks itself, so that
    // Start(), Update() and OnLevelWasLoaded() return at once should they still reach it.
    if (ConnectMenu* other = instance.in(world()).get(); other && other != this) {
        duplicate_ = true;
        setEnabled(false);
        world().destroy(gameObject());
        return;
    }
    instance.in(world()) = Ref<ConnectMenu>(this);
    // The flag goes on the topmost parent, because the menu may sit below other objects that a
    // scene change would take away with it.
    GameObject* root = gameObject();
    while (root->parentObject())
        root = root->parentObject();
    root->dontDestroyOnLoad = true;
    // Filtering here, before any selection is made, means that selectedMap and isListedMap() deal
    // only with maps that can be loaded.
    std::erase_if(allMaps, [this](const AllMaps& m) {
        if (world().content().hasScene(m.mapName)) return false;
        log().error(str("ConnectMenu: the map list names \"", m.mapName, "\", which is no scene; left out"));
        return true;
    });
    onMessage("JoinRegionUS", &ConnectMenu::JoinRegionUS);
    onMessage("JoinRegionEU", &ConnectMenu::JoinRegionEU);
    onMessage("JoinRegionAS", &ConnectMenu::JoinRegionAS);
    onMessage("CreateRoom", [this](const MessageArg&) { CreateRoom(); });
}

void ConnectMenu::OnDestroy() {
    // Only the registered menu clears the entry; a duplicate being destroyed must leave the first
    // one's registration alone.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<ConnectMenu>();
}

std::vector<Weapon> ConnectMenu::catalogue() const {
    auto weapons = WeaponCatalogue::load(world().content());
    if (!weapons.ok()) {
        log().error("ConnectMenu: the weapon catalogue could not be read: " + weapons.error());
        // An unreadable catalogue gives an empty list, so no stored slot is restored, since the
        // slots are positions in this list.
        return {};
    }
    return *weapons;
}

void ConnectMenu::restoreLoadout() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    const std::vector<Weapon> all = catalogue();
    // Each slot stores a position in the catalogue, or -1 for empty. On the first start every slot
    // is written as -1, which leads to the start weapons below.
    if (prefs.getInt(StoredKeys::FirstTime) == 0) {
        for (size_t i = 0; i < all.size(); ++i)
            prefs.setInt(StoredKeys::LoadoutSlot(static_cast<int>(i)), -1);
        prefs.setInt(StoredKeys::FirstTime, 1);
    }
    bool restored = false;
    for (size_t i = 0; i < all.size() && Loadout.size() < all.size(); ++i) {
        const std::string key = StoredKeys::LoadoutSlot(static_cast<int>(i));
        // A slot that was never written (a weapon added since the first start) is empty.
        if (!prefs.hasKey(key)) continue;
        const int32_t v = prefs.getInt(key);
        if (v == -1) continue;
        // The catalogue may have become shorter since the slot was saved: a stored 4 with three
        // weapons is skipped, and the other slots still count.
        if (v < 0 || static_cast<size_t>(v) >= all.size()) {
            log().warning(str("ConnectMenu: \"", key, "\" holds ", v,
                              ", which is no weapon of the catalogue; skipped"));
            continue;
        }
        Loadout.push_back(all[static_cast<size_t>(v)]);
        restored = true;
    }
    // Nothing stored: the start weapons this player's level allows, as many as a loadout holds.
    if (!restored) Loadout = WeaponCatalogue::startLoadout(all, Authentication::MyAccount.in(world()).level);
    publishLoadout();
}

void ConnectMenu::publishLoadout() {
    WeaponCatalogue::setLoadoutRecords(world(), Loadout);
}

void ConnectMenu::SetLoadout(std::vector<Weapon> weapons) {
    Loadout = std::move(weapons);
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    const std::vector<Weapon> all = catalogue();
    // Writes every possible slot, so weapons of a longer earlier loadout do not remain. With a
    // catalogue of five and a loadout of its weapons 3 and 0, the slots become 3, 0, -1, -1, -1. A
    // weapon whose name is not in the catalogue is stored as -1.
    for (size_t slot = 0; slot < all.size(); ++slot) {
        int32_t index = -1;
        if (slot < Loadout.size())
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i].Name == Loadout[slot].Name) index = static_cast<int32_t>(i);
        prefs.setInt(StoredKeys::LoadoutSlot(static_cast<int>(slot)), index);
    }
    // Without this mark the next restoreLoadout() would take it for a first start and overwrite
    // the slots just saved.
    prefs.setInt(StoredKeys::FirstTime, 1);
    publishLoadout();
}

void ConnectMenu::Start() {
    if (duplicate_) return;
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // Nobody has signed in or played as a guest yet (no welcome window in this scene): play as the guest,
    // so that the player never meets the lobby without a name.
    if (!Authentication::signedIn.in(world()) && Authentication::MyAccount.in(world()).username.empty())
        AccountUtility::GenerateGuest(world());
    restoreLoadout();

    if (playerdgameonce.in(world()) == 0) GamePlays = prefs.getInt(StoredKeys::GamePlays);
    // A negative count is treated as zero, so -3 is stored as 1. The field itself is read back
    // from the store further down.
    prefs.setInt(StoredKeys::GamePlays, std::max(0, GamePlays) + 1);

    net().isMessageQueueRunning = true;
    allRooms = net().GetRoomList();

    // A missing or blank stored name is replaced by a random one, which is saved at once so that
    // it stays the same on the next start.
    if (prefs.hasKey(StoredKeys::RoomName) && !blank(prefs.getString(StoredKeys::RoomName))) {
        newRoomName = prefs.getString(StoredKeys::RoomName);
    } else {
        newRoomName = str("Room ", random().Range(111, 9999));
        prefs.setString(StoredKeys::RoomName, newRoomName);
    }
    matchNameField = newRoomName;

    // maxPlayers and roundDuration are positions in these lists, not values: 3 selects 8 players
    // and 6 selects 30. Changing a list means checking its default position.
    maxPlayersOptions = {2, 4, 6, 8, 10, 12};
    maxPlayers = 3;
    selectedMap = 0;
    timeOptions = {1, 3, 5, 10, 15, 20, 30};
    roundDuration = 6;
    gameMode = GameModes::TDM;

    playerName = Authentication::MyAccount.in(world()).username;
    Kills = StoredKeys::readTotal(prefs, StoredKeys::Kills);
    Deaths = StoredKeys::readTotal(prefs, StoredKeys::Deaths);
    GamePlays = prefs.getInt(StoredKeys::GamePlays);
    if (prefs.hasKey(StoredKeys::Clan)) Clan = prefs.getString(StoredKeys::Clan);
}

void ConnectMenu::Update() {
    if (duplicate_) return;
    NetworkClient& n = net();
    // Compares only the lengths, so a change that keeps the number of rooms is not noticed here;
    // OnRoomListUpdate() takes that one over.
    if (n.connected() && allRooms.size() != n.GetRoomList().size()) allRooms = n.GetRoomList();
    // A map that never finishes loading must not let the room's traffic pile up without end.
    if (!n.isMessageQueueRunning && n.queuedMessages() > maxQueuedWhileLoading) {
        log().warning(
            str("ConnectMenu: ", n.queuedMessages(), " messages waited for the map to load; leaving"));
        // Delivery is turned on again and the load flag cleared before leaving; otherwise the
        // queue would stay paused and OnJoinedRoom() would refuse to start the next map load.
        n.isMessageQueueRunning = true;
        loadingMap_ = false;
        if (n.inRoom()) n.LeaveRoom();
        fail("The match sent more than this device could hold while the map loaded. You left the match.",
             kFailureSeconds);
    }
}

void ConnectMenu::fail(const std::string& message, float seconds) {
    lastFailure_ = message;
    // A load of the lobby may be on its way and would close the popup; it shows the message again.
    noticeAfterLoad_ = message;
    // The message now on screen is a failure, so a later disconnect must not be reported as a
    // failed connection attempt.
    connectingPopup_ = false;
    Feedback::ShowPopup(world(), message, seconds);
}

// ---- regions ----

void ConnectMenu::JoinRegion(const std::string& region) {
    ConnectToRegion(region, GameVersion);
}

void ConnectMenu::ConnectToRegion(const std::string& region, const std::string& version) {
    Feedback::ShowPopup(world(), kConnecting, kConnectingSeconds);
    // Set before connecting, so that OnDisconnected() can tell a failed attempt from the loss of a
    // working connection. The old notices are cleared as well, or the next lobby load would show a
    // failure that no longer matters.
    connectingPopup_ = true;
    noticeAfterLoad_.clear();
    lastFailure_.clear();
    if (net().state() != ClientState::Disconnected) net().Disconnect();
    regionConnected = regionDisplayName(region);
    if (!net().Connect(region, version))
        fail("Could not connect to region " + regionConnected, kFailureSeconds);
}

// ---- rooms ----

std::string ConnectMenu::roomServiceName(const std::string& matchName, const std::string& mode) {
    // The mode is always kept whole and the match name gives way: ": TDM" takes 5 bytes, leaving
    // the name the limit minus 5.
    const std::string suffix = ": " + mode;
    std::string name = matchName;
    const size_t room =
        netlimits::kMaxNameBytes > suffix.size() ? netlimits::kMaxNameBytes - suffix.size() : 0;
    if (name.size() > room) {
        size_t cut = room;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the
        // character's first byte. With room for 4 bytes, "abcé" (5 bytes) would be split inside
        // the é; the cut moves from 4 to 3 and leaves "abc".
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name + suffix;
}

bool ConnectMenu::isListedMap(const std::string& sceneName) const {
    return std::any_of(allMaps.begin(), allMaps.end(),
                       [&](const AllMaps& m) { return m.mapName == sceneName; });
}

void ConnectMenu::CheckPlayerNameAndRoom() {
    // The name comes from the account each time, so a random "Player" name lasts only until the
    // next call.
    playerName = Authentication::MyAccount.in(world()).username;
    if (blank(playerName)) playerName = str("Player", random().Range(111, 999));
    if (blank(Clan)) Clan = "";
    if (blank(newRoomName)) newRoomName = str("Room Name ", random().Range(111, 999));
}

RoomOptions ConnectMenu::roomOptions() const {
    RoomOptions o;
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one. A position outside the list gives the fallback.
    const auto at = [](const std::vector<int>& list, int i, int fallback) {
        return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : fallback;
    };
    o.maxPlayers = at(maxPlayersOptions, maxPlayers, 8);
    o.isOpen = true;
    o.isVisible = true;
    // A selection outside the list gives an empty map name, and OnJoinedRoom() leaves a room whose
    // map is not listed.
    const std::string map = selectedMap >= 0 && static_cast<size_t>(selectedMap) < allMaps.size()
                                ? allMaps[static_cast<size_t>(selectedMap)].mapName
                                : std::string();
    o.customRoomProperties[MatchKeys::MapName] = map;
    o.customRoomProperties[MatchKeys::RoundDuration] = int32_t(at(timeOptions, roundDuration, 30));
    o.customRoomProperties[MatchKeys::GameMode] = gameMode;
    // The password is the relay's join secret only; the lobby-visible key never carries it.
    o.customRoomProperties[MatchKeys::Password] = std::string();
    o.customRoomProperties[MatchKeys::Version] = int32_t(VersionChecker::current(world()));
    for (const char* k : MatchKeys::LobbyKeys)
        o.customRoomPropertiesForLobby.push_back(k);
    o.password = passwordField;
    return o;
}

// The local checks come first, so nothing is sent for a match that cannot be played. True means
// only that the request went out: the outcome arrives later in OnJoinedRoom() or
// OnCreateRoomFailed().
bool ConnectMenu::CreateRoom() {
    noticeAfterLoad_.clear();
    lastFailure_.clear();
    if (Loadout.empty()) {
        // Shown directly rather than through fail(), so this hint is neither kept as the last
        // failure nor repeated after the lobby loads.
        Feedback::ShowPopup(world(), kEmptyLoadoutCreate, 6);
        return false;
    }
    if (allMaps.empty()) {
        fail("There is no map to play.", kFailureSeconds);
        return false;
    }
    newRoomName = matchNameField;
    CheckPlayerNameAndRoom();
    const std::string accountName =
        AccountUtility::NetworkName(Authentication::MyAccount.in(world()).username);
    if (world().system<Input>().key("1") && playerName == developerNickname)
        net().setNickName(playerName + "   ");
    else
        net().setNickName(accountName);
    if (passwordField.size() > netlimits::kMaxPasswordBytes) {
        fail(str("The password can have at most ", netlimits::kMaxPasswordBytes, " characters."),
             kFailureSeconds);
        return false;
    }
    // Saved before the request, so the name is offered again on the next start even if creating
    // the match fails.
    world().system<PlayerPrefs>().setString(StoredKeys::RoomName, newRoomName);
    const std::string serviceName = roomServiceName(newRoomName, gameMode);
    if (!net().CreateRoom(serviceName, roomOptions())) {
        fail("Could not create the match: not connected to a region.", kFailureSeconds);
        return false;
    }
    Feedback::ShowPopup(world(), kLoading, kLoadingSeconds);
    return true;
}

bool ConnectMenu::JoinListedRoom(const std::string& roomName, const std::string& password) {
    noticeAfterLoad_.clear();
    lastFailure_.clear();
    if (Loadout.empty()) {
        Feedback::ShowPopup(world(), kEmptyLoadoutJoin, 2);
        return false;
    }
    // The list is used only to refuse rooms that need a newer game. A room missing from it is
    // still tried, and the service decides.
    for (const RoomInfo& room : net().GetRoomList()) {
        if (room.name != roomName || !VersionChecker::needsNewer(room, VersionChecker::current(world())))
            continue;
        // The version window takes the place of the usual popup, so the reason is recorded by hand
        // instead of through fail().
        lastFailure_ = "This match needs a newer version of the game.";
        if (VersionChecker* v = VersionChecker::instance.in(world()).get()) v->ShowPopup();
        log().info(str("lobby: not joining \"", roomName, "\": it needs a newer version of the game"));
        return false;
    }
    net().setNickName(AccountUtility::NetworkName(Authentication::MyAccount.in(world()).username));
    if (!net().JoinRoom(roomName, password)) {
        fail("Could not join the match: not connected to a region.", kFailureSeconds);
        return false;
    }
    Feedback::ShowPopup(world(), kLoading, kLoadingSeconds);
    return true;
}

// The scene name is taken by value because the sequence outlives the call that started it. Both
// early exits turn message delivery back on; after a successful load it is left paused here, and
// only the load flag is cleared.
Sequence ConnectMenu::LoadMap(std::string sceneName) {
    net().isMessageQueueRunning = false;
    co_await seconds(1);
    // Left the room (or lost it) during the wait: the lobby stays.
    if (!net().inRoom()) {
        loadingMap_ = false;
        net().isMessageQueueRunning = true;
        co_return;
    }
    std::shared_ptr<AsyncOperation> op =
        world().scenes().loadSceneAsync(sceneName, SceneManager::kHighLoadingPriority);
    // No operation means that the load did not start. Delivery must resume, or messages would pile
    // up for a map that never comes.
    if (!op) {
        loadingMap_ = false;
        net().isMessageQueueRunning = true;
        co_return;
    }
    // A plain pointer in the wait: see RoomMultiplayerMenu::LoadMap.
    const AsyncOperation* loading = op.get();
    co_await until([loading] { return loading->isDone; });
    loadingMap_ = false;
}

Sequence ConnectMenu::FeedMatchListAfterLoad() {
    co_await seconds(1);
    allRooms = net().GetRoomList();
    // The lobby is looked up after the wait, not before, since it may have gone or been replaced
    // in that second.
    if (LobbyInterface* lobby = LobbyInterface::instance.in(world()).get()) lobby->FeedMatchList();
    if (onFeedMatchList) onFeedMatchList(*this);
}

void ConnectMenu::OnLevelWasLoaded(const std::string& scene) {
    if (duplicate_) return;
    // Closes whatever popup the load was started under. A waiting failure notice therefore has to
    // be shown further down, after this call, or it would vanish at once.
    Feedback::ClosePopup(world());
    connectingPopup_ = false;
    if (scene == SceneNames::Login || scene == SceneNames::Main) {
        inGame = false;
        // A match paused delivery for its own load; the lobby must hear the relay again.
        net().isMessageQueueRunning = true;
        loadingMap_ = false;
        allRooms = net().GetRoomList();
        startSequence(FeedMatchListAfterLoad(), "ConnectMenu.feedMatchList");
        // The buttons of the scene before are gone; their selection goes with them.
        if (MenuButtonHandler* h = MenuButtonHandler::instance.in(world()).get()) h->ActiveButtons.clear();
        if (LobbyInterface* lobby = LobbyInterface::instance.in(world()).get()) {
            lobby->Feed();
            lobby->SetScreen(LobbyInterface::kFind);
        }
        // Back in the lobby the progress of the match goes to the service. Not at the login scene: the
        // device's guest is not read yet, and a push would store the empty account over it.
        if (scene == SceneNames::Main)
            if (Authentication* auth = Authentication::instance.in(world()).get()) auth->PushProgress();
        if (onLobbyLoaded) onLobbyLoaded(*this);
        // The exchange empties the stored notice as it is shown, so the next lobby load does not
        // repeat it.
        if (!noticeAfterLoad_.empty())
            Feedback::ShowPopup(world(), std::exchange(noticeAfterLoad_, {}), kFailureSeconds);
    } else {
        inGame = true;
        playerdgameonce.in(world()) = 1;
        // Publishes the loadout again on entering a match scene, so the records there match the
        // current Loadout.
        publishLoadout();
    }
    if (Settings* settings = Settings::of(world())) {
        // inGame has been settled by the branches above; the settings need it before they apply
        // themselves to the new scene.
        settings->IsInGame = inGame;
        settings->ApplyFeedback();
        settings->OnStart();
    }
}

// ---- network events ----

void ConnectMenu::OnConnectedToMaster() {
    log().info("Connected to the networking service");
    // The connection can come up with the client still counted as in a room. That room is left
    // first, whoever then takes care of loading the lobby.
    if (net().inRoom()) net().LeaveRoom();
    // Back from a room: the match manager takes the client to the lobby itself, once.
    if (RoomMultiplayerMenu::instance.in(world())) return;
    world().scenes().loadScene(SceneNames::Main);
}

void ConnectMenu::OnJoinedLobby() {
    log().info("Joined master server");
    net().setNickName(AccountUtility::NetworkName(Authentication::MyAccount.in(world()).username));
}

void ConnectMenu::OnRoomListUpdate() {
    allRooms = net().GetRoomList();
}

void ConnectMenu::OnJoinedRoom() {
    // Hold everything after the snapshot's players until the map's objects exist to receive it.
    net().isMessageQueueRunning = false;
    Feedback::ShowPopup(world(), kLoading, kLoadingSeconds);
    log().info("Joined room: " + newRoomName);
    std::string map;
    if (const NetRoom* room = net().room()) room->get(MatchKeys::MapName, map);
    if (!isListedMap(map)) {
        log().warning(
            str("ConnectMenu: the room plays \"", map, "\", which is not a map of this game; leaving"));
        // This exit undoes the pause set at the top of the handler, because no map load will
        // follow to end it.
        net().isMessageQueueRunning = true;
        net().LeaveRoom();
        fail(str("This match plays the map \"", map, "\", which this game does not have."), kFailureSeconds);
        return;
    }
    // Only one map load runs at a time. LoadMap() clears the flag when it ends, as do a lobby
    // load, a disconnect and the overflow guard in Update().
    if (loadingMap_) return;
    loadingMap_ = true;
    startSequence(LoadMap(map), "ConnectMenu.loadMap");
}

void ConnectMenu::OnLeftRoom() {}

void ConnectMenu::OnCreateRoomFailed(NetError, const std::string& message) {
    log().info("Failed on creating room");
    fail("Could not create the match: " + message, kFailureSeconds);
}

void ConnectMenu::OnJoinRoomFailed(NetError, const std::string& message) {
    log().info("Failed on connecting to room");
    fail("Could not join the match: " + message, kFailureSeconds);
}

void ConnectMenu::OnPlayerEnteredRoom(const NetPlayer&) {
    log().info("Player connected");
}

void ConnectMenu::OnDisconnected(const std::string& reason) {
    log().info("Disconnected from the networking service: " + reason);
    // Cleared before the early return below, so that every kind of disconnect allows a new load
    // and lets messages flow. A LoadMap() still in its first second finds the client outside the
    // room and stops.
    loadingMap_ = false;
    net().isMessageQueueRunning = true;
    // A drop of an earlier connection while a new one is under way, or the player's own disconnect.
    if (net().state() != ClientState::Disconnected || reason == "disconnected by the client") return;
    // The text is chosen before fail() runs, which matters because fail() clears connectingPopup_.
    fail(connectingPopup_ ? "Could not connect to region " + regionConnected + ": " + reason
                          : "Disconnected: " + reason,
         kFailureSeconds);
}

}  // namespace sk
