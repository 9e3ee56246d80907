// NetworkClient: connection, lobby, rooms, players, properties, message dispatch and the clocks.
#include "platform/net/NetworkClient.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkView.h"
#include "platform/net/PropertyRules.h"

namespace sk {

NetworkClient& Component::network() const {
    return world().system<NetworkClient>();
}

NetworkClient::NetworkClient(World& world) : world_(world) {}

// Closes the transport directly instead of going through Disconnect: queued messages are not
// flushed, and no callback runs while the client is being torn down.
NetworkClient::~NetworkClient() {
    if (transport_) transport_->disconnect();
}

void NetworkClient::emit(const std::function<void(INetworkCallbacks&)>& f) {
    // The listeners are looked for again only after the object tree changed: a frame with a hundred
    // property changes does not walk every component a hundred times.
    if (callbacksGeneration_ != world_.structureGeneration()) {
        // The raw callback pointer is stored next to a Ref to the same component, because only the
        // Ref can tell later whether the component still exists.
        callbacks_.clear();
        for (auto& o : world_.objects())
            for (auto& c : o->components())
                if (auto* cb = dynamic_cast<INetworkCallbacks*>(c.get()))
                    callbacks_.emplace_back(c.get(), cb);
        callbacksGeneration_ = world_.structureGeneration();
    }
    // A copy: a callback may create or destroy listeners.
    const std::vector<std::pair<Ref<Component>, INetworkCallbacks*>> targets = callbacks_;
    // The Ref is tested again before each call because an earlier listener may have destroyed or
    // disabled a later one. A listener added during the loop is not in the copy and first hears
    // the next event.
    for (auto& [ref, cb] : targets)
        if (ref && ref->isActiveAndEnabled() && !ref->gameObject()->destroying()) f(*cb);
}

// ---- connection ----

bool NetworkClient::Connect(const std::string& region, const std::string& appVersion) {
    if (!connector_) {
        world_.log().error("network: Connect needs a connector (no network configured)");
        return false;
    }
    // The old session is closed first so that its room, queues and transport are gone before the
    // new one starts. Its OnLeftRoom and OnDisconnected are only queued here; beforeUpdate runs
    // them ahead of the new connection's Welcome.
    if (state_ != ClientState::Disconnected) Disconnect();
    region_ = region;
    appVersion_ = appVersion;
    transport_ = connector_->openFor(region);
    state_ = ClientState::Connecting;
    world_.log().info(str("network: connecting to region ", region, " with version ", appVersion));
    // True means only that connecting has begun. The state stays Connecting until Welcome is
    // dispatched.
    return true;
}

void NetworkClient::Disconnect() {
    if (state_ == ClientState::Disconnected) return;
    if (transport_) {
        // Messages still waiting for the next send tick go out now, since lostConnection empties
        // the queue.
        for (auto& [m, d] : outbound_)
            sendNow(m, d);
        outbound_.clear();
        transport_->disconnect();
    }
    lostConnection("disconnected by the client");
}

void NetworkClient::lostConnection(const std::string& reason) {
    // Must be read before the state changes below, because inRoom() depends on state_ and the
    // queued event needs to know whether to report OnLeftRoom.
    const bool wasInRoom = inRoom();
    clearRoom();
    movedJoin_.reset();
    joinPassword_.clear();
    state_ = ClientState::Disconnected;
    inLobby_ = false;
    inbound_.clear();
    outbound_.clear();
    transport_.reset();
    havePong_ = false;
    world_.log().info(str("network: disconnected: ", reason));
    // The callbacks wait for beforeUpdate, so game code that calls Disconnect is not re-entered
    // from inside its own call. The flag and the reason are captured by value because they outlive
    // this call.
    localEvents_.push_back([this, wasInRoom, reason] {
        if (wasInRoom) emit([](INetworkCallbacks& cb) { cb.OnLeftRoom(); });
        emit([&](INetworkCallbacks& cb) { cb.OnDisconnected(reason); });
    });
}

bool NetworkClient::JoinLobby() {
    if (!connected()) {
        world_.log().warning("network: JoinLobby needs a connection");
        return false;
    }
    // The message type needs its sk:: qualifier here, as inside the class the plain name finds the
    // method.
    return send(sk::JoinLobby{});
}

void NetworkClient::setNickName(const std::string& name) {
    // The limit counts bytes, not characters. The local player's entry is changed at once, without
    // waiting for the relay; before a connection is up the name is just kept, and Hello carries
    // it.
    nickName_ = name.size() > netlimits::kMaxNameBytes ? name.substr(0, netlimits::kMaxNameBytes) : name;
    if (inRoom())
        if (auto it = players_.find(localActor_); it != players_.end()) it->second.nickName = nickName_;
    if (connected()) send(SetNickname{nickName_});
}

// ---- rooms ----

bool NetworkClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (state_ != ClientState::ConnectedToMaster) {
        world_.log().warning(
            str("network: CreateRoom \"", name, "\" needs a connection outside of any room"));
        return false;
    }
    sk::CreateRoom m{name,
                     options.maxPlayers,
                     options.isOpen,
                     options.isVisible,
                     options.customRoomProperties,
                     options.customRoomPropertiesForLobby,
                     options.password};
    // Sent before any state changes, so a message that cannot be encoded leaves the client in
    // ConnectedToMaster, free to try again.
    if (!send(m)) return false;
    creatingRoom_ = true;
    state_ = ClientState::Joining;
    // A copy of the request is kept so that endFrame can send it again if the relay answers
    // RateLimited.
    entering_ = m;
    enterRetries_ = 0;
    return true;
}

