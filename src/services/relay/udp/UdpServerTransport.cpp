// The relay's ENet host.
#include "services/relay/udp/UdpServerTransport.h"

#include <enet/enet.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Str.h"
#include "platform/net/NetLimits.h"

namespace sk {

namespace {

// Events taken in one service() call at most, so that sending is never starved by a flood.
constexpr int kMaxEventsPerService = 4096;
// Reads of the socket in one service() call (each takes up to 256 datagrams): the socket is drained
// every round, up to this.
constexpr int kMaxReadsPerService = 64;
// How often handshakes and unfinished messages are looked at.
constexpr double kSweepIntervalMs = 100;

bool connectedState(const ENetPeer* p) {
    return p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECT_LATER;
}

std::string addressText(const ENetAddress& a) {
    char host[64] = {};
    if (enet_address_get_host_ip(&a, host, sizeof host) != 0) return str("?:", a.port);
    return str(host, ":", a.port);
}

PeerId idOf(const ENetPeer* p) {
    return static_cast<PeerId>(reinterpret_cast<intptr_t>(p->data));
}

}  // namespace

struct UdpServerTransport::Impl {
    ENetHost* host = nullptr;
    Log* log = nullptr;
    UdpServerOptions options;
    UdpServerCounters* counters = nullptr;
    double timeoutMs = udp::kDefaultTimeoutMs;
    PeerId nextId = 1;
    std::map<PeerId, ENetPeer*> peers;
    std::map<PeerId, std::string> addresses;
    std::set<PeerId> closing;  // closed by us; the relay has been told already
    std::vector<TransportEvent> events;

    // Per slot: the connect it holds and since when, for slots not yet handed to the relay.
    struct Handshake {
        enet_uint32 connectId = 0;
        double sinceMs = -1;
    };
    std::vector<Handshake> handshakes;
    // Unfinished fragmented messages and when they were first seen.
    std::unordered_map<const ENetIncomingCommand*, double> unfinished;
    double nextSweepMs = 0;
    // Handshakes per address, counted once per service() call and kept up to date within it.
    std::unordered_map<enet_uint32, size_t> pendingByHost;
    bool pendingCounted = false;
    double lastFullLogMs = -1e9;
    uint64_t fullSinceLog = 0;

    void forget(PeerId id) {
        peers.erase(id);
        addresses.erase(id);
        closing.erase(id);
    }

    bool handedUp(const ENetPeer* p) const { return p->data != nullptr; }
    bool pending(const ENetPeer* p) const {
        return !handedUp(p) && p->state != ENET_PEER_STATE_DISCONNECTED && p->state != ENET_PEER_STATE_ZOMBIE;
    }

    // Whether a connect datagram from `from` may go on to the library.
    bool admitConnect(const ENetAddress& from) {
        if (!pendingCounted) {
            pendingByHost.clear();
            for (size_t i = 0; i < host->peerCount; ++i) {
                const ENetPeer* p = &host->peers[i];
                if (!pending(p)) continue;
                // A resend of a connect already under way is the library's to answer.
                if (p->address.host == from.host && p->address.port == from.port) return true;
                ++pendingByHost[p->address.host];
            }
            pendingCounted = true;
        }
        size_t& n = pendingByHost[from.host];
        if (n >= options.maxPendingPerAddress) {
            ++counters->droppedConnects;
            return false;
        }
        ++n;
        return true;
    }

