// Relay host: transport events in, decoded messages to the relay, encoded answers out.
#include "services/relay/RelayHost.h"

#include "platform/core/Str.h"

namespace sk {

// Feeds transport events to the relay one at a time and carries its answers back. The relay sends
// nothing itself: its messages and the peers it wants closed collect inside it until flush() takes
// them, after each event and again after the stream ticks. update() has to be called over and
// over, since ticks and hello timeouts run from there.
RelayHost::RelayHost(ServerTransport& transport, RelayConfig config, Log& log)
    : transport_(transport), log_(log), relay_(std::move(config), log) {}

void RelayHost::update() {
    events_.clear();
    transport_.poll(events_);
    for (auto& e : events_) {
        const double now = transport_.nowMs();
        switch (e.kind) {
            case TransportEvent::Kind::Connected:
                relay_.connected(e.peer, now);
                break;
            case TransportEvent::Kind::Disconnected:
                relay_.disconnected(e.peer, now);
                break;
            case TransportEvent::Kind::Data: {
                // Counted before decoding, so malformed messages are included.
                ++messagesIn_;
                auto m = decodeMessage(e.data);
                if (m.ok())
                    relay_.receive(e.peer, *m, now);
                else {
                    log_.warning(str("relay: peer ", e.peer, " sent a malformed message: ", m.error()));
                    relay_.malformed(e.peer, m.error(), now);
                }
                break;
            }
        }
        flush();
    }
    // Runs after the events, so stream data that has just arrived can go out with a tick that is
    // due now.
    relay_.update(transport_.nowMs());
    flush();
}

void RelayHost::flush() {
    for (auto& o : relay_.takeOutput()) {
        if (o.encodedSize > 0) {
            ++messagesOut_;
            // takenBytes() belongs to the latest takeOutput(), so these bytes must be handed over
            // before the second takeOutput() below.
            transport_.sendBytes(o.peer, relay_.takenBytes().data() + o.encodedAt, o.encodedSize, o.delivery);
            continue;
        }
        auto bytes = encodeMessage(o.message);
        if (!bytes.ok()) {
            log_.error(str("relay: could not send ", messageName(o.message), " to peer ", o.peer, ": ",
                           bytes.error()));
            continue;
        }
        ++messagesOut_;
        transport_.send(o.peer, std::move(*bytes), o.delivery);
    }
    for (auto& [peer, reason] : relay_.takeClosed()) {
        // The output loop above comes first so that a closed peer's last messages reach the
        // transport ahead of the disconnect.
        transport_.disconnect(peer, reason);
        relay_.disconnected(peer, transport_.nowMs());
    }
    // Leaving on a kick may produce more messages for the others.
    for (auto& o : relay_.takeOutput()) {
        if (o.encodedSize > 0) {
            ++messagesOut_;
            transport_.sendBytes(o.peer, relay_.takenBytes().data() + o.encodedAt, o.encodedSize, o.delivery);
            continue;
        }
        auto bytes = encodeMessage(o.message);
        if (!bytes.ok()) continue;
        ++messagesOut_;
        transport_.send(o.peer, std::move(*bytes), o.delivery);
    }
}

}  // namespace sk