bool NetworkClient::JoinRoom(const std::string& name, const std::string& password) {
    if (state_ != ClientState::ConnectedToMaster) {
        world_.log().warning(str("network: JoinRoom \"", name, "\" needs a connection outside of any room"));
        return false;
    }
    if (!send(sk::JoinRoom{name, password})) return false;
    // Kept apart from the request because a RoomElsewhere answer moves the join to another relay,
    // where the password is needed again. The move counter starts over with each join the game
    // asks for.
    joinPassword_ = password;
    joinMoves_ = 0;
    creatingRoom_ = false;
    state_ = ClientState::Joining;
    entering_ = sk::JoinRoom{name, password};
    enterRetries_ = 0;
    return true;
}

bool NetworkClient::LeaveRoom() {
    if (!inRoom()) return false;
    send(sk::LeaveRoom{});
    // Local state is dropped at once without waiting for an answer. The callbacks follow in the
    // next beforeUpdate, and OnConnectedToMaster is among them because the client may now create
    // or join a room again.
    clearRoom();
    state_ = ClientState::ConnectedToMaster;
    localEvents_.push_back([this] {
        emit([](INetworkCallbacks& cb) { cb.OnLeftRoom(); });
        emit([](INetworkCallbacks& cb) { cb.OnConnectedToMaster(); });
    });
    return true;
}

void NetworkClient::clearRoom() {
    // Objects that came through the network go with the room; objects placed in scenes stay.
    for (auto& [id, ref] : views_)
        if (ref && ref->networked_) {
            // Clearing the flag marks the view for the erase_if below, so the map is not changed
            // by this loop itself while it is being walked.
            ref->registered_ = false;
            world_.destroy(ref->gameObject());
        }
    std::erase_if(views_, [](auto& kv) { return !kv.second || !kv.second->registered_; });
    for (auto& [id, ref] : views_) {
        // Views of scene objects stay registered, but must not carry an owner or epoch from this
        // room into the next.
        ref->owner_ = 0;
        ref->epoch_ = 0;
    }
    players_.clear();
    buffered_.clear();
    bufferedQuota_ = 0;
    room_ = NetRoom{};
    localActor_ = 0;
    masterActor_ = 0;
    masterTerm_ = 0;
    joinAnnounced_ = false;
    creatingRoom_ = false;
    entering_.reset();
    enterRetryAt_ = 0;
    // Messages of the room we left that still wait are of no use now.
    std::erase_if(inbound_, [](const NetMessage& m) {
        // What stays concerns the connection or the lobby. With a PlayerLeft, a RoomList and a
        // StreamBundle waiting, only the RoomList remains. This can run in the middle of
        // beforeUpdate's dispatch loop, which therefore checks the queue again.
        return !std::holds_alternative<Welcome>(m) && !std::holds_alternative<LobbyJoined>(m) &&
               !std::holds_alternative<RoomList>(m) && !std::holds_alternative<Kicked>(m);
    });
}

