// The game's account client against the account service on loopback, with the deployment's password
// cost and rate limit: a whole login, one progress push and what it costs each frame while it is out, and
// twelve clients of one address pushing at the same round end. Client worlds run at 60 frames a second
// on the wall clock, as a game does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/SqliteAccountStore.h"
#include "support/ShippedContent.h"

namespace {

using namespace sk;
using Clock = std::chrono::steady_clock;
// Runs real client worlds against a Service in the same process and measures logins and progress
// pushes from the client's side. The Service has to be up first, because a Client takes its base
// URL; signUp then gives that client an account and a finished login. runFrames steps the worlds
// in real time until a condition read from Authentication's counters holds, and percentile turns
// the collected wall and step times into the reported counters. Iteration times are handed over by
// hand, so setup and pauses inside an iteration stay out of the result.
constexpr double kFrame = 1.0 / 60;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's samples keep their order. The index is p times the count,
// rounded down and held to the last element: with 5 samples, 0.5 gives index 2, the median, and
// 1.0 gives 5, cut to 4, the maximum. No samples give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The service as deployed (password cost, 20 requests a second per address, bursts of 40) on a fresh file.
struct Service {
    std::filesystem::path dir;
    std::unique_ptr<accounts::AccountServer> server;
    Service() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable string
        // that is read back afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        auto store = accounts::SqliteAccountStore::open(dir / "accounts.db");
        if (!store) std::abort();
        // Passing the store alone leaves the service and server settings at their defaults, which
        // is what makes this the deployed setup.
        server = std::make_unique<accounts::AccountServer>(
            std::shared_ptr<accounts::AccountStore>(std::move(*store)));
        if (!server->start().ok()) std::abort();
        server->log().configure().setLevel(LogLevel::Warning);
    }
    // The server goes first, so that nothing is working on the database file when its directory is
    // removed. The error_code form keeps a failed removal from throwing out of the destructor.
    ~Service() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// auth and res point at components of an object that lives in world, so they are valid only as
// long as world is.
struct Client {
    std::unique_ptr<World> world;
    Authentication* auth = nullptr;
    GameResources* res = nullptr;
    explicit Client(const std::string& base, int n) {
        world = std::make_unique<World>(
            World::Options{.name = str("client", n), .content = bench::shippedContent()});
        world->log().setEchoLevel(LogLevel::Off);
        // The address is kept per world and is set before the components are added, so they find
        // it in place from the start.
        Authentication::configuredAddresses.in(*world) = ServiceAddresses::fromBase(base);
        World::Scope scope(*world);
        GameObject* o = world->createObject("Accounts");
        res = o->AddComponent<GameResources>();
        auth = o->AddComponent<Authentication>();
        AccountUtility::GenerateGuest(*world);
    }
};

// Steps every client at 60 frames a second until done() holds; the time each step took is recorded.
template <class Done>
void runFrames(std::vector<Client*> clients, Done done, std::vector<double>* stepMs = nullptr) {
    auto next = Clock::now();
    // Gives up after 3600 frames, about a minute, without telling the caller. done() is asked
    // before each frame, so a condition that already holds costs no step.
    for (int frame = 0; frame < 60 * 60 && !done(); ++frame) {
        for (Client* c : clients) {
            auto t0 = Clock::now();
            c->world->step(static_cast<float>(kFrame));
            if (stepMs) stepMs->push_back(ms(Clock::now() - t0));
        }
        // The deadline moves on from the previous deadline, not from the current time. After a
        // slow frame sleep_until returns at once and the loop catches up, so the average stays at
        // 60 frames a second.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
        std::this_thread::sleep_until(next);
    }
}

// Waits for a finished login, although only Register is called, and stops early on red feedback.
// The check after the loop also catches the frame limit running out, so no benchmark goes on with
// a client that is not logged in.
void signUp(Client& c, const std::string& name) {
    World::Scope scope(*c.world);
    c.auth->Register(name, "bench-password", "bench-password");
    runFrames({&c},
              [&] { return c.auth->loginsFinished > 0 || c.auth->feedbackColor == Authentication::kRed; });
    if (c.auth->loginsFinished == 0) std::abort();
}

void BM_WholeLogin(benchmark::State& state) {
    // Declared before the clients, so it is destroyed after them and the worlds never outlive the
    // server they talk to.
    Service service;
    Client first(service.server->baseUrl(), 0);
    signUp(first, "login@bench.io");
    std::vector<double> wall;
    for (auto _ : state) {
        // A new client for each login starts with loginsFinished at zero, which the wait below
        // relies on. It is built before t0, so creating the world is not timed.
        Client c(service.server->baseUrl(), 1);
        World::Scope scope(*c.world);
        auto t0 = Clock::now();
        c.auth->Login("login@bench.io", "bench-password");
        runFrames({&c}, [&] { return c.auth->loginsFinished > 0; });
        wall.push_back(ms(Clock::now() - t0));
        state.SetIterationTime(wall.back() / 1000);
    }
    // The login waits 0.4 s on purpose (0.2 s after "Success!", 0.2 s after the data).
    state.counters["wall_ms_p50"] = percentile(wall, 0.5);
    state.counters["wall_ms_max"] = percentile(wall, 1.0);
    // Takes the 400 ms of intended waiting off the median: 650 ms of wall time would be reported
    // as 250.
    state.counters["without_waits_ms"] = percentile(wall, 0.5) - 400;
}

void BM_OnePush(benchmark::State& state) {
    Service service;
    Client c(service.server->baseUrl(), 0);
    signUp(c, "push@bench.io");
    World::Scope scope(*c.world);
    std::vector<double> idle, busy, wall;
    // Records 60 frames with no push running as the baseline. The counter lives inside the lambda
    // and passes 60 on the 61st call, which comes after 60 steps.
    runFrames(
        {&c}, [&, n = 0]() mutable { return ++n > 60; }, &idle);
    for (auto _ : state) {
        Authentication::MyAccount.in(*c.world).kills += 1;
        auto t0 = Clock::now();
        c.auth->PushProgress();
        runFrames(
            {&c}, [&] { return c.auth->pushesRunning() == 0; }, &busy);
        // The end is noticed after the frame's sleep, so the time comes in whole frames: a push
        // that ends in the second step reads as about 33 ms.
        wall.push_back(ms(Clock::now() - t0));
        state.SetIterationTime(wall.back() / 1000);
    }
    if (c.auth->pushesFailed != 0) state.SkipWithError("a push failed");
    state.counters["push_wall_ms_p50"] = percentile(wall, 0.5);
    // One client takes one step per frame, so 30 recorded steps over 10 pushes make 3 frames per
    // push.
    state.counters["frames_per_push"] = static_cast<double>(busy.size()) / static_cast<double>(wall.size());
    state.counters["frame_us_idle_p50"] = percentile(idle, 0.5) * 1000;
    state.counters["frame_us_push_p50"] = percentile(busy, 0.5) * 1000;
    state.counters["frame_us_push_max"] = percentile(busy, 1.0) * 1000;
}

void BM_TwelvePushesAtOneRoundEnd(benchmark::State& state) {
    Service service;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(std::make_unique<Client>(service.server->baseUrl(), i));
        signUp(*clients.back(), str("player", i, "@bench.io"));
    }
    std::vector<Client*> all;
    for (auto& c : clients)
        all.push_back(c.get());
    // Let the address's allowance fill up again after the sign-ups.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::vector<double> latency;
    int failed = 0, landed = 0;
    double elapsed = 0;
    for (auto _ : state) {
        // A default time_point marks a client whose pushes are still out.
        std::vector<Clock::time_point> ended(all.size());
        std::vector<int> before(all.size());
        auto t0 = Clock::now();
        for (size_t i = 0; i < all.size(); ++i) {
            World::Scope scope(*all[i]->world);
            before[i] = all[i]->auth->pushesLanded + all[i]->auth->pushesFailed;
            Authentication::MyAccount.in(*all[i]->world).kills += 3;
            all[i]->auth->RoundEnded(i % 2 == 0);
            // The same frame's level-up pushes too.
            if (state.range(0) > 1) all[i]->auth->PushProgress();
        }
        runFrames(all, [&] {
            bool allDone = true;
            // Goes through the whole list without leaving early, so that each client's end is
            // noted in the frame where it is first seen and not when the slowest one is done.
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i]->auth->pushesRunning() == 0) {
                    if (ended[i] == Clock::time_point()) ended[i] = Clock::now();
                } else {
                    allDone = false;
                }
            }
            return allDone;
        });
        elapsed += std::chrono::duration<double>(Clock::now() - t0).count();
        for (size_t i = 0; i < all.size(); ++i)
            latency.push_back(ms(ended[i] - t0));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        // At 20 requests a second, 3 seconds give back up to 60, more than the burst of 40, so the
        // next iteration starts with a full allowance.
        std::this_thread::sleep_for(std::chrono::seconds(3));  // the next round is minutes away
    }
    for (Client* c : all) {
        failed += c->auth->pushesFailed;
        landed += c->auth->pushesLanded;
    }
    // Three requests per push, all from 127.0.0.1.
    const double requests = 3.0 * static_cast<double>(landed + failed);
    state.counters["requests_per_s"] = requests / elapsed;
    state.counters["push_ms_p50"] = percentile(latency, 0.5);
    // Three iterations of 12 clients give 36 samples, and 0.99 of 36 lands on index 35, so this is
    // the slowest client.
    state.counters["push_ms_p99"] = percentile(latency, 0.99);
    // With three requests to a push, argument 1 asks for 12 pushes or 36 requests, inside the
    // burst of 40, while argument 2 asks for 24 pushes or 72 requests, well past it.
    state.counters["pushes_asked_per_round_end"] = 12.0 * static_cast<double>(state.range(0));
    state.counters["requests_per_round_end"] = requests / static_cast<double>(state.iterations());
    state.counters["burst_allowance"] = accounts::AccountServerConfig{}.requestBurst;
    state.counters["pushes_refused"] = failed;
    state.counters["pushes_landed"] = landed;
}

}  // namespace

BENCHMARK(BM_WholeLogin)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePush)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// Argument: pushes per client at that moment (2: each also levelled up with the round's last kill).
BENCHMARK(BM_TwelvePushesAtOneRoundEnd)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
