// Relay: what happens inside a room: property writes, remote calls, networked objects, ownership and
// the per-tick streams.
#include <algorithm>
#include <cstring>

#include "platform/core/Str.h"
#include "platform/net/PropertyRules.h"
#include "platform/net/StreamCodec.h"
#include "platform/net/WireCodec.h"
#include "services/relay/Relay.h"

namespace sk {

namespace nl = netlimits;

// Checks what a peer asks for inside its room against the room's state, then refuses it with a
// reason or applies it and tells the players concerned. Stream data takes a longer path: its
// handler encodes entries into the room's pending slots, and update() has tickRoom() pack them
// into bundles per recipient when a tick is due. An object's epoch links ownership to streams:
// changeOwner() raises it, and entries carrying another epoch are dropped. Handlers finish their
// checks before changing the room, so a refused request leaves no half-done change.
bool Relay::viewExists(const RelayRoom& r, int32_t viewId) const {
    // Ids below one actor's block belong to objects placed in the scene; every client has them.
    return viewId < nl::kViewsPerActor || r.objects.count(viewId) > 0;
}

void Relay::handle(Peer& p, const SetProperties& m, double now) {
    const auto op = NetOperation::SetProperties;
    if (!p.room) return refuse(p, op, NetError::NotInRoom, "properties are written inside a room", now);
    RelayRoom& r = *p.room;
    PropertyTable* table = &r.properties;
    // Actor number 0 means the room's own table, which any player in the room may write; any other
    // number must be the sender's own.
    if (m.actorNumber != 0) {
        if (m.actorNumber != p.actor)
            return refuse(
                p, op, NetError::NotAllowed,
                str("player #", p.actor, " may not write the properties of player #", m.actorNumber), now);
        table = &r.player(p.actor)->properties;
    } else if (m.properties.count(kRoomPasswordKey) || m.expected.count(kRoomPasswordKey)) {
        return refuse(p, op, NetError::NotAllowed,
                      str("\"", kRoomPasswordKey, "\" is the room's password, set when the room is created"),
                      now);
    }
    // Every expectation is checked before anything is written, so one mismatch rejects the whole
    // request. A key that is not in the table is compared as a default NetValue.
    for (auto& [key, want] : m.expected) {
        auto it = table->find(key);
        const NetValue current = it == table->end() ? NetValue{} : it->second;
        if (!sameValue(current, want))
            return refuse(
                p, op, NetError::CompareFailed,
                str("compare-and-set failed: \"", key, "\" is ", describe(current), ", not ", describe(want)),
                now);
    }
    // The merge goes into a separate table, which replaces the real one only after the quota
    // checks have passed.
    auto merged = mergedWithinQuota(*table, m.properties);
    if (!merged.ok()) return refuse(p, op, NetError::QuotaExceeded, merged.error(), now);
    if (m.actorNumber == 0) {
        // The part of the room's properties shown in the lobby has a limit of its own, checked on
        // the merged result and not just on the keys being written.
        if (auto lobby = checkLobbyQuota(lobbyProperties(*merged, r.lobbyKeys)); !lobby.ok())
            return refuse(p, op, NetError::QuotaExceeded, lobby.error(), now);
        // Only keys listed in lobbyKeys show up in the lobby, so other writes don't cause its list
        // to be sent again.
        for (auto& [key, v] : m.properties)
            if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), key) != r.lobbyKeys.end())
                markLobby(r.lobby);
    }
    *table = std::move(*merged);
    // Goes to the writer too, and carries only the written keys, not the whole table.
    toRoom(r, PropertiesChanged{m.actorNumber, p.actor, m.properties});
}

