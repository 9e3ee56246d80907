// The relay over loopback UDP: rooms of 12 players streaming 100 bytes at 20 per second, with calls and
// property writes; counters carry the figures (players per core, latency, bytes per player).
#include <benchmark/benchmark.h>

#include "services/relay/udp/RelayLoad.h"

namespace {

void BM_RelayLoad(benchmark::State& state) {
    sk::RelayLoadOptions o;
    o.rooms = static_cast<int>(state.range(0));
    o.seconds = 3;
    sk::RelayLoadReport last;
    for (auto _ : state) {
        auto r = sk::runRelayLoad(o);
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        last = *r;
    }
    state.counters["players"] = last.players;
    state.counters["players_per_core"] = last.playersPerCore;
    state.counters["relay_cpu_per_s"] = last.cpuPerWallSecond;
    state.counters["p50_ms"] = last.p50Ms;
    state.counters["p99_ms"] = last.p99Ms;
    state.counters["delivered_per_s"] = last.deliveredPerSecond;
    state.counters["sent_B_per_player_s"] = last.bytesSentPerPlayer;
    state.counters["recv_B_per_player_s"] = last.bytesReceivedPerPlayer;
    state.counters["reliable_lost"] = static_cast<double>(last.reliableExpected - last.reliableDelivered);
    state.counters["join_s"] = last.joinSeconds;
    state.counters["join_retries"] = static_cast<double>(last.joinRetries);
}
BENCHMARK(BM_RelayLoad)->Arg(10)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
