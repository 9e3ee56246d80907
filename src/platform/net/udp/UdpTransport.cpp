// The client's ENet host: one peer, two channels.
#include "platform/net/udp/UdpTransport.h"

#include <enet/enet.h>

#include <algorithm>

#include "platform/core/Str.h"
#include "platform/net/NetLimits.h"

namespace sk {

// Runs one client connection over an ENet host with a single peer. The constructor only starts the
// connect; poll drives it on, turns ENet's events into transport events and sends what send had to
// hold until the connection was up. Failures met in the constructor wait in pending for the next
// poll, so callers learn of them the same way as of a later loss. closed is final: once it is set,
// send and wait do nothing, poll no longer services the host, and connecting again takes a new
// transport.
struct UdpClientTransport::Impl {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool up = false;
    bool closed = false;  // a Disconnected event was produced (or the client closed)
    std::vector<std::pair<std::vector<uint8_t>, Delivery>> held;
    std::vector<TransportEvent> pending;  // events produced outside poll (an address that does not resolve)

    void close(std::string reason) {
        if (closed) return;
        closed = true;
        up = false;
        pending.push_back(TransportEvent{TransportEvent::Kind::Disconnected, 0, {}, std::move(reason)});
    }

    void transmit(std::vector<uint8_t>& bytes, Delivery d) {
        const bool reliable = d == Delivery::Reliable;
        ENetPacket* p =
            enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (!p) return;
        // A queued packet belongs to ENet; one it refuses is still ours and would leak if not
        // destroyed here.
        if (enet_peer_send(peer, reliable ? udp::kReliableChannel : udp::kUnreliableChannel, p) != 0)
            enet_packet_destroy(p);
    }
};

UdpClientTransport::UdpClientTransport(const RelayEndpoint& relay, UdpClientOptions options)
    : relay_(relay), impl_(std::make_unique<Impl>()) {
    udp::ensureEnet();
    impl_->host = enet_host_create(nullptr, 1, udp::kChannelCount, 0, 0);
    if (!impl_->host) {
        impl_->close("could not open a UDP socket");
        return;
    }
    impl_->host->maximumPacketSize = 2 * netlimits::kMaxMessageBytes;
    ENetAddress address{};
    if (enet_address_set_host(&address, relay.host.c_str()) != 0) {
        impl_->close(str("unknown relay host \"", relay.host, "\""));
        return;
    }
    address.port = relay.port;
    impl_->peer = enet_host_connect(impl_->host, &address, udp::kChannelCount, 0);
    if (!impl_->peer) {
        impl_->close(str("could not connect to the relay at ", relay.text()));
        return;
    }
    // Equal minimum and maximum make a silent peer time out after this span whatever the retry
    // count. The floor of 100 also keeps out 0, which ENet would read as its own default.
    const auto timeout = static_cast<enet_uint32>(std::max(100.0, options.timeoutMs));
    enet_peer_timeout(impl_->peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
    // At least four pings fit into one timeout: 1000 ms gives a ping every 250, while the default
    // 10000 stays at ENet's usual 500.
    enet_peer_ping_interval(impl_->peer, std::min<enet_uint32>(ENET_PEER_PING_INTERVAL, timeout / 4));
    // Sends the connect request now instead of at the first poll.
    enet_host_flush(impl_->host);
}

UdpClientTransport::~UdpClientTransport() {
    disconnect();
    if (impl_->host) enet_host_destroy(impl_->host);
}

void UdpClientTransport::send(std::vector<uint8_t> bytes, Delivery delivery) {
    if (impl_->closed || !impl_->peer) return;
    if (!impl_->up) {
        impl_->held.emplace_back(std::move(bytes), delivery);
        return;
    }
    impl_->transmit(bytes, delivery);
    enet_host_flush(impl_->host);
}

void UdpClientTransport::poll(std::vector<TransportEvent>& out) {
    // Comes before the early return below, or the event of a failed constructor would never get
    // out.
    for (auto& e : impl_->pending)
        out.push_back(std::move(e));
    impl_->pending.clear();
    if (!impl_->host || !impl_->peer || (impl_->closed && !impl_->up)) return;
    udp::syncClock();
    ENetEvent ev;
    while (!impl_->closed && enet_host_service(impl_->host, &ev, 0) > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                impl_->up = true;
                out.push_back(TransportEvent{TransportEvent::Kind::Connected, 0, {}, {}});
                // Held messages go out in the order they were given, and the one flush after the
                // loop sends them together.
                for (auto& [bytes, d] : impl_->held)
                    impl_->transmit(bytes, d);
                impl_->held.clear();
                enet_host_flush(impl_->host);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                out.push_back(TransportEvent{
                    TransportEvent::Kind::Data,
                    0,
                    std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength),
                    {}});
                enet_packet_destroy(ev.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                const bool wasUp = impl_->up;
                // ENet has already reset this peer; dropping the pointer keeps later calls from
                // using it.
                impl_->peer = nullptr;
                impl_->closed = true;
                impl_->up = false;
                // A loss before the connect finished reads as unreachable whatever the code. After
                // that, 0 is what ENet reports for a timeout, and other codes, such as 3 for a
                // full relay, go to closeReason.
                std::string reason;
                if (!wasUp)
                    reason = str("could not reach the relay at ", relay_.text());
                else if (ev.data == udp::kClosedUnknown)
                    reason = str("connection lost: the relay at ", relay_.text(), " stopped answering");
                else
                    reason = udp::closeReason(ev.data);
                out.push_back(TransportEvent{TransportEvent::Kind::Disconnected, 0, {}, std::move(reason)});
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

void UdpClientTransport::disconnect() {
    if (impl_->peer && !impl_->closed) {
        // Tells the relay at once and yields no ENet event, so a client that closes the connection
        // itself gets no Disconnected from poll.
        enet_peer_disconnect_now(impl_->peer, udp::kClosedByClient);
        impl_->peer = nullptr;
    }
    impl_->closed = true;
    impl_->up = false;
    impl_->held.clear();
}

void UdpClientTransport::abandon() {
    if (impl_->peer && !impl_->closed) {
        enet_peer_reset(impl_->peer);
        impl_->peer = nullptr;
    }
    impl_->closed = true;
    impl_->up = false;
}

bool UdpClientTransport::connected() const {
    return impl_->up && !impl_->closed;
}

double UdpClientTransport::nowMs() const {
    return udp::monotonicMs();
}

void UdpClientTransport::wait(int ms) {
    if (!impl_->host || impl_->closed) return;
    // Waits on the socket without taking events; poll() takes them.
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(impl_->host->socket, &condition, static_cast<enet_uint32>(std::max(0, ms)));
}

std::unique_ptr<ClientTransport> UdpConnector::open() {
    return std::make_unique<UdpClientTransport>(addresses_.forRegion(""), options_);
}

std::unique_ptr<ClientTransport> UdpConnector::openFor(const std::string& region) {
    return std::make_unique<UdpClientTransport>(addresses_.forRegion(region), options_);
}

std::unique_ptr<ClientTransport> UdpConnector::openAt(const std::string& address) {
    auto endpoint = RelayAddresses::parseEndpoint(address);
    // Only a malformed address gives null; an unknown host still yields a transport, whose first
    // poll reports the failure.
    if (!endpoint.ok()) return nullptr;
    return std::make_unique<UdpClientTransport>(*endpoint, options_);
}

}  // namespace sk
