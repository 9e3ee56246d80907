// The relay load generator.
#include "services/relay/udp/RelayLoad.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/Percentile.h"
#include "platform/core/Str.h"
#include "platform/net/Messages.h"
#include "platform/net/udp/RelayAddresses.h"
#include "platform/net/udp/UdpTransport.h"
#include "services/relay/udp/RelayServer.h"

namespace sk {

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum class Phase { Connecting, Entering, InRoom };

struct Bot {
    int room = 0;
    int relay = 0;  // where it connects first
    int seat = 0;   // 0 creates the room
    std::unique_ptr<UdpClientTransport> link;
    Phase phase = Phase::Connecting;
    bool sentEnter = false;
    bool joinInstead = false;  // the creator found its room made already (it came back after a lost link)
    int attempts = 0;          // failed tries in a row, for the back-off
    double reconnectAt = 0;    // a lost link is opened again then (0: not waiting)
    int actor = 0;
    int32_t view = 0;
    double nextStream = 0, nextCall = 0, nextWrite = 0;
    double retryAt = 0;
    uint64_t bytesSent = 0, bytesReceived = 0;
};

struct Tally {
    std::vector<double> relayLatency, streamLatency;
    uint64_t reliableDelivered = 0, reliableExpected = 0, entries = 0, reliableInWindow = 0;
    uint64_t joinRetries = 0, reconnects = 0;
    int elsewhere = 0;
    void merge(const Tally& o) {
        joinRetries += o.joinRetries;
        reconnects += o.reconnects;
        elsewhere += o.elsewhere;
        reliableInWindow += o.reliableInWindow;
        relayLatency.insert(relayLatency.end(), o.relayLatency.begin(), o.relayLatency.end());
        streamLatency.insert(streamLatency.end(), o.streamLatency.begin(), o.streamLatency.end());
        reliableDelivered += o.reliableDelivered;
        reliableExpected += o.reliableExpected;
        entries += o.entries;
    }
};

std::string roomName(int r) {
    return str("Load", r);
}

// How long a bot waits before its next try: doubling from 50 ms up to 2 s, spread by the bot's own
// share so that bots that failed together do not all come back together.
double backoffMs(const Bot& b) {
    const double base = std::min(2000.0, 50.0 * std::pow(2.0, std::min(b.attempts, 6)));
    const double spread = static_cast<double>((b.room * 37 + b.seat * 11) % 100) / 100.0;
    return base * (0.5 + spread);
}

// Sends and returns the bytes sent.
size_t send(Bot& b, const NetMessage& m, Delivery d) {
    auto bytes = encodeMessage(m);
    if (!bytes.ok()) return 0;
    const size_t n = bytes->size();
    b.link->send(std::move(*bytes), d);
    return n;
}

// A UDP port nothing on loopback uses right now (for a relay whose address must be known before it starts).
uint16_t freeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    if (fd >= 0) close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

}  // namespace

std::string RelayLoadReport::summary() const {
    return str("relays: ", relays,
               (relays > 1 ? str(" (joins sent on to another relay: ", joinsSentElsewhere, ")") : ""), "\n",
               "players: ", players, "\n", "seconds until every player was in his room: ", joinSeconds, "\n",
               "join retries: ", joinRetries, " (after a lost connection: ", reconnects, ")\n",
               "wall seconds: ", wallSeconds, "\n", "relay CPU seconds per wall second: ", cpuPerWallSecond,
               "\n", "players per core: ", std::llround(playersPerCore), "\n",
               "delivered messages per second: ", std::llround(deliveredPerSecond), "\n",
               "relay latency p50/p99 ms: ", p50Ms, " / ", p99Ms, "\n",
               "stream latency with the tick wait, p50/p99 ms: ", streamP50Ms, " / ", streamP99Ms, "\n",
               "bytes per player per second sent/received: ", std::llround(bytesSentPerPlayer), " / ",
               std::llround(bytesReceivedPerPlayer), "\n",
               "reliable messages delivered/expected: ", reliableDelivered, " / ", reliableExpected, "\n");
}

std::string RelayLoadReport::lastLine() const {
    char p99[32];
    std::snprintf(p99, sizeof p99, "%.2f", p99Ms);
    return str("players_per_core=", std::llround(playersPerCore), " p99_ms=", p99,
               " delivered=", reliableDelivered, " expected=", reliableExpected);
}

