// The in-process network: packets wait in per-direction queues until the shared clock reaches them.
#include "platform/net/LocalNetwork.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>

namespace sk {

namespace {

// Carries packets between clients and one server inside the process, timed by a simulated clock
// that moves only when advance is called. Sends from either side go through Hub::enqueue, which
// counts the packet, may drop it and stamps it with a delivery time. Each poll then drains the
// packets of its own queue whose time has come. The hub also records which peers are open, and
// both sides consult that record before they send or close.
struct Packet {
    double deliverAt = 0;
    uint64_t order = 0;
    TransportEvent event;
};

struct Queue {
    std::vector<Packet> packets;
    // Latest delivery time given to a reliable packet in this queue; later reliable packets are
    // never scheduled before it.
    double lastReliableAt = 0;
};

}  // namespace

// Clients hold the hub by shared_ptr, so one destroyed after the LocalNetwork can still close its
// connection here.
struct LocalNetwork::Hub {
    explicit Hub(uint64_t seed) : rng(seed) {}
    double now = 0;
    LinkConditions conditions;
    std::mt19937_64 rng;
    uint64_t order = 0;
    uint64_t sent = 0;
    uint64_t lost = 0;
    // Bytes of data packets handed to the network (lost ones included), by direction and by the
    // message's type byte.
    std::array<std::array<uint64_t, 256>, 2> bytesByType{};
    PeerId nextPeer = 1;
    std::map<PeerId, Queue> toClient;
    Queue toServer;
    std::map<PeerId, bool> open;  // peers whose connection has not been closed

    // Keeps the top 53 random bits and divides by 2^53, the precision of a double, so the result
    // is at least 0 and always below 1.
    double unit() { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }

    // Queues an event for one direction; false when the packet is lost.
    void enqueue(Queue& q, TransportEvent event, Delivery delivery) {
        ++sent;
        // The emptiness test guards data[0]. The queue's address tells the direction, and the
        // indices 0 and 1 must match LocalNetwork::Direction.
        if (event.kind == TransportEvent::Kind::Data && !event.data.empty())
            bytesByType[&q == &toServer ? 0 : 1][event.data[0]] += event.data.size();
        // A random number is drawn only when loss applies, and a lost packet draws none for
        // jitter. A seed therefore repeats a run only if the same sends happen under the same
        // conditions.
        if (delivery == Delivery::Unreliable && conditions.lossPercent > 0 &&
            unit() * 100.0 < conditions.lossPercent) {
            ++lost;
            return;
        }
        double at = now + conditions.delayMs + (conditions.jitterMs > 0 ? unit() * conditions.jitterMs : 0.0);
        if (delivery == Delivery::Reliable) {
            // Jitter must not reorder reliable traffic: if one packet is due at 68 and the next
            // works out at 55, the next is moved to 68 as well and the order number breaks the
            // tie. Unreliable packets skip this and can overtake.
            at = std::max(at, q.lastReliableAt);
            q.lastReliableAt = at;
        }
        q.packets.push_back(Packet{at, order++, std::move(event)});
    }

    void drain(Queue& q, std::vector<TransportEvent>& out) {
        auto& p = q.packets;
        std::stable_sort(p.begin(), p.end(), [](const Packet& a, const Packet& b) {
            return a.deliverAt != b.deliverAt ? a.deliverAt < b.deliverAt : a.order < b.order;
        });
        // After the sort the due packets form a prefix, and one due exactly now is included.
        size_t n = 0;
        while (n < p.size() && p[n].deliverAt <= now)
            ++n;
        for (size_t i = 0; i < n; ++i)
            out.push_back(std::move(p[i].event));
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    }

    void closeFromServer(PeerId peer, const std::string& reason) {
        auto it = open.find(peer);
        if (it == open.end() || !it->second) return;
        // Once the flag is down, a second close from either side returns early, so a connection
        // queues a single Disconnected. Only the other end is told. Packets already queued for the
        // client still arrive.
        it->second = false;
        TransportEvent e{TransportEvent::Kind::Disconnected, peer, {}, reason};
        enqueue(toClient[peer], std::move(e), Delivery::Reliable);
    }