    // Drops whole datagrams too large for the protocol at the head of the socket's queue (the library
    // would stop at each with an error). True when another datagram is waiting.
    bool dropOversized() {
        for (;;) {
            char c;
            ssize_t n = ::recv(host->socket, &c, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (n < 0) return false;
            if (static_cast<size_t>(n) <= ENET_PROTOCOL_MAXIMUM_MTU) return true;
            (void)::recv(host->socket, &c, 1, MSG_DONTWAIT);
            ++counters->droppedDatagrams;
        }
    }

    void noteFull(const std::string& from, const char* why) {
        ++counters->refusedFull;
        ++fullSinceLog;
        const double now = udp::monotonicMs();
        if (!log || now - lastFullLogMs < 1000) return;
        log->warning(str("relay: the relay is full (", why, "): refused ", fullSinceLog, " connect",
                         fullSinceLog == 1 ? "" : "s", ", the last from ", from));
        lastFullLogMs = now;
        fullSinceLog = 0;
    }

    // Closes a connected peer at once (its queues are freed now) and tells the relay.
    void drop(ENetPeer* p, const std::string& reason) {
        const PeerId id = idOf(p);
        if (log) log->warning(str("relay: peer ", id, " disconnected: ", reason));
        if (!closing.count(id))
            events.push_back(TransportEvent{TransportEvent::Kind::Disconnected, id, {}, reason});
        forget(id);
        p->data = nullptr;
        enet_peer_disconnect_now(p, udp::kClosedByRelay);
    }

    void sweep(double now) {
        if (now < nextSweepMs) return;
        nextSweepMs = now + kSweepIntervalMs;
        handshakes.resize(host->peerCount);
        std::unordered_set<const ENetIncomingCommand*> seen;
        std::vector<std::pair<size_t, ENetPeer*>> holders;
        size_t total = 0;
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* p = &host->peers[i];
            Handshake& h = handshakes[i];
            if (!pending(p)) h = {};
            if (pending(p)) {
                if (h.sinceMs < 0 || h.connectId != p->connectID) {
                    h = {p->connectID, now};
                } else if (now - h.sinceMs > options.handshakeTimeoutMs) {
                    enet_peer_reset(p);
                    ++counters->handshakesExpired;
                    h = {};
                }
                continue;
            }
            if (!handedUp(p) || !connectedState(p)) continue;
            total += p->totalWaitingData;
            bool late = false;
            for (size_t c = 0; c < p->channelCount; ++c) {
                ENetChannel& ch = p->channels[c];
                for (ENetList* list : {&ch.incomingReliableCommands, &ch.incomingUnreliableCommands}) {
                    for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list);
                         it = enet_list_next(it)) {
                        auto* cmd = reinterpret_cast<const ENetIncomingCommand*>(it);
                        if (cmd->fragmentsRemaining == 0) continue;
                        seen.insert(cmd);
                        auto [at, fresh] = unfinished.try_emplace(cmd, now);
                        if (!fresh && now - at->second > options.reassemblyTimeoutMs) late = true;
                    }
                }
            }
            if (late) {
                ++counters->reassemblyDropped;
                total -= p->totalWaitingData;
                drop(p, str("a message in fragments did not finish within ",
                            options.reassemblyTimeoutMs / 1000.0, " s"));
                continue;
            }
            if (p->totalWaitingData > 0) holders.emplace_back(p->totalWaitingData, p);
        }
        for (auto it = unfinished.begin(); it != unfinished.end();)
            it = seen.count(it->first) ? std::next(it) : unfinished.erase(it);
        // Past the cap for all peers, the peers holding the most go first.
        if (total > options.maxReassemblyBytes) {
            std::sort(holders.begin(), holders.end(), [](auto& a, auto& b) { return a.first > b.first; });
            for (auto& [bytes, p] : holders) {
                if (total <= options.maxReassemblyBytes) break;
                total -= bytes;
                ++counters->reassemblyDropped;
                drop(p, "the relay holds too much unfinished data; this peer held the most");
            }
        }
    }
};

