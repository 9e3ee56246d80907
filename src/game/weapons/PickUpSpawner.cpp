// Placing the map's pick-ups once per room, on the master.
#include "game/weapons/PickUpSpawner.h"

#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk {

void PickUpSpawner::Deserialize(Fields& f) {
    const size_t n = f.arraySize("placements");
    for (size_t i = 0; i < n; ++i) {
        Fields e = f.element("placements", i);
        Placement p;
        e.get("template", p.templateName);
        e.get("position", p.position);
        e.get("rotation", p.euler);
        if (p.templateName.empty())
            e.error("template", "each placement names the pick-up template it places");
        else
            placements.push_back(std::move(p));
    }
}

void PickUpSpawner::Update() {
    if (placed_) return;
    NetworkClient& net = world().system<NetworkClient>();
    const NetRoom* room = net.room();
    if (!room || !net.isMasterClient()) return;
    int32_t placedBy = 0;
    const bool claimed = room->customProperties.count(MatchKeys::PickUpsPlacedBy) > 0;
    room->get(MatchKeys::PickUpsPlacedBy, placedBy);
    if (!claimed) {
        if (asked_) return;  // our claim is on its way
        asked_ = true;
        // Claimed with a compare-and-set on "absent": of two masters in a hand-over only one places.
        const PropertyTable expected{{MatchKeys::PickUpsPlacedBy, NetValue{}}};
        net.SetRoomProperties({{MatchKeys::PickUpsPlacedBy, int32_t(net.localActor())}}, &expected);
        return;
    }
    placed_ = true;
    if (placedBy != net.localActor()) return;  // placed, or being placed, by another master
    for (const Placement& p : placements)
        if (!net.InstantiateRoomObject(p.templateName, p.position, Quat::Euler(p.euler)))
            log().error(str("pick-ups: cannot place \"", p.templateName, "\""));
}

}  // namespace sk