void Relay::handle(Peer& p, const RpcCall& m, double now) {
    const auto op = NetOperation::Rpc;
    if (!p.room)
        return refuse(p, op, NetError::NotInRoom, "remote calls are made inside a room", now, m.viewId);
    RelayRoom& r = *p.room;
    if (!viewExists(r, m.viewId))
        return refuse(p, op, NetError::UnknownObject, str("no object with view id ", m.viewId), now,
                      m.viewId);
    // The caller's number comes from the connection's own state, and the time is the relay's.
    RpcDelivered call{m.viewId, m.method, p.actor, now, m.args};
    switch (m.target) {
        case RpcTarget::AllBuffered:
        case RpcTarget::OthersBuffered: {
            // A latest-only call takes the place of the earlier ones of its method on its object.
            auto replaced = [&](const BufferedCall& b) {
                return m.latestOnly && b.call.viewId == m.viewId && b.call.method == m.method;
            };
            // The quota is measured as if the replaced calls were already gone. With a quota of
            // 1000 and 1000 calls buffered, a latest-only call that replaces one gives kept = 999
            // and is accepted; one that replaces none gives 1000 and is refused.
            const auto kept = r.buffered.size() - static_cast<size_t>(std::count_if(
                                                      r.buffered.begin(), r.buffered.end(), replaced));
            if (kept >= config_.bufferedCallQuota)
                return refuse(p, op, NetError::QuotaExceeded,
                              str("buffered call quota reached (", config_.bufferedCallQuota, " per room)"),
                              now, m.viewId);
            // Erased only after the quota check, so a refused call leaves the earlier ones in
            // place.
            std::erase_if(r.buffered, replaced);
            call.buffered = true;
            call.latestOnly = m.latestOnly;
            // The flag keeps the difference between AllBuffered and OthersBuffered, which the
            // delivered call itself does not carry.
            r.buffered.push_back(BufferedCall{call, m.target == RpcTarget::AllBuffered});
            [[fallthrough]];
        }
        case RpcTarget::All:
        case RpcTarget::Others:
            // The sender runs All calls itself at once; the relay carries them to the others.
            toRoom(r, call, p.actor);
            return;
        case RpcTarget::MasterClient:
            if (r.master == p.actor) return;  // the master ran it itself
            // If the room has no player with the master's number, the call is dropped without a
            // refusal.
            if (auto* master = r.player(r.master)) send(master->peer, call);
            return;
        case RpcTarget::Player:
            if (m.targetActor == p.actor) return;
            if (auto* target = r.player(m.targetActor)) return send(target->peer, call);
            return refuse(p, op, NetError::InvalidArgument, str("no player #", m.targetActor, " in the room"),
                          now, m.viewId);
    }
}

void Relay::handle(Peer& p, const Instantiate& m, double now) {
    const auto op = NetOperation::Instantiate;
    if (!p.room)
        return refuse(p, op, NetError::NotInRoom, "objects are created inside a room", now, m.viewId);
    RelayRoom& r = *p.room;
    // Each player creates objects only in the id block that belongs to his number, so two players
    // can't pick the same id. With K standing for kViewsPerActor, player 3 may use 3K+1 to 4K-1;
    // 3K itself is refused, as is every multiple of K.
    if (m.viewId / nl::kViewsPerActor != p.actor || m.viewId % nl::kViewsPerActor == 0)
        return refuse(p, op, NetError::NotAllowed,
                      str("view id ", m.viewId, " is outside player #", p.actor, "'s range"), now, m.viewId);
    if (r.objects.count(m.viewId))
        return refuse(p, op, NetError::IdInUse, str("view id ", m.viewId, " is in use"), now, m.viewId);
    if (m.roomObject && r.master != p.actor)
        return refuse(p, op, NetError::NotAllowed, "only the master client creates room objects", now,
                      m.viewId);
    if (r.objects.size() >= config_.objectQuota)
        return refuse(p, op, NetError::QuotaExceeded,
                      str("object quota reached (", config_.objectQuota, " per room)"), now, m.viewId);
    // Room objects get creator 0 and owner 0, so they belong to no player, and whoever is master
    // at the time may destroy them. The epoch starts at 0.
    RelayObject o{m, m.roomObject ? 0 : p.actor, m.roomObject ? 0 : p.actor, 0, now};
    r.objects[m.viewId] = o;
    // The creator is left out of the announcement; he hears from the relay only if the request is
    // refused.
    toRoom(r, ObjectCreated{o.creation, o.creator, o.owner, o.epoch, now}, p.actor);
}