namespace {
// The transport whose service() is running: the library's datagram hook has no user pointer.
thread_local UdpServerTransport::Impl* tServicing = nullptr;

// Sees every datagram before the library: connects past the handshakes allowed for their address are
// dropped here, before they take a slot.
int ENET_CALLBACK screenDatagram(ENetHost* host, ENetEvent*) {
    UdpServerTransport::Impl* m = tServicing;
    if (!m || m->host != host || host->receivedDataLength < 3) return 0;
    const enet_uint8* d = host->receivedData;
    const unsigned header = (unsigned{d[0]} << 8) | d[1];
    if (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;
    if ((header & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
    const size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (host->receivedDataLength <= at) return 0;
    if ((d[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return 0;
    return m->admitConnect(host->receivedAddress) ? 0 : 1;
}
}  // namespace

UdpServerTransport::UdpServerTransport() : impl_(std::make_unique<Impl>()) {}

Result<std::unique_ptr<UdpServerTransport>> UdpServerTransport::open(const UdpServerOptions& options,
                                                                     Log* log) {
    udp::ensureEnet();
    ENetAddress address{};
    if (options.bind.empty() || options.bind == "0.0.0.0" || options.bind == "*")
        address.host = ENET_HOST_ANY;
    else if (enet_address_set_host_ip(&address, options.bind.c_str()) != 0 &&
             enet_address_set_host(&address, options.bind.c_str()) != 0)
        return fail(str("cannot bind to \"", options.bind, "\": not an address of this machine"));
    address.port = options.port;
    if (options.maxPeers == 0 || options.maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return fail(str("max peers must be from 1 to ", ENET_PROTOCOL_MAXIMUM_PEER_ID));
    // Spare slots beyond the players: handshakes, and connects being told the relay is full.
    const size_t spare = std::clamp<size_t>(options.maxPeers / 16, 8, 64);
    const size_t slots = std::min<size_t>(options.maxPeers + spare, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    ENetHost* host = enet_host_create(&address, slots, udp::kChannelCount, 0, 0);
    if (!host)
        return fail(
            str("cannot listen on UDP ", options.bind, ":", options.port, " (in use, or not allowed)"));
    // A little over the message limit reaches the relay and is refused with a reason; far past it
    // ENet drops the fragments and the sender times out.
    host->maximumPacketSize = 2 * netlimits::kMaxMessageBytes;
    // One socket takes every player's datagrams: ENet's 256 KB receive buffer overflowed when a thousand
    // players connected at once, and handshakes lost that way outlasted the timeout (joins lost under load).
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    host->maximumWaitingData = std::max(options.maxReassemblyBytesPerPeer, size_t{1});
    host->intercept = screenDatagram;
    std::unique_ptr<UdpServerTransport> t(new UdpServerTransport());
    t->impl_->host = host;
    t->impl_->options = options;
    t->impl_->counters = &t->counters_;
    t->impl_->log = log;
    t->impl_->timeoutMs = std::max(100.0, options.peerTimeoutMs);
    return t;
}

UdpServerTransport::~UdpServerTransport() {
    if (impl_->host) enet_host_destroy(impl_->host);
}

uint16_t UdpServerTransport::port() const {
    ENetAddress a{};
    if (enet_socket_get_address(impl_->host->socket, &a) != 0) return impl_->host->address.port;
    return a.port;
}

size_t UdpServerTransport::peerCount() const {
    return impl_->peers.size();
}

size_t UdpServerTransport::pendingCount() const {
    size_t n = 0;
    for (size_t i = 0; i < impl_->host->peerCount; ++i)
        n += impl_->pending(&impl_->host->peers[i]);
    return n;
}

size_t UdpServerTransport::waitingBytes() const {
    size_t n = 0;
    for (size_t i = 0; i < impl_->host->peerCount; ++i)
        n += impl_->host->peers[i].totalWaitingData;
    return n;
}

std::string UdpServerTransport::peerAddress(PeerId peer) const {
    auto it = impl_->addresses.find(peer);
    return it == impl_->addresses.end() ? std::string{} : it->second;
}

double UdpServerTransport::nowMs() const {
    return udp::monotonicMs();
}

void UdpServerTransport::service(int waitMs) {
    Impl& m = *impl_;
    tServicing = &m;
    m.pendingCounted = false;
    ENetEvent ev;
    int n = 0;
    int reads = 1;
    m.dropOversized();
    udp::syncClock();
    int r = enet_host_service(impl_->host, &ev, static_cast<enet_uint32>(std::max(0, waitMs)));
    for (;;) {
        if (r < 0) {
            // A datagram the library could not read (too large for it): dropped, and reading goes on.
            ++counters_.droppedDatagrams;
        } else if (r > 0) {
            handle(ev);
            if (++n >= kMaxEventsPerService) break;
            // What the last read brought in is handed out first, without touching the socket again (each
            // service call walks every peer).
            r = enet_host_check_events(impl_->host, &ev);
            if (r > 0) continue;
        }
        // Then the socket is read again while it holds more, so that one round drains it.
        if (reads >= kMaxReadsPerService || !m.dropOversized()) break;
        r = enet_host_service(impl_->host, &ev, 0);
        ++reads;
    }
    m.sweep(nowMs());
    tServicing = nullptr;
}

void UdpServerTransport::handle(ENetEvent& ev) {
    Impl& m = *impl_;
    {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                const std::string from = addressText(ev.peer->address);
                size_t open = 0, fromThere = 0;
                for (auto& [pid, peer] : m.peers) {
                    if (m.closing.count(pid)) continue;
                    ++open;
                    fromThere += peer->address.host == ev.peer->address.host;
                }
                if (open >= m.options.maxPeers || fromThere >= m.options.maxPeersPerAddress) {
                    m.noteFull(from, open >= m.options.maxPeers ? "every player slot is taken"
                                                                : "too many players from one address");
                    // Told why, briefly: the slot comes back when it is acknowledged or soon after.
                    enet_peer_timeout(ev.peer, 4, 500, 1000);
                    enet_peer_disconnect(ev.peer, udp::kRelayFull);
                    break;
                }
                const PeerId id = impl_->nextId++;
                ev.peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));
                const auto timeout = static_cast<enet_uint32>(impl_->timeoutMs);
                enet_peer_timeout(ev.peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
                enet_peer_ping_interval(ev.peer, std::min<enet_uint32>(ENET_PEER_PING_INTERVAL, timeout / 4));
                // Streams are bounded by the relay's own limits; ENet's throttle would drop them on jitter.
                enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                impl_->peers[id] = ev.peer;
                impl_->addresses[id] = addressText(ev.peer->address);
                if (impl_->log)
                    impl_->log->info(str("relay: peer ", id, " connected from ", impl_->addresses[id]));
                impl_->events.push_back(TransportEvent{TransportEvent::Kind::Connected, id, {}, {}});
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const PeerId id = idOf(ev.peer);
                if (id != 0 && !impl_->closing.count(id)) {
                    ++counters_.datagramsIn;
                    counters_.bytesIn += ev.packet->dataLength;
                    if (ev.packet->dataLength > netlimits::kMaxMessageBytes) ++counters_.oversized;
                    impl_->events.push_back(TransportEvent{
                        TransportEvent::Kind::Data,
                        id,
                        std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength),
                        {}});
                }
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const PeerId id = idOf(ev.peer);
                ev.peer->data = nullptr;
                if (id == 0) break;
                if (!impl_->closing.count(id)) {
                    const std::string reason =
                        ev.data == udp::kClosedUnknown
                            ? str("timed out (no answer for ", impl_->timeoutMs / 1000.0, " s)")
                            : udp::closeReason(ev.data);
                    if (impl_->log) impl_->log->info(str("relay: peer ", id, " disconnected: ", reason));
                    impl_->events.push_back(
                        TransportEvent{TransportEvent::Kind::Disconnected, id, {}, reason});
                }
                impl_->forget(id);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

void UdpServerTransport::flush() {
    enet_host_flush(impl_->host);
}

void UdpServerTransport::send(PeerId peer, std::vector<uint8_t> bytes, Delivery delivery) {
    sendBytes(peer, bytes.data(), bytes.size(), delivery);
}

void UdpServerTransport::sendBytes(PeerId peer, const uint8_t* data, size_t size, Delivery delivery) {
    auto it = impl_->peers.find(peer);
    if (it == impl_->peers.end() || impl_->closing.count(peer)) return;
    const bool reliable = delivery == Delivery::Reliable;
    ENetPacket* p = enet_packet_create(data, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return;
    if (enet_peer_send(it->second, reliable ? udp::kReliableChannel : udp::kUnreliableChannel, p) != 0) {
        enet_packet_destroy(p);
        return;
    }
    ++counters_.packetsOut;
    counters_.bytesOut += size;
}

void UdpServerTransport::poll(std::vector<TransportEvent>& out) {
    for (auto& e : impl_->events)
        out.push_back(std::move(e));
    impl_->events.clear();
}

void UdpServerTransport::disconnect(PeerId peer, const std::string& reason) {
    auto it = impl_->peers.find(peer);
    if (it == impl_->peers.end() || impl_->closing.count(peer)) return;
    if (impl_->log) impl_->log->info(str("relay: peer ", peer, " disconnected: ", reason));
    impl_->closing.insert(peer);
    // What is queued (the Kicked message) goes out first.
    enet_peer_disconnect_later(it->second, udp::kClosedByRelay);
}

void UdpServerTransport::closeAll(int waitMs) {
    for (auto& [id, peer] : impl_->peers) {
        if (impl_->closing.count(id)) continue;
        impl_->closing.insert(id);
        enet_peer_disconnect_later(peer, udp::kRelayStopping);
    }
    const double until = nowMs() + waitMs;
    while (!impl_->peers.empty() && nowMs() < until) {
        service(10);
        impl_->events.clear();
    }
}

}  // namespace sk
