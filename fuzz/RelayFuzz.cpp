// libFuzzer target: the wire decoder and the relay's room logic, fed a script of datagrams from four
// peers. Checks that decoding then encoding is stable, that the relay only ever sends messages that
// encode, and that nothing crashes.
#include <cstdio>
#include <cstdlib>

#include "FuzzScript.h"
#include "platform/core/Log.h"
#include "platform/net/Messages.h"
#include "services/relay/Relay.h"

using namespace sk;

namespace {

// Replays one fuzz input as a script of records against a fresh Relay, with four peer slots and a
// clock that only the script and the closing steps move. Each record reconnects a slot, advances
// the clock, or hands bytes to the decoder; what decodes goes through checkRoundTrip and on to the
// relay, and what does not is reported as malformed. After each record drain takes the relay's
// output and replaces the peers it closed. A broken expectation ends in abort(), which libFuzzer
// records as a crash.
[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Compares the two encodings, not the input bytes, so an input that spells a message in another
// accepted way still passes.
void checkRoundTrip(const NetMessage& m) {
    auto once = encodeMessage(m);
    if (!once.ok()) broken("a decoded message does not encode", once.error());
    auto back = decodeMessage(*once);
    if (!back.ok()) broken("an encoded message does not decode", back.error());
    auto twice = encodeMessage(*back);
    if (!twice.ok() || *twice != *once) broken("encoding is not stable", messageName(m));
}

// Closing a peer can cause more output and more closings, so this repeats, at most four times,
// until a round closes nobody.
void drain(Relay& relay, PeerId (&ids)[4], PeerId& nextId, double now) {
    for (int round = 0; round < 4; ++round) {
        for (auto& o : relay.takeOutput()) {
            auto bytes = encodeMessage(o.message);
            if (!bytes.ok()) broken("the relay produced a message that does not encode", bytes.error());
        }
        auto closed = relay.takeClosed();
        if (closed.empty()) return;
        for (auto& [peer, reason] : closed) {
            relay.disconnected(peer, now);
            for (auto& id : ids)
                if (id == peer) {
                    // A closed slot returns under an unused id, so the script goes on with four
                    // connected peers.
                    id = nextId++;
                    relay.connected(id, now);
                }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Log log = [] {
        Log l{"fuzz"};
        l.setEchoLevel(LogLevel::Off);
        l.setLevel(LogLevel::Off);
        return l;
    }();
    // Limits this low are within reach of a short script.
    RelayConfig config;
    config.abuseLimit = 40;
    config.bufferedCallQuota = 8;
    config.objectQuota = 16;
    Relay relay(config, log);
    double now = 0;
    PeerId ids[4] = {1, 2, 3, 4};
    PeerId nextId = 5;
    for (auto id : ids)
        relay.connected(id, now);

    size_t at = 0;
    // A record starts with three bytes; one or two bytes left at the end are ignored.
    while (at + 3 <= size) {
        const uint8_t ctl = data[at];
        // The low byte comes first: 0x2C 0x01 gives 44 + 256 = 300.
        const size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const int slot = ctl & 3;
        // Bits 0-1 pick the slot and bits 2-3 the kind, so a ctl of 6 is slot 2, kind 1. The upper
        // four bits are ignored.
        switch ((ctl >> 2) & 3) {
            case fuzz::Reconnect:
                relay.disconnected(ids[slot], now);
                ids[slot] = nextId++;
                relay.connected(ids[slot], now);
                break;
            case fuzz::Advance:
                // Here the length is an amount of time and no payload follows.
                now += static_cast<double>(length);
                relay.update(now);
                break;
            default: {
                // A length beyond the input is cut to what is left: 300 with 10 bytes remaining
                // decodes 10 and ends the script.
                const size_t n = std::min(length, size - at);
                auto m = decodeMessage(data + at, n);
                at += n;
                if (m.ok()) {
                    checkRoundTrip(*m);
                    relay.receive(ids[slot], *m, now);
                } else {
                    relay.malformed(ids[slot], m.error(), now);
                }
            }
        }
        drain(relay, ids, nextId, now);
    }
    // The late update lets time-driven work run while the peers are still connected; only once
    // they have all left must the room count be zero.
    now += 1000;
    relay.update(now);
    drain(relay, ids, nextId, now);
    for (auto id : ids)
        relay.disconnected(id, now);
    drain(relay, ids, nextId, now);
    if (relay.roomCount() != 0) broken("rooms outlive their players", std::to_string(relay.roomCount()));
    return 0;
}
