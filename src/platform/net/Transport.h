// The transports the client and the relay talk through: in-process (tests, demo) or UDP (real play).
// Both carry encoded messages; reliable traffic arrives once and in order, unreliable may not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sk {

enum class Delivery { Reliable, Unreliable };
using PeerId = int32_t;

struct TransportEvent {
    enum class Kind { Connected, Data, Disconnected };
    Kind kind = Kind::Data;
    PeerId peer = 0;  // on the server side: which peer
    std::vector<uint8_t> data;
    std::string reason;  // for Disconnected
};

// A client's one connection to the relay.
class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    virtual void send(std::vector<uint8_t> bytes, Delivery delivery) = 0;
    // Appends what arrived since the last poll.
    virtual void poll(std::vector<TransportEvent>& out) = 0;
    // Closes the connection; the other side hears of it.
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;
    // The transport's monotonic clock in milliseconds (round-trip and server-time estimates).
    virtual double nowMs() const = 0;
};

// The relay's side: every connected peer.
class ServerTransport {
public:
    virtual ~ServerTransport() = default;
    virtual void send(PeerId peer, std::vector<uint8_t> bytes, Delivery delivery) = 0;
    // The same from bytes the caller keeps (the relay's bundles are written into one reused buffer).
    virtual void sendBytes(PeerId peer, const uint8_t* data, size_t size, Delivery delivery) {
        send(peer, std::vector<uint8_t>(data, data + size), delivery);
    }
    virtual void poll(std::vector<TransportEvent>& out) = 0;
    virtual void disconnect(PeerId peer, const std::string& reason) = 0;
    virtual double nowMs() const = 0;
};

// Opens client connections (each NetworkClient::Connect asks for a new one).
class Connector {
public:
    virtual ~Connector() = default;
    virtual std::unique_ptr<ClientTransport> open() = 0;
    // A connection to the relay serving `region`; by default one relay serves every region.
    virtual std::unique_ptr<ClientTransport> openFor(const std::string& region) {
        (void)region;
        return open();
    }
    // A connection to one relay by its address ("host:port"), for a room another relay of the region
    // holds; null when this connector cannot reach relays by address.
    virtual std::unique_ptr<ClientTransport> openAt(const std::string& address) {
        (void)address;
        return nullptr;
    }
};

}  // namespace sk
