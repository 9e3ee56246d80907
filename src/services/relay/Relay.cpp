// Relay: peers, the handshake, lobbies and their room lists, joining and leaving rooms, the master client.
#include "services/relay/Relay.h"

#include <algorithm>
#include <functional>

#include "platform/core/Str.h"
#include "platform/net/PropertyRules.h"
#include "platform/net/WireCodec.h"

namespace sk {

namespace {

// Turns peer events into queued replies: the caller reports connections, messages and
// disconnections with its own clock, then collects the results through takeOutput and takeClosed.
// A message passes the closing check, the handshake check and a rate limit before it reaches its
// handle overload. Refusals add up, and too many in a time window close the peer, which stays in
// peers_ until disconnected is called for it. Room changes are not sent to lobby watchers at once;
// they wait for flushLobbies, which publishes to the shared directory and then reads the lists
// back from it.
NetOperation operationOf(const NetMessage& m) {
    if (std::holds_alternative<Hello>(m)) return NetOperation::Connect;
    if (std::holds_alternative<sk::JoinLobby>(m)) return NetOperation::JoinLobby;
    if (std::holds_alternative<CreateRoom>(m)) return NetOperation::CreateRoom;
    if (std::holds_alternative<JoinRoom>(m)) return NetOperation::JoinRoom;
    if (std::holds_alternative<LeaveRoom>(m)) return NetOperation::LeaveRoom;
    if (std::holds_alternative<Instantiate>(m)) return NetOperation::Instantiate;
    if (std::holds_alternative<DestroyObject>(m)) return NetOperation::Destroy;
    if (std::holds_alternative<RequestOwnership>(m) || std::holds_alternative<TransferOwnership>(m))
        return NetOperation::Ownership;
    return NetOperation::Message;
}

}  // namespace

// Without a directory in the config the relay makes its own, so the other methods use the pointer
// unchecked.
Relay::Relay(RelayConfig config, Log& log) : config_(std::move(config)), log_(log) {
    if (!config_.directory) config_.directory = std::make_shared<InMemoryLobbyDirectory>();
}
Relay::~Relay() = default;

// Peers of one region with different game versions are kept apart: "eu" and "1.2" give the lobby
// "eu/1.2".
std::string Relay::lobbyKey(const std::string& region, const std::string& appVersion) {
    return region + "/" + appVersion;
}

size_t Relay::roomCount() const {
    size_t n = 0;
    for (auto& [key, rooms] : lobbies_)
        n += rooms.size();
    return n;
}

// Counts lobbies that have peers, rooms or both, each once. With peers in A and B and rooms in B
// and C, the start is 2 and only C adds 1, giving 3.
size_t Relay::lobbyCount() const {
    size_t n = lobbyPeers_.size();
    for (auto& [key, rooms] : lobbies_)
        n += !lobbyPeers_.count(key);
    return n;
}

const RelayRoom* Relay::findRoom(const std::string& lobby, const std::string& name) const {
    auto l = lobbies_.find(lobby);
    if (l == lobbies_.end()) return nullptr;
    auto r = l->second.find(name);
    return r == l->second.end() ? nullptr : r->second.get();
}

// The flush comes first so that fresh room lists leave with this batch and not with the next one.
std::vector<RelayOutput> Relay::takeOutput() {
    flushLobbies();
    // The bundles written since the last call move to the taken buffer (which keeps its capacity).
    std::swap(encodedTaken_, encoded_);
    encoded_.clear();
    return std::exchange(out_, {});
}

std::vector<std::pair<PeerId, std::string>> Relay::takeClosed() {
    return std::exchange(closed_, {});
}

void Relay::send(PeerId peer, NetMessage m, Delivery d) {
    out_.push_back(RelayOutput{peer, std::move(m), d});
}

void Relay::toRoom(RelayRoom& r, const NetMessage& m, int32_t exceptActor, Delivery d) {
    for (auto& pl : r.players)
        if (pl.actor != exceptActor) send(pl.peer, m, d);
}

// The refusal is queued before it is counted, so a peer that this one pushes over the limit gets
// Refused ahead of Kicked.
void Relay::refuse(Peer& p, NetOperation op, NetError code, std::string message, double now, int32_t viewId) {
    log_.info(str("relay: peer ", p.id, " refused (", netErrorName(code), "): ", message));
    send(p.id, Refused{op, code, std::move(message), viewId});
    noteAbuse(p, now);
}

// A sliding window over the times of past refusals. With a limit of 3 and a window of 10000 ms,
// refusals at 0, 4000, 8000 and 9000 close the peer; had the last come at 10001, the first would
// have dropped out and left three, which is still allowed.
void Relay::noteAbuse(Peer& p, double now) {
    p.refusals.push_back(now);
    while (!p.refusals.empty() && p.refusals.front() < now - config_.abuseWindowMs)
        p.refusals.pop_front();
    if (static_cast<int>(p.refusals.size()) > config_.abuseLimit)
        kick(p, NetError::RateLimited,
             str("disconnected: more than ", config_.abuseLimit, " refused messages in ",
                 config_.abuseWindowMs / 1000.0, " seconds"));
}

// Only queues the closing: the peer and its room place stay as they are until disconnected, so
// callers may go on using their Peer reference. While the peer waits in closed_, a second kick is
// ignored and the first reason stands.
void Relay::kick(Peer& p, NetError code, const std::string& reason) {
    if (std::any_of(closed_.begin(), closed_.end(), [&](auto& c) { return c.first == p.id; })) return;
    log_.warning(str("relay: closing peer ", p.id, ": ", reason));
    send(p.id, Kicked{code, reason});
    closed_.emplace_back(p.id, reason);
}

void Relay::connected(PeerId peer, double now) {
    // The entry lasts until a Hello is accepted or the peer disconnects.
    awaitingHello_[peer] = now;
    auto p = std::make_unique<Peer>();
    p->id = peer;
    p->streams = TokenBucket(config_.streams);
    p->calls = TokenBucket(config_.calls);
    p->writes = TokenBucket(config_.writes);
    p->control = TokenBucket(config_.control);
    peers_[peer] = std::move(p);
}

// The order matters: leaving the room needs the live peer, and p refers into peers_, so that entry
// is erased last.
void Relay::disconnected(PeerId peer, double now) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    leaveRoom(p, now);
    // Only an accepted Hello raised the lobby's count, so only a welcomed peer lowers it. The
    // entry goes at zero, which frees a place under maxLobbies.
    if (p.welcomed) {
        markLobby(p.lobby);
        if (auto l = lobbyPeers_.find(p.lobby); l != lobbyPeers_.end() && --l->second == 0)
            lobbyPeers_.erase(l);
    }
    awaitingHello_.erase(peer);
    peers_.erase(it);
}

