// Hostile traffic against a running relay on this machine, with a legitimate player measured meanwhile:
// how long its pings take and whether a new player still gets in. The attack comes from 127.0.0.1, the
// legitimate players from 127.0.0.2 and 127.0.0.3. Loopback only, bounded in count and
// time; for checking a relay's defences, never for anything else.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace sk {

struct RelayAttackOptions {
    uint16_t port = 7777;  // the relay on 127.0.0.1
    // half-open: connects that never finish; silent: connected peers that never say hello; oversized:
    // datagrams too large for the protocol; fragments: messages started and never finished; lobbies: a
    // new application version per connection; none: the legitimate player alone.
    std::string kind = "none";
    int count = 1000;     // connects, peers or lobbies (at most 5000)
    double rate = 3000;   // oversized datagrams per second (at most 20000)
    double seconds = 10;  // how long the attack and the measurement last (at most 60)
    int pid = 0;          // the relay's process, for its memory and CPU; 0 when not known
};

struct RelayAttackReport {
    uint64_t pings = 0, pongs = 0;
    double p50Ms = -1, p99Ms = -1, maxMs = -1;
    double newPlayerMs = -1;  // connect to welcome for a player arriving mid-attack; -1: it never got in
    bool probeDropped = false;
    size_t attackersLeft = 0;  // attacking peers still connected at the end (silent, fragments)
    long peakRssKiB = -1, rssKiB = -1;
    long virtualKiB = -1;         // allocated, touched or not (a started message is allocated whole)
    double relayCpuPercent = -1;  // of one core, over the whole run
    std::string text() const;
};

Result<RelayAttackReport> runRelayAttack(const RelayAttackOptions& options);

}  // namespace sk
