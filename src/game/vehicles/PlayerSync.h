// PlayerSync: the room's list of which player sits in which vehicle (player view id → vehicle view id).
// Every client keeps it from the seat calls it sees; the master client sends it to each player who
// joins, who seats the players it names at once (the buffered seat calls replay the same story).
#pragma once

#include <map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/net/INetworkCallbacks.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class PlayerSync : public Component, public RpcReceiver, public INetworkCallbacks {
public:
    SK_COMPONENT(PlayerSync)

    static inline WorldStatic<std::map<int, int>> playersInVehicle;
    static void AddToList(World& world, int playerViewId, int vehicleViewId);
    static void RemoveToList(World& world, int playerViewId);

    // Lists refused (not from the master client) and pairs skipped (odd tail, unknown or wrong views).
    int refusedLists = 0;
    int skippedEntries = 0;

    void Awake() override;
    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void SendPlayersInVehicle(const NetPlayer& player);
    // Remote call "InitPlayersInVehicleList": pairs of (player view id, vehicle view id).
    void InitPlayersInVehicleList(std::vector<int32_t> pairs, const MessageInfo& info);
};

}  // namespace sk