void Relay::malformed(PeerId peer, const std::string& reason, double now) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    refuse(*it->second, NetOperation::Message, NetError::Malformed, str("malformed message: ", reason), now);
}

void Relay::receive(PeerId peer, const NetMessage& message, double now) {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Peer& p = *it->second;
    // Messages that arrive behind the one that got the peer kicked have no effect while its
    // closing waits to be collected.
    if (std::any_of(closed_.begin(), closed_.end(), [&](auto& c) { return c.first == peer; })) return;
    const bool isHello = std::holds_alternative<Hello>(message);
    const bool isPing = std::holds_alternative<Ping>(message);
    // The other handlers rely on p.lobby, which is set by Hello. A Ping needs no lobby and is
    // answered at once.
    if (!p.welcomed && !isHello && !isPing) {
        refuse(p, operationOf(message), NetError::NotConnected,
               str(messageName(message), " before the handshake"), now);
        return;
    }
    // Rate limits per message class: streams are dropped, the rest refused.
    if (std::holds_alternative<StreamUpdate>(message)) {
        if (!p.streams.take(now)) {
            // Logged when the peer starts going over, not for every message dropped.
            if (!p.streamsOverRate)
                log_.info(
                    str("relay: peer ", p.id, " streams past the rate limit: dropping its stream data"));
            p.streamsOverRate = true;
            // The sender gets no reply for a dropped stream, but it counts towards the abuse limit
            // like a refusal.
            return noteAbuse(p, now);
        }
        p.streamsOverRate = false;
    } else if (std::holds_alternative<RpcCall>(message)) {
        if (!p.calls.take(now))
            return refuse(p, NetOperation::Rpc, NetError::RateLimited, "too many remote calls per second",
                          now, std::get<RpcCall>(message).viewId);
    } else if (std::holds_alternative<SetProperties>(message)) {
        if (!p.writes.take(now))
            return refuse(p, NetOperation::SetProperties, NetError::RateLimited,
                          "too many property writes per second", now);
    } else if (!p.control.take(now)) {
        // Refused as the operation it asked for, so that a client waiting on a join or a creation hears
        // of it and may try again.
        int32_t viewId = 0;
        // The object's id goes back with the refusal of these two messages; for the others it
        // stays 0.
        if (auto* i = std::get_if<Instantiate>(&message)) viewId = i->viewId;
        if (auto* d = std::get_if<DestroyObject>(&message)) viewId = d->viewId;
        return refuse(p, operationOf(message), NetError::RateLimited,
                      str("too many ", messageName(message), " messages per second"), now, viewId);
    }
    std::visit([&](const auto& m) { handle(p, m, now); }, message);
}

