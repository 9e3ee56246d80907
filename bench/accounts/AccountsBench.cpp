// Load on the account service over real loopback HTTP: 64 clients logging in, 64 clients pushing their
// statistics, each request on its own connection as a game client's occasional request would be.
// Reports requests per second and p50 / p99 latency. SKIRMISH_BENCH_SECONDS sets each run's length (1.5 s).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/core/Str.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/PasswordHasher.h"
#include "services/accounts/SqliteAccountStore.h"

namespace {

using namespace sk;
using namespace sk::accounts;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 64;

double runSeconds() {
    const char* s = std::getenv("SKIRMISH_BENCH_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 1.5;
}

// A service on a fresh file with kClients registered accounts.
class LoadTarget {
public:
    explicit LoadTarget(PasswordHasher::Cost cost, int poolSize = AccountServerConfig{}.passwordThreads) {
        std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        auto store = SqliteAccountStore::open(dir_ / "accounts.db");
        if (!store) std::abort();
        AccountServiceConfig service;
        service.passwordCost = cost;
        AccountServerConfig server;
        server.requestsPerSecond = 0;  // every client comes from 127.0.0.1
        server.maxConnectionsPerAddress = 4 * kClients;
        // The pool size is that of the password checks; their queue holds every client, so the figures
        // are of the work, not of the busy answers a burst past the queue gets.
        server.passwordThreads = poolSize;
        server.passwordQueueLimit = 2 * kClients;
        server_ = std::make_unique<AccountServer>(std::shared_ptr<AccountStore>(std::move(*store)), service,
                                                  server);
        if (!server_->start().ok()) std::abort();
        server_->log().configure().setLevel(LogLevel::Warning);
        std::vector<std::thread> threads;
        tokens_.resize(kClients);
        for (int i = 0; i < kClients; ++i)
            threads.emplace_back([this, i] {
                httplib::Client c("127.0.0.1", server_->port());
                std::string form =
                    str("email=player", i, "%40bench.io&username=player", i, "%40bench.io&password=pw", i);
                c.Post("/database/allgames/Register.php", form, "application/x-www-form-urlencoded");
                auto res = c.Post("/database/allgames/Login.php", form, "application/x-www-form-urlencoded");
                std::string cookie = res ? res->get_header_value("Set-Cookie") : "";
                tokens_[i] = cookie.substr(0, cookie.find(';'));
            });
        for (auto& t : threads)
            t.join();
    }
    ~LoadTarget() {
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int port() const { return server_->port(); }
    const std::string& cookie(int i) const { return tokens_[i]; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<AccountServer> server_;
    std::vector<std::string> tokens_;
};

struct LoadResult {
    double perSecond = 0, p50Ms = 0, p99Ms = 0;
    int64_t errors = 0;
};

// kClients threads each send request(i, n) back to back for `seconds`; latencies of good answers count.
template <class Request>
LoadResult load(int port, double seconds, Request request) {
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int64_t> errors{0};
    std::atomic<bool> go{false};
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            for (int n = 1; Clock::now() < end; ++n) {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(30);
                auto t0 = Clock::now();
                bool ok = request(c, i, n);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (ok) {
                    latencies[i].push_back(ms);
                } else {
                    ++errors;
                }
            }
        });
    auto start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& t : threads)
        t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    LoadResult r;
    r.errors = errors;
    if (all.empty()) return r;
    r.perSecond = static_cast<double>(all.size()) / elapsed;
    r.p50Ms = all[all.size() / 2];
    r.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return r;
}

void report(benchmark::State& state, const LoadResult& r, const char* rateName) {
    state.counters[rateName] = r.perSecond;
    state.counters["p50_ms"] = r.p50Ms;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["errors"] = static_cast<double>(r.errors);
}

bool login(httplib::Client& c, int i, int) {
    std::string form = str("email=player", i, "%40bench.io&password=pw", i);
    auto res = c.Post("/database/allgames/Login.php", form, "application/x-www-form-urlencoded");
    return res && res->status == 200 && res->body == "Username is valid;Password is valid;";
}

// Logins as deployed: argon2id with libsodium's interactive limits; the argument is the size of the
// server's pool for password checks.
void BM_Logins64(benchmark::State& state) {
    LoadTarget target(PasswordHasher::interactive(), static_cast<int>(state.range(0)));
    for (auto _ : state)
        report(state, load(target.port(), runSeconds(), login), "logins_per_s");
}

// The same logins with argon2id at its minimum cost: what the service costs without the hash.
void BM_Logins64CheapHash(benchmark::State& state) {
    LoadTarget target(PasswordHasher::minimal());
    for (auto _ : state)
        report(state, load(target.port(), runSeconds(), login), "logins_per_s");
}

// Statistics pushes with the session cookie, each with higher totals (a durable commit each).
void BM_StatisticsPushes64(benchmark::State& state) {
    LoadTarget target(PasswordHasher::minimal());
    auto push = [&](httplib::Client& c, int i, int n) {
        std::string form =
            str("email=player", i, "%40bench.io&gamesPlayed=", n, "&gamesWon=", n / 2, "&timesDestroyed=", n,
                "&shotsFired=0&bombsDropped=0&planesDestroyed=", 2 * n, "&carriersDestroyed=0&bombsHit=0");
        httplib::Headers h{{"Cookie", target.cookie(i)}};
        auto res =
            c.Post("/database/allgames/PostStatistics.php", h, form, "application/x-www-form-urlencoded");
        return res && res->status == 200;
    };
    for (auto _ : state)
        report(state, load(target.port(), runSeconds(), push), "pushes_per_s");
}

// One argon2id check at the interactive limits, on one thread.
void BM_Argon2idVerify(benchmark::State& state) {
    PasswordHasher hasher(PasswordHasher::interactive());
    std::string hash = *hasher.hash("pw");
    for (auto _ : state)
        benchmark::DoNotOptimize(hasher.verify(hash, "pw"));
}

BENCHMARK(BM_Logins64)->Arg(2)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Logins64CheapHash)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StatisticsPushes64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Argon2idVerify)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
