// The occupancy list and its hand-over to newcomers.
#include "game/vehicles/PlayerSync.h"

#include "game/player/PlayerNetworkController.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

// Keeps, for each world, a map from a player's view id to the id of the vehicle he sits in, and
// brings newcomers up to date with it. When a player enters the room, the master client flattens
// its map into a list of numbers and sends it to him alone. The receiver checks the sender and
// each pair before seating the characters and filling its own map.
void PlayerSync::AddToList(World& world, int playerViewId, int vehicleViewId) {
    world.log().info(
        str("PlayerSync - AddToList: playerViewId ", playerViewId, " vehicleViewId: ", vehicleViewId));
    // A player has one entry: a second vehicle replaces the first.
    playersInVehicle.in(world)[playerViewId] = vehicleViewId;
}

void PlayerSync::RemoveToList(World& world, int playerViewId) {
    world.log().info(str("PlayerSync - RemoveToList: ", playerViewId));
    playersInVehicle.in(world).erase(playerViewId);
}

void PlayerSync::Awake() {
    rpc("InitPlayersInVehicleList", &PlayerSync::InitPlayersInVehicleList);
}

void PlayerSync::OnPlayerEnteredRoom(const NetPlayer& player) {
    log().info(str("PlayerSync - new player: master ", player.isMasterClient ? "yes" : "no", ", id ",
                   player.actorNumber));
    NetworkClient* net = world().findSystem<NetworkClient>();
    // Only the master answers, so a newcomer gets one list and not one from each client.
    if (net && net->inRoom() && net->isMasterClient()) SendPlayersInVehicle(player);
}

void PlayerSync::SendPlayersInVehicle(const NetPlayer& player) {
    NetworkView* view = GetComponent<NetworkView>();
    if (!view) return;
    std::vector<int32_t> pairs;
    // Players who left (their characters are gone) are not passed on.
    NetworkClient& net = world().system<NetworkClient>();
    // Also tidies the sender's own map. The iterator goes on from what erase returns, because the
    // erased one is no longer valid.
    for (auto it = playersInVehicle.in(world()).begin(); it != playersInVehicle.in(world()).end();) {
        if (!net.GetView(it->first)) {
            it = playersInVehicle.in(world()).erase(it);
            continue;
        }
        // Player first, then vehicle: the entries 12 → 30 and 14 → 31 become 12, 30, 14, 31, and
        // the log below counts 4 numbers, not 2 players.
        pairs.push_back(it->first);
        pairs.push_back(it->second);
        ++it;
    }
    log().info(
        str("PlayerSync - SendPlayersInVehicle -  count: ", pairs.size(), " to player: ", player.nickName));
    view->RPC("InitPlayersInVehicleList", player, pairs);
}

void PlayerSync::InitPlayersInVehicleList(std::vector<int32_t> pairs, const MessageInfo& info) {
    log().info(str("PlayerSync - InitPlayersInVehicleList -  count: ", pairs.size()));
    // Checked before anything is changed, so a refused list leaves the map and the characters
    // alone.
    if (!info.sender.isMasterClient) {
        ++refusedLists;
        log().warning(str("PlayerSync: \"InitPlayersInVehicleList\" from player ", info.sender.actorNumber,
                          ", who is not the master client; refused"));
        return;
    }
    if (pairs.size() % 2 != 0) {
        ++skippedEntries;
        log().warning("PlayerSync: the occupancy list has an odd length; its last element is ignored");
    }
    NetworkClient* net = world().findSystem<NetworkClient>();
    if (!net) return;
    // Testing i + 1 keeps the second read in range: with 5 elements the pairs at 0 and 2 are used
    // and the last number is dropped.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        NetworkView* player = net->GetView(pairs[i]);
        NetworkView* vehicle = net->GetView(pairs[i + 1]);
        auto* pnc = player ? player->GetComponent<PlayerNetworkController>() : nullptr;
        const bool isVehicle = vehicle && vehicle->GetComponent<VehicleBehaviour>();
        // Ids are looked up on this client, where an object may not exist; a bad pair is skipped
        // and the rest still count.
        if (!pnc || !isVehicle) {
            ++skippedEntries;
            log().warning(str("PlayerSync: occupancy pair (", pairs[i], ", ", pairs[i + 1],
                              ") names no player or no vehicle here; skipped"));
            continue;
        }
        // The local player's own seat is his client's business, not the list's.
        if (player->isMine()) continue;
        // Seats the character here and records the pair, so this client could pass the list on if
        // it became master.
        pnc->SetOnVehicle(pairs[i + 1]);
        playersInVehicle.in(world())[pairs[i]] = pairs[i + 1];
    }
}

}  // namespace sk