// The catch-all for message types without a handle overload of their own. On an equal match C++
// prefers an ordinary function to a template, so a new client message is refused here until it
// gets its overload.
template <class M>
void Relay::handle(Peer& p, const M& m, double now) {
    refuse(p, NetOperation::Message, NetError::InvalidArgument,
           str(messageName(NetMessage{m}), " is sent by the relay, not to it"), now);
}

// A repeated Hello is merely refused, while a wrong version, an unknown region or a full relay
// closes the peer. These checks come before the peer's state and the lobby counts change.
void Relay::handle(Peer& p, const Hello& m, double now) {
    if (p.welcomed)
        return refuse(p, NetOperation::Connect, NetError::InvalidArgument, "already connected", now);
    if (m.protocolVersion != netlimits::kProtocolVersion)
        return kick(p, NetError::VersionMismatch,
                    str("protocol version ", m.protocolVersion, " is not spoken here (relay speaks ",
                        netlimits::kProtocolVersion, ")"));
    if (std::find(config_.regions.begin(), config_.regions.end(), m.region) == config_.regions.end())
        return kick(p, NetError::UnknownRegion, str("unknown region \"", m.region, "\""));
    const std::string lobby = lobbyKey(m.region, m.appVersion);
    // The limit applies only to a lobby that has no peers yet. With maxLobbies 2 and peers in A
    // and B, another peer for A gets in and one for C is closed.
    if (!lobbyPeers_.count(lobby) && lobbyPeers_.size() >= config_.maxLobbies)
        return kick(
            p, NetError::QuotaExceeded,
            str("the relay serves ", config_.maxLobbies, " game versions at once already; try again later"));
    p.welcomed = true;
    awaitingHello_.erase(p.id);
    // Paired with the decrement in disconnected, which finds the entry by p.lobby.
    ++lobbyPeers_[lobby];
    p.lobby = lobby;
    p.nickname = m.nickname;
    send(p.id, Welcome{p.id, now});
    markLobby(p.lobby);
}

// Entering a room does not clear inLobby. The list is withheld during the stay and comes back on
// LeaveRoom without a new JoinLobby.
void Relay::handle(Peer& p, const JoinLobby&, double) {
    p.inLobby = true;
    send(p.id, LobbyJoined{});
    if (!p.room) send(p.id, roomList(p.lobby));
}

// The name is kept twice: the peer's copy is used for the next room it enters, the room's copy is
// what later joiners are told.
void Relay::handle(Peer& p, const SetNickname& m, double) {
    p.nickname = m.nickname;
    if (!p.room) return;
    if (auto* pl = p.room->player(p.actor)) pl->nickname = m.nickname;
    toRoom(*p.room, NicknameChanged{p.actor, m.nickname});
}

