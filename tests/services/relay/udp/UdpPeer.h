// A relay over loopback UDP on a free port, and raw protocol peers that speak to it message by message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/Messages.h"
#include "platform/net/udp/UdpTransport.h"
#include "services/relay/udp/RelayServer.h"

namespace sk::test {

// Starts a quiet relay on loopback and gives tests a client that works with single protocol
// messages. A UdpPeer encodes and sends what it is told, and its poll() decodes what arrives into
// an inbox that keeps growing, along with the state of the connection. pumpUntil() drives both
// sides in the calling thread, so messages are received only while it or poll() runs. A relay that
// fails to start is reported as a test failure and returned as null.
inline std::unique_ptr<RelayServer> startRelay(Log& log, RelayServerOptions o = {}) {
    o.udp.bind = "127.0.0.1";
    o.udp.port = 0;
    log.setEchoLevel(LogLevel::Off);
    auto s = RelayServer::start(std::move(o), log);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return s.ok() ? std::move(*s) : nullptr;
}

class UdpPeer {
public:
    UdpPeer(uint16_t port, UdpClientOptions o = {})
        : transport_(std::make_unique<UdpClientTransport>(RelayEndpoint{"127.0.0.1", port}, o)) {}

    // A message that cannot be encoded fails the test and is not sent, as ASSERT returns from this
    // function.
    void send(const NetMessage& m, Delivery d = Delivery::Reliable) {
        auto bytes = encodeMessage(m);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        transport_->send(std::move(*bytes), d);
    }
    // Skips encoding, so a test can send bytes that form no valid message.
    void sendBytes(std::vector<uint8_t> bytes, Delivery d = Delivery::Reliable) {
        transport_->send(std::move(bytes), d);
    }
    void poll() {
        events_.clear();
        transport_->poll(events_);
        for (auto& e : events_) {
            if (e.kind == TransportEvent::Kind::Connected) up = true;
            if (e.kind == TransportEvent::Kind::Disconnected) {
                // closed stays true from here on, while up tells only the current state.
                up = false;
                closed = true;
                closeReason = e.reason;
            }
            if (e.kind != TransportEvent::Kind::Data) continue;
            auto m = decodeMessage(e.data);
            EXPECT_TRUE(m.ok()) << "the relay sent a malformed message: " << (m.ok() ? "" : m.error());
            if (m.ok()) inbox.push_back(std::move(*m));
        }
    }
    template <class M>
    std::vector<M> got() const {
        // Returns copies from the whole inbox in order of arrival, so the result stays valid while
        // further polls add to it.
        std::vector<M> out;
        for (auto& m : inbox)
            if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
        return out;
    }
    template <class M>
    size_t count() const {
        return got<M>().size();
    }
    UdpClientTransport& transport() { return *transport_; }

    std::vector<NetMessage> inbox;
    bool up = false;
    bool closed = false;
    std::string closeReason;

private:
    std::unique_ptr<UdpClientTransport> transport_;
    std::vector<TransportEvent> events_;
};

// Pumps the relay and every peer until pred() holds or `ms` pass on the wall clock.
inline bool pumpUntil(RelayServer* relay, const std::vector<UdpPeer*>& peers,
                      const std::function<bool()>& pred, double ms = 3000) {
    // The condition is tested before any pumping, so one that already holds returns at once. It is
    // evaluated again at the end, so it should have no side effects.
    const double until = udp::monotonicMs() + ms;
    while (!pred() && udp::monotonicMs() < until) {
        // Without a relay the first peer's wait paces the loop instead.
        if (relay)
            relay->pump(1);
        else if (!peers.empty())
            peers.front()->transport().wait(1);
        for (auto* p : peers)
            p->poll();
    }
    return pred();
}

}  // namespace sk::test