Result<RelayLoadReport> runRelayLoad(const RelayLoadOptions& o) {
    if (o.rooms < 1 || o.rooms > 200) return fail("rooms must be from 1 to 200");
    if (o.players < 2 || o.players > 64) return fail("players must be from 2 to 64 a room");
    if (!(o.rate > 0 && o.rate <= 2000)) return fail("rate must be above 0 and at most 2000 per second");
    if (o.payload < 0 || o.payload > 4000) return fail("payload must be from 0 to 4000 bytes");
    if (!(o.seconds > 0 && o.seconds <= 60)) return fail("seconds must be above 0 and at most 60");
    if (o.clientThreads < 1 || o.clientThreads > 32) return fail("client threads must be from 1 to 32");
    const bool external = !o.externalRelays.empty();
    const int relayCount = external ? static_cast<int>(o.externalRelays.size()) : o.relays;
    if (relayCount < 1 || relayCount > 16) return fail("relays must be from 1 to 16");
    if (!external && o.relays > 1 && !o.directoryFor)
        return fail("several relays need a shared lobby directory");
    if (external && !o.externalCpuSeconds)
        return fail("relays of their own need a way to read their CPU time");

    const size_t relays = external ? 0 : static_cast<size_t>(o.relays);
    std::vector<std::unique_ptr<Log>> relayLogs;
    std::vector<std::unique_ptr<RelayServer>> servers;
    std::vector<uint16_t> ports = o.externalRelays;
    for (size_t i = 0; i < relays; ++i) {
        relayLogs.push_back(std::make_unique<Log>("relay"));
        relayLogs.back()->setLevel(LogLevel::Warning);
        relayLogs.back()->setEchoLevel(LogLevel::Error);
        RelayServerOptions ro;
        ro.udp.bind = "127.0.0.1";
        ro.udp.port = relays == 1 ? 0 : freeUdpPort();
        ro.udp.maxPeers = static_cast<size_t>(o.rooms * o.players + 16);
        // Every simulated player comes from 127.0.0.1: the caps per address would turn most of them away.
        ro.udp.maxPeersPerAddress = ro.udp.maxPeers;
        ro.udp.maxPendingPerAddress = ro.udp.maxPeers;
        ro.statsIntervalMs = 1e12;
        ro.maxWaitMs = 5;
        if (relays > 1) {
            ro.relay.relayId = str("127.0.0.1:", ro.udp.port);
            ro.relay.directory = o.directoryFor(ro.relay.relayId, *relayLogs.back());
        }
        auto server = RelayServer::start(ro, *relayLogs.back());
        if (!server.ok()) return fail(server.error());
        ports.push_back((*server)->port());
        servers.push_back(std::move(*server));
    }

    std::atomic<bool> stop{false};
    std::atomic<int> measuring{0};  // 0 before, 1 during, 2 after the measured window
    std::vector<double> relayCpu(relays, 0.0);
    std::vector<std::thread> relayThreads;
    for (size_t i = 0; i < relays; ++i)
        relayThreads.emplace_back([&, i] {
            RelayServer& relay = *servers[i];
            int seen = 0;
            double cpuStart = 0;
            while (!stop.load()) {
                relay.pump(5);
                const int m = measuring.load();
                if (m != seen) {
                    if (m == 1) cpuStart = threadCpuSeconds();
                    if (m == 2) relayCpu[i] = threadCpuSeconds() - cpuStart;
                    seen = m;
                }
            }
            relay.shutdown();
        });
    auto joinRelays = [&] {
        for (auto& t : relayThreads)
            t.join();
    };

    const int total = o.rooms * o.players;
    std::vector<Bot> bots(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        bots[static_cast<size_t>(i)].room = i / o.players;
        bots[static_cast<size_t>(i)].seat = i % o.players;
        bots[static_cast<size_t>(i)].relay = (i / o.players + i % o.players) % relayCount;
    }
    std::atomic<int> inRoom{0};
    std::vector<std::atomic<bool>> created(static_cast<size_t>(o.rooms));
    for (auto& c : created)
        c = false;
    std::atomic<bool> traffic{false};  // players stream, call and write
    std::vector<Tally> tallies(static_cast<size_t>(o.clientThreads));
    const std::vector<uint8_t> payload(static_cast<size_t>(o.payload), 0x5A);
    const double streamGap = 1000.0 / o.rate;

    auto clientLoop = [&](int t) {
        Tally& tally = tallies[static_cast<size_t>(t)];
        std::vector<Bot*> mine;
        for (int i = t; i < total; i += o.clientThreads)
            mine.push_back(&bots[static_cast<size_t>(i)]);
        for (auto* b : mine)
            b->link = std::make_unique<UdpClientTransport>(
                RelayEndpoint{"127.0.0.1", ports[static_cast<size_t>(b->relay)]});
        std::vector<TransportEvent> events;
        while (!stop.load()) {
            const bool counting = measuring.load() == 1;
            const bool sending = traffic.load();
            for (auto* b : mine) {
                events.clear();
                b->link->poll(events);
                const double now = udp::monotonicMs();
                for (auto& e : events) {
                    if (e.kind == TransportEvent::Kind::Disconnected) {
                        // The link went down before or after the join: open it again after a while
                        // and join again (the creator joins the room if it still exists).
                        if (stop.load()) break;
                        if (b->phase == Phase::InRoom) --inRoom;
                        b->phase = Phase::Connecting;
                        b->sentEnter = false;
                        b->reconnectAt = now + backoffMs(*b);
                        ++b->attempts;
                        ++tally.reconnects;
                        ++tally.joinRetries;
                        break;
                    }
                    if (e.kind == TransportEvent::Kind::Connected) {
                        send(*b,
                             Hello{netlimits::kProtocolVersion, "load", "eu",
                                   str("Bot", b->room, "-", b->seat)},
                             Delivery::Reliable);
                        b->phase = Phase::Entering;
                        continue;
                    }
                    if (e.kind != TransportEvent::Kind::Data) continue;
                    if (counting) b->bytesReceived += e.data.size();
                    auto m = decodeMessage(e.data);
                    if (!m.ok()) continue;
                    if (auto* moved = std::get_if<RoomElsewhere>(&*m)) {
                        // The room is on another relay: go there and join again.
                        auto there = RelayAddresses::parseEndpoint(moved->address);
                        if (!there.ok()) continue;
                        b->link->disconnect();
                        b->link = std::make_unique<UdpClientTransport>(*there);
                        b->phase = Phase::Connecting;
                        b->sentEnter = false;
                        ++tally.elsewhere;
                        break;  // the rest came over the old connection
                    } else if (auto* j = std::get_if<RoomJoined>(&*m)) {
                        b->actor = j->actorNumber;
                    } else if (std::holds_alternative<JoinComplete>(*m)) {
                        if (b->phase == Phase::InRoom) continue;
                        b->phase = Phase::InRoom;
                        b->attempts = 0;
                        b->view = b->actor * netlimits::kViewsPerActor + 1;
                        send(*b,
                             Instantiate{
                                 b->view, "Bot", {}, {1, 0, 0, 0}, 0, false, OwnershipOption::Fixed, {}},
                             Delivery::Reliable);
                        if (b->seat == 0) created[static_cast<size_t>(b->room)] = true;
                        ++inRoom;
                    } else if (auto* r = std::get_if<Refused>(&*m)) {
                        const bool entering = r->operation == NetOperation::JoinRoom ||
                                              r->operation == NetOperation::CreateRoom;
                        if (!entering || b->phase != Phase::Entering || r->code == NetError::AlreadyInRoom)
                            continue;
                        if (r->operation == NetOperation::CreateRoom && r->code == NetError::RoomExists)
                            b->joinInstead = true;
                        b->sentEnter = false;
                        b->retryAt = now + backoffMs(*b);
                        ++b->attempts;
                        ++tally.joinRetries;
                    } else if (auto* s = std::get_if<StreamBundle>(&*m)) {
                        if (!counting) continue;
                        // A relay process of its own keeps its clock from another origin: there only the
                        // calls and writes (sent and received on this process's clock) are timed.
                        if (!external) tally.relayLatency.push_back(now - s->serverTimeMs);
                        for (auto& en : s->entries) {
                            ++tally.entries;
                            if (!en.values.empty())
                                if (auto* sent = std::get_if<double>(&en.values[0]))
                                    tally.streamLatency.push_back(now - *sent);
                        }
                    } else if (auto* c = std::get_if<RpcDelivered>(&*m)) {
                        if (c->method != "Ping" || c->args.empty()) continue;
                        if (auto* sent = std::get_if<double>(&c->args[0])) {
                            ++tally.reliableDelivered;
                            if (counting) tally.relayLatency.push_back(now - *sent), ++tally.reliableInWindow;
                        }
                    } else if (auto* p = std::get_if<PropertiesChanged>(&*m)) {
                        if (p->senderActor == b->actor) continue;
                        auto it = p->properties.find("At");
                        if (it == p->properties.end()) continue;
                        if (auto* sent = std::get_if<double>(&it->second)) {
                            ++tally.reliableDelivered;
                            if (counting) tally.relayLatency.push_back(now - *sent), ++tally.reliableInWindow;
                        }
                    }
                }
                if (b->reconnectAt != 0 && now >= b->reconnectAt) {
                    b->reconnectAt = 0;
                    b->link = std::make_unique<UdpClientTransport>(
                        RelayEndpoint{"127.0.0.1", ports[static_cast<size_t>(b->relay) % ports.size()]});
                    continue;
                }
                if (b->phase == Phase::Entering && !b->sentEnter && now >= b->retryAt) {
                    if (b->seat == 0 && !b->joinInstead) {
                        send(*b, CreateRoom{roomName(b->room), o.players, true, true, {}, {}, ""},
                             Delivery::Reliable);
                        b->sentEnter = true;
                    } else if (created[static_cast<size_t>(b->room)]) {
                        send(*b, JoinRoom{roomName(b->room), ""}, Delivery::Reliable);
                        b->sentEnter = true;
                    }
                }
                if (b->phase != Phase::InRoom || !sending) continue;
                if (b->nextStream == 0) {
                    // Spread the players over the interval rather than all at once.
                    const double offset = static_cast<double>((b->room * 7 + b->seat * 13) % 100) / 100.0;
                    b->nextStream = now + streamGap * offset;
                    b->nextCall = now + 1000.0 / o.callsPerSecond * offset;
                    b->nextWrite = now + 1000.0 / o.writesPerSecond * offset;
                }
                if (now >= b->nextStream) {
                    const size_t n =
                        send(*b, StreamUpdate{{StreamEntry{b->view, 0, {NetValue(now), NetValue(payload)}}}},
                             Delivery::Unreliable);
                    if (counting) b->bytesSent += n;
                    b->nextStream = std::max(b->nextStream + streamGap, now - streamGap);
                }
                if (o.callsPerSecond > 0 && now >= b->nextCall) {
                    const size_t n = send(*b, RpcCall{b->view, "Ping", RpcTarget::Others, 0, {NetValue(now)}},
                                          Delivery::Reliable);
                    if (counting) b->bytesSent += n;
                    tally.reliableExpected += static_cast<uint64_t>(o.players - 1);
                    b->nextCall += 1000.0 / o.callsPerSecond;
                }
                if (o.writesPerSecond > 0 && now >= b->nextWrite) {
                    const size_t n =
                        send(*b, SetProperties{b->actor, {{"At", NetValue(now)}}, {}}, Delivery::Reliable);
                    if (counting) b->bytesSent += n;
                    tally.reliableExpected += static_cast<uint64_t>(o.players - 1);
                    b->nextWrite += 1000.0 / o.writesPerSecond;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };

    std::vector<std::thread> clients;
    for (int t = 0; t < o.clientThreads; ++t)
        clients.emplace_back(clientLoop, t);

    // Everyone into the rooms (bounded), then the measured window, then a drain for reliable traffic.
    const double setupUntil = udp::monotonicMs() + 20'000;
    while (inRoom.load() < total && udp::monotonicMs() < setupUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int joined = inRoom.load();
    const double joinSeconds = (udp::monotonicMs() - (setupUntil - 20'000)) / 1000.0;
    std::string problem;
    if (joined < total)
        problem = str("only ", joined, " of ", total, " players got into their rooms in 20 s");
    if (problem.empty()) {
        traffic = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up
        const double start = udp::monotonicMs();
        const double externalCpuStart = external ? o.externalCpuSeconds() : 0;
        measuring = 1;
        std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
        measuring = 2;
        const double externalCpu = external ? o.externalCpuSeconds() - externalCpuStart : 0;
        traffic = false;
        const double wall = (udp::monotonicMs() - start) / 1000.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // reliable traffic drains
        stop = true;
        for (auto& c : clients)
            c.join();
        joinRelays();

        Tally all;
        for (auto& t : tallies)
            all.merge(t);
        RelayLoadReport r;
        r.players = total;
        r.joinSeconds = joinSeconds;
        r.joinRetries = all.joinRetries;
        r.reconnects = all.reconnects;
        r.relays = relayCount;
        r.joinsSentElsewhere = all.elsewhere;
        r.wallSeconds = wall;
        r.relayCpuSeconds = externalCpu;
        for (double c : relayCpu)
            r.relayCpuSeconds += c;
        r.cpuPerWallSecond = r.relayCpuSeconds / wall;
        r.playersPerCore = r.cpuPerWallSecond > 0 ? total / r.cpuPerWallSecond : 0;
        r.reliableDelivered = all.reliableDelivered;
        r.reliableExpected = all.reliableExpected;
        r.streamEntriesDelivered = all.entries;
        r.p50Ms = percentile(all.relayLatency, 0.50);
        r.p99Ms = percentile(all.relayLatency, 0.99);
        r.streamP50Ms = percentile(all.streamLatency, 0.50);
        r.streamP99Ms = percentile(all.streamLatency, 0.99);
        uint64_t sent = 0, received = 0;
        for (auto& b : bots)
            sent += b.bytesSent, received += b.bytesReceived;
        r.bytesSentPerPlayer = static_cast<double>(sent) / total / wall;
        r.bytesReceivedPerPlayer = static_cast<double>(received) / total / wall;
        // Stream entries, and the calls and writes that arrived within the window.
        r.deliveredPerSecond = static_cast<double>(all.entries + all.reliableInWindow) / wall;
        return r;
    }
    stop = true;
    for (auto& c : clients)
        c.join();
    joinRelays();
    Tally all;
    for (auto& t : tallies)
        all.merge(t);
    return fail(
        str(problem, " (", all.joinRetries, " join retries, ", all.reconnects, " after a lost connection)"));
}

}  // namespace sk
