// The lobby's region dialog.
#include "game/lobby/ServerChose.h"

#include "game/lobby/ConnectMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetLimits.h"
#include "platform/net/NetworkClient.h"

namespace sk {

// Lets the player pick a region and switches between the lobby panel and the region dialog by
// connection state. Deserialize only stores the panels' paths; Awake looks the objects up, sets
// their first visibility and registers the region messages. Each region method ends in connect,
// and OnDisconnected brings the dialog back.
void ServerChose::Deserialize(Fields& f) {
    f.get("GameVersion", GameVersion);
    if (GameVersion.empty() || GameVersion.size() > netlimits::kMaxVersionBytes)
        f.error("GameVersion", "must be 1 to 32 characters");
    // The panels are scene objects, found by their scene path.
    f.get("lob", lobPath_);
    f.get("serverdialog", dialogPath_);
}

void ServerChose::Awake() {
    if (!lobPath_.empty()) lob = world().find(lobPath_);
    if (!dialogPath_.empty()) serverdialog = world().find(dialogPath_);
    // An empty path means the scene names no panel and passes silently; a path that finds nothing
    // is logged, and the panel is then skipped everywhere.
    if (!lobPath_.empty() && !lob) log().error(str("ServerChose: no lobby panel \"", lobPath_, "\""));
    if (!dialogPath_.empty() && !serverdialog)
        log().error(str("ServerChose: no region dialog \"", dialogPath_, "\""));
    // Connected: the lobby; otherwise the player picks a region first.
    const bool connected = world().system<NetworkClient>().connected();
    if (lob) lob->SetActive(connected);
    if (serverdialog) serverdialog->SetActive(!connected);
    onMessage("us", &ServerChose::us);
    onMessage("eu", &ServerChose::eu);
    onMessage("au", &ServerChose::au);
    onMessage("asia", &ServerChose::asia);
    onMessage("jp", &ServerChose::jp);
}

void ServerChose::connect(const std::string& region) {
    // The connection menu takes over the whole connect when there is one; the lines below serve a
    // world without it.
    if (ConnectMenu* menu = ConnectMenu::instance.in(world()).get()) {
        menu->ConnectToRegion(region, GameVersion);
        return;
    }
    NetworkClient& net = world().system<NetworkClient>();
    // An earlier connection, or an attempt still under way, is ended before the new one starts.
    if (net.state() != ClientState::Disconnected) net.Disconnect();
    net.Connect(region, GameVersion);
}

void ServerChose::chooseserverondisconect(World& world) {
    world.system<NetworkClient>().Disconnect();
}

void ServerChose::OnDisconnected(const std::string&) {
    // A drop of an earlier connection while a new one is under way changes nothing.
    if (world().system<NetworkClient>().state() != ClientState::Disconnected) return;
    if (lob) lob->SetActive(false);
    if (serverdialog) serverdialog->SetActive(true);
}

}  // namespace sk