// A non-null result also means that p.room is set, which is why callers dereference it without
// another check. On null they just return, because the refusal has already been sent.
RelayObject* Relay::roomObject(Peer& p, NetOperation op, int32_t viewId, const char* outsideRoom,
                               double now) {
    if (!p.room) {
        refuse(p, op, NetError::NotInRoom, outsideRoom, now, viewId);
        return nullptr;
    }
    auto it = p.room->objects.find(viewId);
    if (it == p.room->objects.end()) {
        refuse(p, op, NetError::UnknownObject, str("no object with view id ", viewId), now, viewId);
        return nullptr;
    }
    return &it->second;
}

void Relay::handle(Peer& p, const DestroyObject& m, double now) {
    const auto op = NetOperation::Destroy;
    const RelayObject* found = roomObject(p, op, m.viewId, "objects are destroyed inside a room", now);
    if (!found) return;
    RelayRoom& r = *p.room;
    const RelayObject& o = *found;
    // The owner may destroy his object. The master may also destroy one that has no owner or was
    // created for the room, even while a player owns it: if player 4 has taken over a room object,
    // both he and the master pass this test.
    const bool allowed = o.owner == p.actor || ((o.owner == 0 || o.creator == 0) && r.master == p.actor);
    if (!allowed)
        return refuse(p, op, NetError::NotAllowed,
                      str("player #", p.actor, " may not destroy view ", m.viewId, " (owner #", o.owner, ")"),
                      now, m.viewId);
    // The references found and o point into the room's table and must not be used after this call.
    removeObject(r, m.viewId, p.actor);
}

// Clears everything the room holds under this id, not just the object. Once erased, the id may be
// used again by Instantiate, and a leftover stream entry or buffered call would then be applied to
// the new object.
void Relay::removeObject(RelayRoom& r, int32_t viewId, int32_t exceptActor) {
    r.objects.erase(viewId);
    r.dropPending(viewId);
    r.buffered.erase(std::remove_if(r.buffered.begin(), r.buffered.end(),
                                    [&](auto& b) { return b.call.viewId == viewId; }),
                     r.buffered.end());
    toRoom(r, ObjectDestroyed{viewId}, exceptActor);
}

// Every change of owner in this file goes through here, so that the epoch rises with it. If player
// 2 hands over at epoch 4, the object moves to epoch 5, and his entries still on the way with
// epoch 4 fail the check in the stream handler. Data of his already waiting for the tick was
// accepted earlier, so it has to be dropped here. The announcement goes to the whole room, both
// owners included.
void Relay::changeOwner(RelayRoom& r, int32_t viewId, RelayObject& o, int32_t owner) {
    o.owner = owner;
    ++o.epoch;
    r.dropPending(viewId);
    toRoom(r, OwnerChanged{viewId, owner, o.epoch});
}

void Relay::handle(Peer& p, const RequestOwnership& m, double now) {
    const auto op = NetOperation::Ownership;
    RelayObject* found = roomObject(p, op, m.viewId, "not in a room", now);
    if (!found) return;
    RelayRoom& r = *p.room;
    RelayObject& o = *found;
    if (o.owner == p.actor) return;
    if (o.creation.ownership == OwnershipOption::Fixed)
        return refuse(p, op, NetError::NotAllowed, str("view ", m.viewId, " has fixed ownership"), now,
                      m.viewId);
    // The requester asks for the object as he last saw it; if it changed hands since (another request
    // was granted first, or his copy is behind), he is refused and told who drives it now.
    if (m.seenEpoch != o.epoch)
        return refuse(p, op, NetError::CompareFailed,
                      str("view ", m.viewId, " changed hands (epoch ", o.epoch, ", not ", m.seenEpoch,
                          "): player #", r.controller(o), " drives it"),
                      now, m.viewId);
    switch (o.creation.ownership) {
        // Refused above already; the case is here to complete the switch.
        case OwnershipOption::Fixed:
            return;
        case OwnershipOption::Takeover:
            // If two players ask at epoch 3, the first gets the object and raises the epoch to 4,
            // so the second fails the epoch check above.
            return changeOwner(r, m.viewId, o, p.actor);
        case OwnershipOption::Request:
            // Nothing changes yet and the request is not remembered. The holder is only notified,
            // and ownership moves if he answers with a TransferOwnership. With no holder in the
            // room, the request goes nowhere.
            if (auto* holder = r.player(r.controller(o)))
                send(holder->peer, OwnershipRequested{m.viewId, p.actor});
            return;
    }
}