void Relay::handle(Peer& p, const CreateRoom& m, double now) {
    const auto op = NetOperation::CreateRoom;
    if (p.room)
        return refuse(p, op, NetError::AlreadyInRoom, str("already in room \"", p.room->name, "\""), now);
    if (m.name.empty()) return refuse(p, op, NetError::InvalidArgument, "a room needs a name", now);
    if (const RelayRoom* taken = findRoom(p.lobby, m.name); taken)
        return refuse(p, op, NetError::RoomExists, str("room \"", m.name, "\" exists"), now);
    // Measured on the properties as sent, so a password entry and unset values count towards the
    // size too.
    if (encodedSize(m.properties) > netlimits::kMaxTableBytes)
        return refuse(p, op, NetError::QuotaExceeded,
                      str("room properties take more than ", netlimits::kMaxTableBytes, " bytes"), now);
    auto room = std::make_unique<RelayRoom>();
    room->lobby = p.lobby;
    room->name = m.name;
    room->maxPlayers = m.maxPlayers;
    room->open = m.open;
    room->visible = m.visible;
    room->lobbyKeys = m.lobbyKeys;
    // A password the creator put among the room's properties (lobby-visible or not) is the room's
    // password too; its text is never kept where clients could read it, only whether one is set.
    std::string password = m.password;
    // The message's own password wins. An empty one with the property "abc" makes "abc" the
    // password; "x" with the same property keeps "x". A property that is not text is not used.
    if (auto it = m.properties.find(kRoomPasswordKey); it != m.properties.end() && password.empty())
        if (auto* text = std::get_if<std::string>(&it->second)) password = *text;
    room->secret = RoomSecret(password);
    // The room's phase within the tick interval comes from its name.
    room->nextTickMs =
        now + config_.tickIntervalMs * static_cast<double>(std::hash<std::string>{}(m.name) % 1024) / 1024.0;
    // A monostate value means no value, so such keys are not stored. The password key is skipped
    // even when its text was not the one used.
    for (auto& [k, v] : m.properties)
        if (!std::holds_alternative<std::monostate>(v) && k != kRoomPasswordKey) room->properties[k] = v;
    // Checked after the copy because the listing is built from the room itself. A refusal here
    // simply drops the room, which nothing else refers to yet.
    if (auto lobby = checkLobbyQuota(room->listing().properties); !lobby.ok())
        return refuse(p, op, NetError::QuotaExceeded, lobby.error(), now);
    // The last check, since a successful claim leaves a reservation in the directory that a later
    // refusal would have to release. It also catches a name held by another relay, which findRoom
    // cannot see.
    if (!config_.directory->claim(p.lobby, m.name, config_.relayId))
        return refuse(p, op, NetError::RoomExists, str("room \"", m.name, "\" exists"), now);
    // Taken before the move, which empties the pointer but leaves the room at the same address.
    RelayRoom& r = *room;
    lobbies_[p.lobby][m.name] = std::move(room);
    log_.info(str("relay: room \"", m.name, "\" created in ", p.lobby));
    enterRoom(p, r, now);
}

void Relay::handle(Peer& p, const JoinRoom& m, double now) {
    const auto op = NetOperation::JoinRoom;
    if (p.room)
        return refuse(p, op, NetError::AlreadyInRoom, str("already in room \"", p.room->name, "\""), now);
    auto lobby = lobbies_.find(p.lobby);
    // The default iterator only stands in when the lobby is missing; the next test looks at the
    // lobby first and then does not compare it.
    auto it = lobby == lobbies_.end() ? decltype(lobby->second.end()){} : lobby->second.find(m.name);
    if (lobby == lobbies_.end() || it == lobby->second.end()) {
        // Held by another relay of the region: the client goes there and asks again (password and all).
        if (const std::string elsewhere = config_.directory->holder(p.lobby, m.name);
            !elsewhere.empty() && elsewhere != config_.relayId) {
            log_.info(str("relay: peer ", p.id, " sent to ", elsewhere, " for room \"", m.name, "\""));
            return send(p.id, RoomElsewhere{m.name, elsewhere});
        }
        // Also reached when the directory names this relay as the holder, so a client is not sent
        // back to where it already is.
        return refuse(p, op, NetError::RoomNotFound, str("no room \"", m.name, "\""), now);
    }
    RelayRoom& r = *it->second;
    // Tested before the closed and full checks, so a wrong password is the only thing such a
    // client is told.
    if (!r.secret.accepts(m.password)) return refuse(p, op, NetError::WrongPassword, "wrong password", now);
    if (!r.open) return refuse(p, op, NetError::RoomClosed, str("room \"", m.name, "\" is closed"), now);
    if (static_cast<int>(r.players.size()) >= r.maxPlayers)
        return refuse(p, op, NetError::RoomFull, str("room \"", m.name, "\" is full"), now);
    // Numbers are not handed back by those who leave, so a long-lived room can run out of them
    // while it still has free places.
    if (r.nextActor > netlimits::kMaxActorNumber)
        return refuse(p, op, NetError::RoomFull, str("room \"", m.name, "\" has used up its player numbers"),
                      now);
    enterRoom(p, r, now);
}