// ---- players ----

const NetPlayer& NetworkClient::localPlayer() const {
    // The reference points into players_ while in a room and to the shared offline player
    // otherwise, so copy it rather than keep it across frames.
    if (auto it = players_.find(localActor_); it != players_.end()) return it->second;
    // Outside of a room the local player is only a nickname.
    offlinePlayer_.nickName = nickName_;
    offlinePlayer_.isLocal = true;
    return offlinePlayer_;
}

std::vector<NetPlayer> NetworkClient::playerList() const {
    std::vector<NetPlayer> out;
    // The map is ordered by key, so the copies come out by ascending actor number.
    for (auto& [a, p] : players_)
        out.push_back(p);
    return out;
}

std::vector<NetPlayer> NetworkClient::otherPlayers() const {
    std::vector<NetPlayer> out;
    for (auto& [a, p] : players_)
        if (a != localActor_) out.push_back(p);
    return out;
}

const NetPlayer* NetworkClient::findPlayer(int actorNumber) const {
    auto it = players_.find(actorNumber);
    // The pointer is good only until that player leaves or the room is cleared; null means that
    // the actor is not known here.
    return it == players_.end() ? nullptr : &it->second;
}

const NetPlayer* NetworkClient::masterClient() const {
    return findPlayer(masterActor_);
}

NetPlayer NetworkClient::playerOrUnknown(int actorNumber) const {
    if (auto* p = findPlayer(actorNumber)) return *p;
    // Covers an actor who has already left or was never listed: the result carries the number and
    // otherwise default fields, so callers need no null check.
    NetPlayer p;
    p.actorNumber = actorNumber;
    return p;
}

NetPlayer resolvePlayer(const MessageInfo& info, int actorNumber) {
    if (info.network) return info.network->playerOrUnknown(actorNumber);
    NetPlayer p;
    p.actorNumber = actorNumber;
    return p;
}

void NetworkClient::refreshMasterFlags() {
    // The flag in each player is derived from masterActor_ and has to be recomputed whenever that
    // changes.
    for (auto& [a, p] : players_)
        p.isMasterClient = a == masterActor_;
}

// ---- properties ----

bool NetworkClient::SetRoomProperties(const PropertyTable& properties, const PropertyTable* expected) {
    if (!requireRoom("SetRoomProperties")) return false;
    if (properties.count(kRoomPasswordKey)) {
        world_.log().error(str("network: room properties not written: \"", kRoomPasswordKey,
                               "\" is the room's password, set when the room is created"));
        return false;
    }
    // The relay's quotas, checked here too: a write applied locally must not be refused later.
    auto merged = mergedWithinQuota(room_.customProperties, properties);
    // The lobby check needs the merged table, so it runs only when the merge succeeded; otherwise
    // an empty Status stands in and the merge error is the one reported.
    Status lobby =
        merged.ok() ? checkLobbyQuota(lobbyProperties(*merged, room_.propertiesListedInLobby)) : Status{};
    if (!merged.ok() || !lobby.ok()) {
        world_.log().error(
            str("network: room properties not written: ", merged.ok() ? lobby.error() : merged.error()));
        return false;
    }
    // Actor number 0 addresses the room itself; on(PropertiesChanged) reads it the same way.
    if (!send(SetProperties{0, properties, expected ? *expected : PropertyTable{}})) return false;
    // A plain write shows locally at once. A write with expected values may still lose to another
    // client, so the local table waits for PropertiesChanged.
    if (!expected || expected->empty()) room_.customProperties = std::move(*merged);
    return true;
}

