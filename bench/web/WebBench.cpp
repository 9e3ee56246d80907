// Web client costs: the per-frame poll with N requests waiting on the network, and a whole GET on loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/World.h"
#include "platform/web/WebClient.h"

namespace {

// A loopback socket that listens but never accepts: connections complete in the kernel and their requests
// are never answered, so they stay in flight for as long as the benchmark runs.
struct SilentServer {
    int fd = -1;
    int port = 0;
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4096);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

void BM_PollWithRequestsInFlight(benchmark::State& state) {
    SilentServer silent;
    sk::World world;
    auto& web = world.system<sk::WebClient>();
    sk::WebOptions patient;
    patient.totalTimeoutSeconds = 600;
    std::vector<sk::WebRequest> requests;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/slow";
    for (int i = 0; i < state.range(0); ++i)
        requests.push_back(web.get(url, patient));
    // Let every connection get established and send its request before measuring.
    for (int i = 0; i < 50; ++i) {
        web.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto _ : state)
        web.poll();
    state.counters["in_flight"] = static_cast<double>(web.inFlight());
}
BENCHMARK(BM_PollWithRequestsInFlight)
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);

void BM_GetRoundTripLoopback(benchmark::State& state) {
    httplib::Server server;
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("Hello;1;2;", "text/plain");
    });
    server.set_tcp_nodelay(true);  // else Nagle on the server side adds a delayed-ack wait to every answer
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        sk::World world;
        auto& web = world.system<sk::WebClient>();
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/hello";
        int64_t polls = 0;
        for (auto _ : state) {
            sk::WebRequest r = web.get(url);
            while (!r.isDone()) {
                web.poll();
                ++polls;
            }
            if (!r.error().empty()) state.SkipWithError(r.error().c_str());
        }
        state.counters["polls_per_request"] =
            benchmark::Counter(static_cast<double>(polls) / static_cast<double>(state.iterations()));
    }
    server.stop();
    thread.join();
}
BENCHMARK(BM_GetRoundTripLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