    void closeFromClient(PeerId peer) {
        auto it = open.find(peer);
        if (it == open.end() || !it->second) return;
        it->second = false;
        enqueue(toServer,
                TransportEvent{TransportEvent::Kind::Disconnected, peer, {}, "closed by the client"},
                Delivery::Reliable);
    }
};

namespace {

class LocalServer final : public ServerTransport {
public:
    explicit LocalServer(LocalNetwork::Hub& hub) : hub_(hub) {}
    void send(PeerId peer, std::vector<uint8_t> bytes, Delivery delivery) override {
        auto it = hub_.open.find(peer);
        // Data for an unknown or closed peer is dropped before enqueue, so it does not show in the
        // packet counters.
        if (it == hub_.open.end() || !it->second) return;
        hub_.enqueue(hub_.toClient[peer],
                     TransportEvent{TransportEvent::Kind::Data, peer, std::move(bytes), {}}, delivery);
    }
    void poll(std::vector<TransportEvent>& out) override { hub_.drain(hub_.toServer, out); }
    void disconnect(PeerId peer, const std::string& reason) override { hub_.closeFromServer(peer, reason); }
    double nowMs() const override { return hub_.now; }

private:
    LocalNetwork::Hub& hub_;
};

class LocalClient final : public ClientTransport {
public:
    LocalClient(std::shared_ptr<LocalNetwork::Hub> hub, PeerId peer) : hub_(std::move(hub)), peer_(peer) {}
    ~LocalClient() override { disconnect(); }
    void send(std::vector<uint8_t> bytes, Delivery delivery) override {
        // connect() marks the peer open at once, so a client may send before its own Connected
        // event has arrived. Reliable data sent this early still reaches the server after the
        // Connected notice queued ahead of it.
        if (!connected_ && !pendingConnect()) return;
        hub_->enqueue(hub_->toServer, TransportEvent{TransportEvent::Kind::Data, peer_, std::move(bytes), {}},
                      delivery);
    }
    void poll(std::vector<TransportEvent>& out) override {
        const size_t first = out.size();
        hub_->drain(hub_->toClient[peer_], out);
        // Starts at the old size because out may already hold events from before this poll. Events
        // are applied in delivery order, so the last one decides the state.
        for (size_t i = first; i < out.size(); ++i) {
            if (out[i].kind == TransportEvent::Kind::Connected) connected_ = true;
            if (out[i].kind == TransportEvent::Kind::Disconnected) connected_ = false;
        }
    }
    void disconnect() override {
        connected_ = false;
        hub_->closeFromClient(peer_);
    }
    bool connected() const override { return connected_; }
    double nowMs() const override { return hub_->now; }

private:
    bool pendingConnect() const {
        auto it = hub_->open.find(peer_);
        return it != hub_->open.end() && it->second;
    }
    std::shared_ptr<LocalNetwork::Hub> hub_;
    PeerId peer_;
    bool connected_ = false;
};

class LocalConnector final : public Connector {
public:
    explicit LocalConnector(LocalNetwork& net) : net_(net) {}
    std::unique_ptr<ClientTransport> open() override { return net_.connect(); }

private:
    LocalNetwork& net_;
};

}  // namespace

LocalNetwork::LocalNetwork(uint64_t seed) : hub_(std::make_shared<Hub>(seed)) {}
LocalNetwork::~LocalNetwork() = default;

void LocalNetwork::advance(double ms) {
    hub_->now += ms;
}
double LocalNetwork::nowMs() const {
    return hub_->now;
}
void LocalNetwork::setConditions(const LinkConditions& c) {
    hub_->conditions = c;
}
const LinkConditions& LocalNetwork::conditions() const {
    return hub_->conditions;
}
uint64_t LocalNetwork::packetsSent() const {
    return hub_->sent;
}
uint64_t LocalNetwork::packetsLost() const {
    return hub_->lost;
}
uint64_t LocalNetwork::bytesSent(Direction d) const {
    uint64_t n = 0;
    for (uint64_t b : hub_->bytesByType[static_cast<size_t>(d)])
        n += b;
    return n;
}
uint64_t LocalNetwork::bytesSent(Direction d, uint8_t messageType) const {
    return hub_->bytesByType[static_cast<size_t>(d)][messageType];
}

ServerTransport& LocalNetwork::server() {
    static_assert(sizeof(LocalServer) > 0);
    // Created on first use; later calls return the same object, which lives as long as this
    // network.
    if (!server_) server_ = std::make_unique<LocalServer>(*hub_);
    return *server_;
}

std::unique_ptr<ClientTransport> LocalNetwork::connect() {
    const PeerId peer = hub_->nextPeer++;
    hub_->open[peer] = true;
    hub_->enqueue(hub_->toServer, TransportEvent{TransportEvent::Kind::Connected, peer, {}, {}},
                  Delivery::Reliable);
    // The client hears back once the relay's side has seen it: one delay later still.
    auto& q = hub_->toClient[peer];
    // With a delay of 50 at time 0 the client hears at 100. This packet bypasses enqueue, so it
    // gets no jitter and is not counted as sent. Storing its time in lastReliableAt keeps reliable
    // replies from arriving before it.
    const double at = std::max(hub_->now + 2 * hub_->conditions.delayMs, q.lastReliableAt);
    q.lastReliableAt = at;
    q.packets.push_back(
        Packet{at, hub_->order++, TransportEvent{TransportEvent::Kind::Connected, peer, {}, {}}});
    return std::make_unique<LocalClient>(hub_, peer);
}

std::shared_ptr<Connector> LocalNetwork::connector() {
    // The connector keeps a plain reference to this network, so the network must outlive it.
    return std::make_shared<LocalConnector>(*this);
}

}  // namespace sk