void Relay::handle(Peer& p, const LeaveRoom&, double now) {
    if (!p.room) return refuse(p, NetOperation::LeaveRoom, NetError::NotInRoom, "not in a room", now);
    leaveRoom(p, now);
    // The list comes from the directory, so player counts are those last published. A room that
    // closed with this departure has already been released.
    if (p.inLobby) send(p.id, roomList(p.lobby));
}

void Relay::handle(Peer& p, const Ping& m, double now) {
    send(p.id, Pong{m.clientTimeMs, now});
}

// The newcomer gets one snapshot in order: room, players, objects, buffered calls; then live traffic.
void Relay::enterRoom(Peer& p, RelayRoom& r, double now) {
    RelayPlayer pl{p.id, r.nextActor++, p.nickname, {}};
    r.players.push_back(pl);
    p.room = &r;
    p.actor = pl.actor;
    // Zero means that there is no master yet. The choice is made before RoomJoined is built, so
    // the first player reads in it that he is the master himself.
    if (r.master == 0) chooseMaster(r);
    send(p.id, RoomJoined{r.name, pl.actor, r.maxPlayers, r.open, r.visible, r.properties, r.lobbyKeys,
                          r.master, r.masterTerm, static_cast<int32_t>(config_.bufferedCallQuota)});
    // The newcomer is already in the list and so receives his own entry as well. The closing true
    // marks entries of the snapshot, false a live arrival.
    for (auto& other : r.players)
        send(p.id, PlayerEntered{PlayerListing{other.actor, other.nickname, false, other.properties}, true});
    for (auto& [id, o] : r.objects)
        send(p.id, ObjectCreated{o.creation, o.creator, o.owner, o.epoch, o.createdAtMs});
    for (auto& b : r.buffered)
        send(p.id, b.call);
    send(p.id, JoinComplete{});
    // The newcomer is left out because the snapshot has already told him of himself.
    toRoom(r, PlayerEntered{PlayerListing{pl.actor, pl.nickname, false, {}}, false}, pl.actor);
    log_.info(str("relay: peer ", p.id, " joined \"", r.name, "\" as actor ", pl.actor));
    markLobby(r.lobby);
    (void)now;
}

void Relay::leaveRoom(Peer& p, double) {
    if (!p.room) return;
    RelayRoom& r = *p.room;
    const int32_t actor = p.actor;
    // The peer is unhooked and taken out of the room's players first, so nothing sent to the room
    // below reaches him; r and actor keep what the rest of the work needs.
    p.room = nullptr;
    p.actor = 0;
    r.players.erase(
        std::remove_if(r.players.begin(), r.players.end(), [&](auto& x) { return x.actor == actor; }),
        r.players.end());
    markLobby(r.lobby);
    if (r.players.empty()) {
        log_.info(str("relay: room \"", r.name, "\" closed (empty)"));
        config_.directory->release(r.lobby, r.name);
        // An empty lobby goes too: nothing walks entries that nobody uses.
        if (auto l = lobbies_.find(r.lobby); l != lobbies_.end()) {
            // Destroys the room, so r must not be used after this; that is why the branch returns.
            l->second.erase(r.name);
            if (l->second.empty()) lobbies_.erase(l);
        }
        return;
    }
    // The leaver's own objects go, and with them every buffered call on them; his calls on objects that
    // outlive him (room objects, other players' characters) stay, for they hold lasting state that a
    // later joiner must replay. Objects he only drove return to the room.
    std::vector<int32_t> gone;
    // The ids are collected first so that removing objects does not disturb the walk over them.
    for (auto& [id, o] : r.objects)
        if (o.creator == actor) gone.push_back(id);
    for (int32_t id : gone)
        removeObject(r, id, 0);
    r.dropPendingOf(actor);
    toRoom(r, PlayerLeft{actor});
    // Each object returns to its creator, who is still present because a leaver's own objects went
    // above. If actor 3 drove an object made by actor 2, it goes back to 2; one with creator 0
    // gets owner 0, the room.
    for (auto& [id, o] : r.objects)
        if (o.owner == actor) changeOwner(r, id, o, o.creator);
    // Last, so that objects just returned to the room are among those chooseMaster hands to the
    // new master.
    if (r.master == actor) chooseMaster(r);
}