void Relay::handle(Peer& p, const TransferOwnership& m, double now) {
    const auto op = NetOperation::Ownership;
    RelayObject* found = roomObject(p, op, m.viewId, "not in a room", now);
    if (!found) return;
    RelayRoom& r = *p.room;
    RelayObject& o = *found;
    // The test is on who controls the object, not on o.owner, so an object owned by nobody can
    // still be handed over.
    if (r.controller(o) != p.actor)
        return refuse(p, op, NetError::NotAllowed,
                      str("player #", p.actor, " does not control view ", m.viewId), now, m.viewId);
    // 0 is a valid target and leaves the object without an owner.
    if (m.newOwner != 0 && !r.player(m.newOwner))
        return refuse(p, op, NetError::InvalidArgument, str("no player #", m.newOwner, " in the room"), now,
                      m.viewId);
    // Returning here keeps the epoch as it is; raising it would make the owner's current stream
    // data stale for no reason.
    if (m.newOwner == o.owner) return;
    changeOwner(r, m.viewId, o, m.newOwner);
}

void Relay::handle(Peer& p, const StreamUpdate& m, double now) {
    if (!p.room) return;
    RelayRoom& r = *p.room;
    // Holds the first offending view id, so a message with many such entries earns one refusal.
    int32_t foreign = 0;
    for (auto& e : m.entries) {
        // These defaults serve scene objects with no entry in r.objects: the master drives them,
        // at epoch 0.
        int32_t controller = r.master;
        int32_t epoch = 0;
        bool known = false;
        if (auto it = r.objects.find(e.viewId); it != r.objects.end()) {
            controller = r.controller(it->second);
            epoch = it->second.epoch;
            known = true;
        } else if (e.viewId >= nl::kViewsPerActor) {
            continue;  // destroyed meanwhile
        }
        // Only the one who drives the object, and only for the current epoch: late data from a
        // previous owner is dropped here.
        if (controller != p.actor || e.epoch != epoch) {
            // An older epoch is a previous owner's data still in flight (and scene objects pass with the
            // master); anything else is a stream for an object the peer does not drive.
            if (known && e.epoch >= epoch && controller != p.actor && foreign == 0) foreign = e.viewId;
            continue;
        }
        // Encoded once here; each tick copies the bytes into every recipient's bundle.
        RelayRoom::PendingStream& slot = r.pendingSlot(e.viewId);
        slot.actor = p.actor;
        WireEncoder entry(std::move(slot.bytes));
        const_cast<StreamEntry&>(e).visit(entry);
        slot.bytes = entry.take();
        // The slot is claimed before encoding, so a failed entry must be taken out again or the
        // tick would send its incomplete bytes.
        if (entry.failed()) r.dropPending(e.viewId);
    }
    // Refused after the loop, so the valid entries of the same message are still kept.
    if (foreign != 0)
        refuse(p, NetOperation::Stream, NetError::NotAllowed,
               str("stream data for object ", foreign, ", which actor ", p.actor, " does not own"), now,
               foreign);
}