bool NetworkClient::SetPlayerProperties(const PropertyTable& properties, const PropertyTable* expected) {
    if (!requireRoom("SetPlayerProperties")) return false;
    // Indexing creates the local entry if the player's own PlayerEntered has not been dispatched
    // yet. That handler later merges what was written here over the relay's values.
    auto merged = mergedWithinQuota(players_[localActor_].customProperties, properties);
    if (!merged.ok()) {
        world_.log().error(str("network: player properties not written: ", merged.error()));
        return false;
    }
    if (!send(SetProperties{localActor_, properties, expected ? *expected : PropertyTable{}})) return false;
    if (!expected || expected->empty()) players_[localActor_].customProperties = std::move(*merged);
    return true;
}

bool NetworkClient::requireRoom(const char* what) {
    if (inRoom()) return true;
    world_.log().warning(str("network: ", what, " needs a room"));
    return false;
}

// ---- sending ----

bool NetworkClient::send(const NetMessage& m, Delivery d) {
    if (!transport_) return false;
    // Checked now so that the caller hears of a bad message at once.
    auto bytes = encodeMessage(m);
    if (!bytes.ok()) {
        world_.log().error(str("network: not sent: ", bytes.error()));
        return false;
    }
    // The message is queued, not its bytes; sendNow encodes it again when endFrame flushes. True
    // therefore means accepted for sending, not delivered.
    outbound_.emplace_back(m, d);
    return true;
}

void NetworkClient::sendNow(const NetMessage& m, Delivery d) {
    // Goes past the queue and the send rate. An encoding failure is dropped without a log line, as
    // queued messages have already passed the check in send.
    auto bytes = encodeMessage(m);
    if (bytes.ok() && transport_) transport_->send(std::move(*bytes), d);
}

// ---- the frame hooks ----

void NetworkClient::beforeUpdate() {
    if (transport_) {
        // Each frame has a fixed order: poll the transport, run queued local events, then dispatch
        // waiting messages. Pongs are handled during the poll, so the clock keeps being measured
        // while message delivery is paused.
        events_.clear();
        transport_->poll(events_);
        for (auto& e : events_) {
            if (e.kind == TransportEvent::Kind::Connected) {
                // Hello has to be the first message on a new connection, as it carries the
                // versions, region and nickname. The Ping right behind it gives the clock an early
                // first sample.
                sendNow(Hello{netlimits::kProtocolVersion, appVersion_, region_, nickName_},
                        Delivery::Reliable);
                sendNow(Ping{transport_->nowMs()}, Delivery::Reliable);
            } else if (e.kind == TransportEvent::Kind::Disconnected) {
                lostConnection(e.reason.empty() ? "connection lost" : e.reason);
                // lostConnection has released the transport, which notePong would use, so the
                // remaining events of this poll are abandoned.
                break;
            } else {
                auto m = decodeMessage(e.data);
                if (!m.ok()) {
                    world_.log().warning(str("network: ignored a malformed message: ", m.error()));
                    continue;
                }
                if (auto* pong = std::get_if<Pong>(&*m))
                    notePong(*pong);
                else
                    inbound_.push_back(std::move(*m));
            }
        }
    }
    // The list is taken out before it runs, so events that a callback adds, for example by calling
    // LeaveRoom, wait for the next frame instead of changing the list being walked.
    auto local = std::exchange(localEvents_, {});
    for (auto& f : local)
        f();
    while (isMessageQueueRunning && !inbound_.empty()) {
        announceJoinIfDue(&inbound_.front());
        // The joined-room event may pause delivery, or leave the room and so drop what waits.
        if (!isMessageQueueRunning || inbound_.empty()) break;
        // Moved out of the queue before dispatch because a handler may clear the queue. The local
        // copy also keeps data alive that callbacks receive by reference, such as changed
        // properties.
        NetMessage m = std::move(inbound_.front());
        inbound_.pop_front();
        dispatch(m);
    }
}