// Newcomers are appended, so the front player is the one who has been in the room longest. When 1
// leaves a room of 1, 2 and 3, actor 2 takes over and the term rises by one; when 3 leaves,
// nothing changes.
void Relay::chooseMaster(RelayRoom& r) {
    const int32_t next = r.players.empty() ? 0 : r.players.front().actor;
    if (next == r.master) return;
    const bool handOver = r.master != 0;
    r.master = next;
    ++r.masterTerm;
    if (!handOver) return;  // the first master is announced in the join snapshot
    toRoom(r, MasterChanged{r.master, r.masterTerm});
    // Room objects now follow the new master: a new epoch, so the old master's late stream data is dropped.
    for (auto& [id, o] : r.objects)
        if (o.owner == 0) changeOwner(r, id, o, 0);
}

void Relay::flushLobbies() {
    // This pass publishes before the next one reads lists. A false entry comes from refreshLobbies
    // and asks only for a new look at the directory, so there is nothing of this relay's to
    // publish.
    for (auto& [lobby, dirty] : dirtyLobbies_) {
        if (!dirty) continue;
        int32_t online = 0;
        for (auto& [id, p] : peers_)
            if (p->welcomed && p->lobby == lobby) ++online;
        // Zero is reported too, since that is how the directory learns that this relay's last
        // player has gone.
        config_.directory->setOnline(lobby, config_.relayId, online);
        if (auto l = lobbies_.find(lobby); l != lobbies_.end())
            for (auto& [name, r] : l->second)
                config_.directory->publish(lobby, r->listing(), r->visible);
    }
    for (auto& entry : dirtyLobbies_) {
        const std::string& lobby = entry.first;
        const bool dirty = entry.second;
        const bool anyone =
            std::any_of(peers_.begin(), peers_.end(), [&](auto& kv) { return kv.second->lobby == lobby; });
        // Without peers there is nobody to send to, and the remembered list is dropped so that
        // lastListSent_ does not grow with abandoned lobbies.
        if (!anyone) {
            lastListSent_.erase(lobby);
            continue;
        }
        RoomList list = roomList(lobby);
        auto bytes = encodeMessage(list);
        // A refresh that changes nothing is not sent again.
        if (!dirty && bytes.ok() && lastListSent_[lobby] == *bytes) continue;
        if (bytes.ok()) lastListSent_[lobby] = *bytes;
        for (auto& [id, p] : peers_)
            if (p->welcomed && p->inLobby && !p->room && p->lobby == lobby) send(id, list);
    }
    dirtyLobbies_.clear();
}

// Rooms on other relays change without marking a lobby here, so lobbies with a waiting peer are
// queued at intervals. With an interval of 1000 ms, a call at 5000 sets the next for 6000 and one
// at 5900 does nothing. try_emplace leaves an entry already marked true as it is.
void Relay::refreshLobbies(double now) {
    if (now < nextDirectoryRefreshMs_) return;
    nextDirectoryRefreshMs_ = now + config_.directoryRefreshMs;
    for (auto& [id, p] : peers_)
        if (p->welcomed && p->inLobby && !p->room) dirtyLobbies_.try_emplace(p->lobby, false);
}

// Read from the directory and not from lobbies_, so that rooms held by other relays are included.
RoomList Relay::roomList(const std::string& lobby) const {
    return config_.directory->list(lobby, netlimits::kMaxRoomsListed);
}

}  // namespace sk