void Relay::update(double now) {
    // Collected first, because erasing from awaitingHello_ inside the loop over it would
    // invalidate the iterator.
    std::vector<PeerId> silent;
    for (auto& [id, since] : awaitingHello_)
        if (now - since > config_.helloTimeoutMs) silent.push_back(id);
    for (PeerId id : silent) {
        awaitingHello_.erase(id);
        if (auto it = peers_.find(id); it != peers_.end())
            kick(*it->second, NetError::NotConnected,
                 str("no hello within ", config_.helloTimeoutMs / 1000.0, " s of connecting"));
    }
    config_.directory->poll();
    refreshLobbies(now);
    for (auto& [lobby, rooms] : lobbies_)
        for (auto& [name, r] : rooms) {
            if (now < r->nextTickMs) continue;
            // Keeps a steady pace but doesn't replay missed ticks. With a 50 ms interval and a
            // tick due at 1000, running at 1010 sets the next to 1050, while running at 1200 sets
            // it to 1200, not to 1050.
            r->nextTickMs = std::max(r->nextTickMs + config_.tickIntervalMs, now);
            tickRoom(*r, now);
        }
}

// Rooms with nothing pending are passed over, so an idle relay wakes only for the directory
// refresh.
double Relay::nextDueMs() const {
    double due = nextDirectoryRefreshMs_;
    for (auto& [lobby, rooms] : lobbies_)
        for (auto& [name, r] : rooms)
            if (r->pendingCount > 0) due = std::min(due, r->nextTickMs);
    return due;
}

void Relay::tickRoom(RelayRoom& r, double now) {
    if (r.pendingCount == 0) return;
    auto* live = r.pendingStream.data();
    // Only the first pendingCount slots are live, so the sort must stop there. It reorders slots
    // in place, which is harmless because they are looked up by view id.
    std::sort(live, live + r.pendingCount, [](auto& a, auto& b) { return a.viewId < b.viewId; });
    // Each recipient's bundle is written straight into the output buffer: the message type, the
    // server time, the entry count and the entries already encoded (as encodeMessage would).
    const auto type = static_cast<uint8_t>(NetMessage(std::in_place_type<StreamBundle>).index());
    uint64_t timeBits = 0;
    std::memcpy(&timeBits, &now, sizeof timeBits);
    constexpr size_t kHeader = 1 + 8 + 3;  // type, time, count (at most 3 varint bytes)
    for (auto& pl : r.players) {
        size_t next = 0;
        while (next < r.pendingCount) {
            // Which entries go into this datagram: the others' ones, within both limits.
            size_t n = 0, bytes = kHeader, end = next;
            for (; end < r.pendingCount; ++end) {
                const auto& e = live[end];
                // Skipped entries still move end forward, so the range from next to end may
                // contain the recipient's own data.
                if (e.actor == pl.actor) continue;
                if (n == nl::kMaxStreamEntries || bytes + e.bytes.size() > nl::kMaxMessageBytes) break;
                ++n;
                bytes += e.bytes.size();
            }
            // Nothing was chosen either because all that remained was the recipient's own, and he
            // is done, or because the entry at end doesn't fit even in an empty bundle. The second
            // kind is stepped over, or the loop would never advance.
            if (n == 0) {
                if (end < r.pendingCount) {  // one entry too large for any bundle
                    log_.error(
                        str("relay: stream entry for view ", live[end].viewId, " is too large to send"));
                    next = end + 1;
                    continue;
                }
                break;
            }
            // An offset and not a pointer, since encoded_ may move in memory as later bundles are
            // added.
            const size_t at = encoded_.size();
            encoded_.push_back(type);
            // Written lowest byte first by shifting, so the result doesn't depend on the machine's
            // byte order.
            for (int i = 0; i < 8; ++i)
                encoded_.push_back(static_cast<uint8_t>(timeBits >> (8 * i)));
            streamcodec::putVarint(encoded_, n);
            // Must skip the same entries as the counting pass, or the count n would not match what
            // follows it.
            for (size_t i = next; i < end; ++i)
                if (live[i].actor != pl.actor)
                    encoded_.insert(encoded_.end(), live[i].bytes.begin(), live[i].bytes.end());
            RelayOutput o;
            o.peer = pl.peer;
            o.delivery = Delivery::Unreliable;
            o.encodedAt = at;
            o.encodedSize = encoded_.size() - at;
            out_.push_back(std::move(o));
            next = end;
        }
    }
    // Only the count is reset; the slots and their buffers stay for the next tick.
    r.pendingCount = 0;
}

}  // namespace sk