void NetworkClient::endFrame() {
    if (!transport_) return;
    const double now = transport_->nowMs();
    if (state_ == ClientState::Joining && entering_ && enterRetryAt_ != 0 && now >= enterRetryAt_) {
        // Zero means that no retry is scheduled. Cleared before sending, so one refusal leads to
        // one repeat.
        enterRetryAt_ = 0;
        send(*entering_);
    }
    if (connected() && now >= nextPingAt_) {
        sendNow(Ping{now}, Delivery::Reliable);
        nextPingAt_ = now + 1000;
    }
    if (inRoom() && now >= nextSerializeAt_) {
        // The next slot counts from the previous slot, not from now, so frame jitter does not
        // lower the rate; max with now stops a burst of catching up after a stall. At rate 10 with
        // a slot at 1000 ms, running at 1016 gives 1100, while running at 1500 gives 1500. The
        // inner max prevents a division by zero.
        nextSerializeAt_ = std::max(nextSerializeAt_ + 1000.0 / std::max(1, serializationRate), now);
        serializeViews();
    }
    if (now >= nextSendAt_) {
        // Same scheme as above: at rate 20 a slot at 1000 ms that runs at 1010 is followed by one
        // at 1050. The whole queue goes out in order.
        nextSendAt_ = std::max(nextSendAt_ + 1000.0 / std::max(1, sendRate), now);
        for (auto& [m, d] : outbound_)
            sendNow(m, d);
        outbound_.clear();
    }
}

void NetworkClient::notePong(const Pong& m) {
    const double now = transport_->nowMs();
    const double rtt = std::max(0.0, now - m.clientTimeMs);
    // The first sample is taken as it is; later ones count for a fifth, which damps spikes. An
    // average of 50 ms and a new sample of 100 ms give 60 ms.
    rttMs_ = havePong_ ? rttMs_ * 0.8 + rtt * 0.2 : rtt;
    // The relay read its clock about half a round trip ago.
    const double offset = m.serverTimeMs + rtt / 2 - now;
    serverOffsetMs_ = havePong_ ? serverOffsetMs_ * 0.8 + offset * 0.2 : offset;
    havePong_ = true;
}

double NetworkClient::time() const {
    // Without a transport there is no transport clock, so the world's unscaled time is used,
    // converted from seconds to milliseconds.
    const double now = transport_ ? transport_->nowMs() : world_.time().unscaledTime * 1000.0;
    return (now + serverOffsetMs_) / 1000.0;
}

// ---- incoming ----

void NetworkClient::dispatch(const NetMessage& m) {
    // Overload resolution picks the handler: an exact non-template overload wins, and any other
    // message type falls to the template below.
    std::visit([&](const auto& x) { on(x); }, m);
}

template <class M>
void NetworkClient::on(const M&) {
    world_.log().warning(str("network: ignored ", messageName(NetMessage{M{}}), " (a relay never sends it)"));
}

