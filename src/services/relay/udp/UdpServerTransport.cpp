// The relay's ENet host.
#include "services/relay/udp/UdpServerTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/Str.h"
#include "platform/net/NetLimits.h"

namespace sk {

namespace {

// Events taken in one service() call at most, so that sending is never starved by a flood.
constexpr int kMaxEventsPerService = 4096;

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
    double timeoutMs = udp::kDefaultTimeoutMs;
    PeerId nextId = 1;
    std::map<PeerId, ENetPeer*> peers;
    std::map<PeerId, std::string> addresses;
    std::set<PeerId> closing;  // closed by us; the relay has been told already
    std::vector<TransportEvent> events;

    void forget(PeerId id) {
        peers.erase(id);
        addresses.erase(id);
        closing.erase(id);
    }
};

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
    ENetHost* host = enet_host_create(&address, options.maxPeers, udp::kChannelCount, 0, 0);
    if (!host)
        return fail(
            str("cannot listen on UDP ", options.bind, ":", options.port, " (in use, or not allowed)"));
    // A little over the message limit reaches the relay and is refused with a reason; far past it
    // ENet drops the fragments and the sender times out.
    host->maximumPacketSize = 2 * netlimits::kMaxMessageBytes;
    // One socket takes every player's datagrams: ENet's 256 KB receive buffer overflowed when a thousand
    // players connected at once, and handshakes lost that way outlasted the timeout (joins lost under load).
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    host->maximumWaitingData = 8 * netlimits::kMaxMessageBytes;
    std::unique_ptr<UdpServerTransport> t(new UdpServerTransport());
    t->impl_->host = host;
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

std::string UdpServerTransport::peerAddress(PeerId peer) const {
    auto it = impl_->addresses.find(peer);
    return it == impl_->addresses.end() ? std::string{} : it->second;
}

double UdpServerTransport::nowMs() const {
    return udp::monotonicMs();
}

void UdpServerTransport::service(int waitMs) {
    ENetEvent ev;
    int n = 0;
    int r = enet_host_service(impl_->host, &ev, static_cast<enet_uint32>(std::max(0, waitMs)));
    while (r > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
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
        if (++n >= kMaxEventsPerService) break;
        // What the last read brought in is handed out first, without touching the socket again (each
        // service call walks every peer); then one more read for anything that came meanwhile.
        r = enet_host_check_events(impl_->host, &ev);
        if (r == 0 && n % 256 == 0) r = enet_host_service(impl_->host, &ev, 0);
    }
}

void UdpServerTransport::flush() {
    enet_host_flush(impl_->host);
}

void UdpServerTransport::send(PeerId peer, std::vector<uint8_t> bytes, Delivery delivery) {
    auto it = impl_->peers.find(peer);
    if (it == impl_->peers.end() || impl_->closing.count(peer)) return;
    const bool reliable = delivery == Delivery::Reliable;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return;
    if (enet_peer_send(it->second, reliable ? udp::kReliableChannel : udp::kUnreliableChannel, p) != 0) {
        enet_packet_destroy(p);
        return;
    }
    ++counters_.packetsOut;
    counters_.bytesOut += bytes.size();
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
