// The client's UDP connection to a relay (ENet): reliable ordered traffic on one channel, streams
// unreliable on another. An unreachable relay or one that falls silent ends in a Disconnected event
// within the timeout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/net/Transport.h"
#include "platform/net/udp/EnetSupport.h"
#include "platform/net/udp/RelayAddresses.h"

namespace sk {

struct UdpClientOptions {
    double timeoutMs = udp::kDefaultTimeoutMs;
};

class UdpClientTransport final : public ClientTransport {
public:
    UdpClientTransport(const RelayEndpoint& relay, UdpClientOptions options = {});
    ~UdpClientTransport() override;
    UdpClientTransport(const UdpClientTransport&) = delete;
    UdpClientTransport& operator=(const UdpClientTransport&) = delete;

    // Sent at once; before the connection is up, held and sent when it is.
    void send(std::vector<uint8_t> bytes, Delivery delivery) override;
    void poll(std::vector<TransportEvent>& out) override;
    void disconnect() override;
    bool connected() const override;
    double nowMs() const override;

    // Waits up to `ms` for traffic (for load generators and tools that have nothing else to do).
    void wait(int ms);
    // Drops the connection without a word to the relay, as a crashed client would.
    void abandon();
    const RelayEndpoint& relay() const { return relay_; }

    struct Impl;

private:
    RelayEndpoint relay_;
    std::unique_ptr<Impl> impl_;
};

class UdpConnector final : public Connector {
public:
    explicit UdpConnector(RelayAddresses addresses = RelayAddresses(), UdpClientOptions options = {})
        : addresses_(std::move(addresses)), options_(options) {}
    // To the fallback relay.
    std::unique_ptr<ClientTransport> open() override;
    std::unique_ptr<ClientTransport> openFor(const std::string& region) override;
    std::unique_ptr<ClientTransport> openAt(const std::string& address) override;
    const RelayAddresses& addresses() const { return addresses_; }

private:
    RelayAddresses addresses_;
    UdpClientOptions options_;
};

}  // namespace sk