void NetworkClient::on(const Welcome& m) {
    if (state_ != ClientState::Connecting) return;
    state_ = ClientState::ConnectedToMaster;
    // A rough first estimate that ignores travel time. It is skipped if a Pong has already given a
    // better one.
    if (!havePong_) serverOffsetMs_ = m.serverTimeMs - transport_->nowMs();
    world_.log().info(str("network: connected to the relay as peer ", m.peerId));
    // Set by on(RoomElsewhere) when a join continues on another relay. entering_ still holds the
    // request, so a RateLimited answer from the new relay is retried as well.
    if (auto moved = std::exchange(movedJoin_, std::nullopt)) {
        // Still the same region's lobby: the game hears only how the join ends.
        if (moved->inLobby) send(sk::JoinLobby{});
        send(sk::JoinRoom{moved->name, moved->password});
        joinPassword_ = moved->password;
        state_ = ClientState::Joining;
        return;
    }
    emit([](INetworkCallbacks& cb) { cb.OnConnectedToMaster(); });
    // The state is read again because a listener may have created or joined a room, or
    // disconnected, during the callback above.
    if (autoJoinLobby && state_ == ClientState::ConnectedToMaster && !inLobby_) JoinLobby();
}

void NetworkClient::on(const Kicked& m) {
    world_.log().warning(
        str("network: the relay closed the connection (", netErrorName(m.code), "): ", m.reason));
    if (transport_) transport_->disconnect();
    // Local events for this frame have already run, so OnDisconnected arrives in the next one. The
    // cleared queue also ends the dispatch loop.
    lostConnection(m.reason);
}

void NetworkClient::on(const RoomElsewhere& m) {
    if (state_ != ClientState::Joining || creatingRoom_) return;
    // Relays whose lobby readings disagree for a moment must not pass a join around for ever.
    constexpr int kMaxMoves = 3;
    // The counter allows moves at 0, 1 and 2; a fourth redirect is reported as a failure, just
    // like an address the connector cannot open.
    auto there = connector_ && joinMoves_ < kMaxMoves ? connector_->openAt(m.address) : nullptr;
    if (!there) {
        state_ = ClientState::ConnectedToMaster;
        const std::string why = joinMoves_ >= kMaxMoves
                                    ? str("room \"", m.name, "\" was passed on from relay to relay ",
                                          joinMoves_, " times; try again")
                                    : str("room \"", m.name, "\" is on the relay at ", m.address,
                                          ", which this client cannot reach");
        joinMoves_ = 0;
        joinPassword_.clear();
        world_.log().warning(str("network: ", why));
        emit([&](INetworkCallbacks& cb) { cb.OnJoinRoomFailed(NetError::RoomNotFound, why); });
        return;
    }
    world_.log().info(
        str("network: room \"", m.name, "\" is on the relay at ", m.address, ": joining it there"));
    // Everything that on(Welcome) needs to resume on the new relay. The lobby flag is saved here
    // because it is reset below.
    movedJoin_ = MovedJoin{m.name, std::exchange(joinPassword_, {}), inLobby_};
    ++joinMoves_;
    // Flushed to the old relay, for which these messages were queued, before its transport is
    // replaced.
    for (auto& [msg, d] : outbound_)
        sendNow(msg, d);
    outbound_.clear();
    transport_->disconnect();
    transport_ = std::move(there);
    state_ = ClientState::Connecting;
    inLobby_ = false;
    // The new relay has its own clock, so its first Pong must replace the averages rather than be
    // blended into them.
    havePong_ = false;
}

void NetworkClient::on(const LobbyJoined&) {
    inLobby_ = true;
    emit([](INetworkCallbacks& cb) { cb.OnJoinedLobby(); });
}

void NetworkClient::on(const RoomList& m) {
    // The message replaces the whole list, so a room missing from it is gone; entries taken from
    // GetRoomList do not survive an update.
    roomList_.clear();
    for (auto& r : m.rooms)
        roomList_.push_back(
            RoomInfo{r.name, r.playerCount, r.maxPlayers, r.open, r.hasPassword, r.properties});
    countOfRooms_ = m.roomCount;
    countOfPlayersInRooms_ = m.playersInRooms;
    countOfPlayersOnline_ = m.playersOnline;
    emit([](INetworkCallbacks& cb) { cb.OnRoomListUpdate(); });
}

void NetworkClient::on(const Refused& m) {
    world_.log().warning(str("network: ", netErrorName(m.code), ": ", m.message));
    if (m.operation == NetOperation::CreateRoom || m.operation == NetOperation::JoinRoom) {
        // A late refusal for an attempt that has already ended must not change the state.
        if (state_ != ClientState::Joining) return;
        // A busy relay turns the request away for now: asked again after a growing pause before the
        // failure is reported.
        if (m.code == NetError::RateLimited && entering_ && enterRetries_ < kEnterRetries) {
            const double now = transport_ ? transport_->nowMs() : 0;
            // The pause doubles each time: 250, 500, 1000 and 2000 ms. The state stays Joining
            // meanwhile, and a fifth refusal is reported as a failure.
            enterRetryAt_ = now + kEnterRetryMs * static_cast<double>(1 << enterRetries_);
            ++enterRetries_;
            world_.log().info(str("network: trying again in ", enterRetryAt_ - now, " ms"));
            return;
        }
        entering_.reset();
        state_ = ClientState::ConnectedToMaster;
        const bool create = m.operation == NetOperation::CreateRoom;
        creatingRoom_ = false;
        emit([&](INetworkCallbacks& cb) {
            if (create)
                cb.OnCreateRoomFailed(m.code, m.message);
            else
                cb.OnJoinRoomFailed(m.code, m.message);
        });
        return;
    }
    if (m.operation == NetOperation::Ownership && m.code == NetError::CompareFailed && m.viewId != 0) {
        if (auto* v = GetView(m.viewId)) {
            // A listener may destroy the view, so the Ref is checked again before each call.
            Ref<NetworkView> ref(v);
            emit([&](INetworkCallbacks& cb) {
                if (ref) cb.OnOwnershipRefused(*ref, m.message);
            });
        }
    }
    if (m.operation == NetOperation::Rpc && m.code == NetError::QuotaExceeded && m.viewId != 0) {
        // Another client's call took the last place first: ours is not in the relay's log after all.
        for (auto it = buffered_.rbegin(); it != buffered_.rend(); ++it)
            if (it->viewId == m.viewId && it->sender == localActor_) {
                // Converts the reverse iterator to a forward one at the same element: for index 2,
                // it.base() is at 3 and std::next(it).base() is at 2. The search runs from the
                // back so that the newest matching call goes, and must stop here because the erase
                // invalidates the iterators.
                buffered_.erase(std::next(it).base());
                break;
            }
    }
    if (m.operation == NetOperation::Instantiate && m.viewId != 0) {
        // The relay did not take our object: it must not live on here alone.
        if (auto* v = GetView(m.viewId)) {
            unregisterView(*v);
            world_.destroy(v->gameObject());
        }
    }
    // Reached by refusals other than those for creating or joining, including the ones handled
    // specially above, so a refused ownership request can raise two callbacks.
    emit([&](INetworkCallbacks& cb) { cb.OnOperationRefused(m.operation, m.code, m.message); });
}

void NetworkClient::on(const RoomJoined& m) {
    if (state_ != ClientState::Joining) return;
    joinPassword_.clear();
    state_ = ClientState::InRoom;
    entering_.reset();
    enterRetryAt_ = 0;
    // OnJoinedRoom is not raised here because the player list is still empty. creatingRoom_ is
    // left set for announceJoinIfDue, which uses it to decide on OnCreatedRoom.
    joinAnnounced_ = false;
    room_ = NetRoom{m.name, 0, m.maxPlayers, m.open, m.visible, m.properties, m.lobbyKeys};
    localActor_ = m.actorNumber;
    masterActor_ = m.masterActor;
    // Starting from the room's current term makes on(MasterChanged) ignore changes that this
    // snapshot already includes.
    masterTerm_ = m.masterTerm;
    players_.clear();
    buffered_.clear();
    bufferedQuota_ = static_cast<size_t>(m.bufferedCallQuota);
    nextViewSlot_ = 1;
    world_.log().info(str("network: in room \"", m.name, "\" as player #", m.actorNumber));
}

void NetworkClient::announceJoinIfDue(const NetMessage* next) {
    // Announced once the snapshot's player list is complete, before the first message after it
    // (objects, calls or the end of the snapshot), however the messages were split into packets.
    if (!inRoom() || joinAnnounced_) return;
    auto* p = std::get_if<PlayerEntered>(next);
    if (p && p->snapshot) return;
    // Both flags are settled before the callbacks, because a listener may leave the room and
    // clearRoom then resets them for the next join.
    joinAnnounced_ = true;
    const bool created = creatingRoom_;
    creatingRoom_ = false;
    if (created) emit([](INetworkCallbacks& cb) { cb.OnCreatedRoom(); });
    emit([](INetworkCallbacks& cb) { cb.OnJoinedRoom(); });
}

void NetworkClient::on(const PlayerEntered& m) {
    if (!inRoom()) return;
    NetPlayer p;
    p.actorNumber = m.player.actorNumber;
    p.nickName = m.player.nickname;
    p.isInactive = m.player.inactive;
    p.customProperties = m.player.properties;
    p.isLocal = p.actorNumber == localActor_;
    p.isMasterClient = p.actorNumber == masterActor_;
    // Properties that this client wrote before its own entry arrived are laid over the relay's
    // values, so the replacement below does not lose them.
    if (p.isLocal) mergeProperties(p.customProperties, players_[localActor_].customProperties);
    players_[p.actorNumber] = p;
    room_.playerCount = static_cast<int>(players_.size());
    // Players in the snapshot were there before us and are covered by OnJoinedRoom; only later
    // arrivals are announced one by one.
    if (!m.snapshot) emit([&](INetworkCallbacks& cb) { cb.OnPlayerEnteredRoom(p); });
}

// Nothing to do here: its arrival at the front of the queue already makes announceJoinIfDue raise
// OnJoinedRoom, even when no objects or calls came before it.
void NetworkClient::on(const JoinComplete&) {}

void NetworkClient::on(const PlayerLeft& m) {
    if (!inRoom()) return;
    auto it = players_.find(m.actorNumber);
    if (it == players_.end()) return;
    // Copied before the erase, since listeners still need the player's name and properties.
    NetPlayer p = it->second;
    players_.erase(it);
    room_.playerCount = static_cast<int>(players_.size());
    emit([&](INetworkCallbacks& cb) { cb.OnPlayerLeftRoom(p); });
}

void NetworkClient::on(const NicknameChanged& m) {
    if (auto it = players_.find(m.actorNumber); inRoom() && it != players_.end())
        it->second.nickName = m.nickname;
}

void NetworkClient::on(const MasterChanged& m) {
    // Terms only move forward: at term 5, a message with term 4 or a repeated 5 is ignored, so a
    // stale change cannot bring back an earlier master.
    if (!inRoom() || m.term <= masterTerm_) return;
    masterActor_ = m.actorNumber;
    masterTerm_ = m.term;
    refreshMasterFlags();
    const NetPlayer master = playerOrUnknown(m.actorNumber);
    world_.log().info(str("network: master client is now ", master.ToString()));
    emit([&](INetworkCallbacks& cb) { cb.OnMasterClientSwitched(master); });
}

void NetworkClient::on(const PropertiesChanged& m) {
    if (!inRoom()) return;
    if (m.actorNumber == 0) {
        mergeProperties(room_.customProperties, m.properties);
        emit([&](INetworkCallbacks& cb) { cb.OnRoomPropertiesChanged(m.properties); });
        return;
    }
    auto it = players_.find(m.actorNumber);
    if (it == players_.end()) return;
    mergeProperties(it->second.customProperties, m.properties);
    // A copy, because a listener that leaves the room clears players_ and would leave a reference
    // dangling for the listeners after it.
    const NetPlayer p = it->second;
    emit([&](INetworkCallbacks& cb) { cb.OnPlayerPropertiesChanged(p, m.properties); });
}

}  // namespace sk
