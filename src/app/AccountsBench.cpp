// `skirmish bench accounts`: several account service processes on one PostgreSQL database, statistics
// pushed to all of them at once from many clients; pushes per second, latency, and every total checked
// in the database at the end (a lost update shows as a total below the largest value pushed).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/ChildServer.h"
#include "app/Commands.h"
#include "platform/core/Str.h"
#include "services/accounts/PostgresAccountStore.h"

namespace sk::app {

namespace {

// Measures account services under concurrent statistics pushes and checks the stored result. It
// starts the services as child processes on one database, waits until each answers HTTP, signs up
// the accounts, and lets client threads push for the chosen time. The clients share atomic
// counters and the largest answered value of each account, while each keeps its own latency list.
// Those lists and values are read only after the threads are joined, when the totals are compared
// with the database through a separate connection. Command-line parsing fills the options, and the
// callback passes them to the run.
struct AccountsBenchOptions {
    std::string db;
    int services = 2;
    int accounts = 32;
    int clients = 16;
    double seconds = 10;
    // Sets both the request threads and the database connections of each service, so the defaults
    // allow 2 x 16 = 32 connections, and the server must accept that many plus one for the final
    // check.
    int threads = 16;
};

// Percent-encodes a form value: letters, digits and - . _ ~ stay, and each other byte becomes %
// and two hex digits, so '@' (0x40) becomes %40 and a space %20.
std::string formEncode(const std::string& v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : v) {
        // A negative char would be undefined for isalnum and would index kHex out of range after
        // the shift.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Only values are encoded; keys are copied as they are and must contain nothing that needs
// escaping.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += k + "=" + formEncode(v);
    }
    return body;
}

// Reorders v while selecting, so the caller must not rely on its order afterwards. With 10 values,
// 0.5 gives index 5 and 0.99 gives index 9, the largest; the min keeps a q of 1 inside the vector.
// An empty vector gives 0.
double percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Uses the steady clock, so a change of the system time cannot distort a measured interval.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Returns 2 for an address that is not PostgreSQL, 1 when set-up fails or the results are not
// perfect, and 0 otherwise.
int runAccountsBench(const AccountsBenchOptions& o) {
    if (!accounts::PostgresAccountStore::isUrl(o.db)) {
        std::fprintf(stderr, "bench accounts: --db must be a postgresql:// address\n");
        return 2;
    }
    const std::string where = accounts::PostgresAccountStore::displayName(o.db);
    // The services, each its own process with its own connections.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "skirmish-bench-accounts-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(pattern.data())) return std::fprintf(stderr, "bench accounts: no temporary folder\n"), 1;
    const std::filesystem::path dir = pattern;
    std::vector<std::unique_ptr<ChildServer>> services;
    std::vector<uint16_t> ports;
    for (int i = 0; i < o.services; ++i) {
        ports.push_back(freeLoopbackPort(SOCK_STREAM));
        services.push_back(std::make_unique<ChildServer>());
        Status s = services.back()->start(
            {selfExecutable(), "accounts", "--db", o.db, "--bind", "127.0.0.1", "--port",
             std::to_string(ports.back()), "--rate-limit", "0", "--threads", std::to_string(o.threads),
             "--db-connections", std::to_string(o.threads), "--log-level", "warning"},
            dir / str("service", i, ".log"));
        if (!s) return std::fprintf(stderr, "bench accounts: %s\n", s.error().c_str()), 1;
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        bool up = false;
        // Waits through up to 500 pauses of 20 ms, about 10 seconds, and gives up early if the
        // process has exited.
        for (int attempt = 0; attempt < 500 && !up && services[i]->running(); ++attempt) {
            httplib::Client c("127.0.0.1", ports[i]);
            // Any HTTP response counts as up, whatever its status.
            up = static_cast<bool>(c.Get("/"));
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up) {
            std::fprintf(stderr, "bench accounts: service %zu did not start; its log is in %s\n", i,
                         (dir / str("service", i, ".log")).c_str());
            // Leaves without removing the folder, so the log named in the message can still be
            // read.
            return 1;
        }
    }

    // The accounts, spread over the services, each with a session.
    const std::string run =
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
    // The digits of the clock in each name keep this run's accounts apart from those that earlier
    // runs left in the database.
    std::vector<std::string> names, tokens;
    for (int a = 0; a < o.accounts; ++a)
        names.push_back(str("bench", run, "-", a, "@example.com"));
    // Sized before the threads start, so each can write its own element without a lock.
    tokens.resize(names.size());
    {
        std::atomic<size_t> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> setup;
        for (int t = 0; t < std::min(o.accounts, 8); ++t)
            setup.emplace_back([&] {
                // next++ hands each index to exactly one thread.
                for (size_t a = next++; a < names.size(); a = next++) {
                    httplib::Client c("127.0.0.1", ports[a % ports.size()]);
                    c.set_read_timeout(30);
                    const std::string creds =
                        form({{"email", names[a]}, {"username", names[a]}, {"password", "bench-pw"}});
                    auto reg =
                        c.Post("/database/allgames/Register.php", creds, "application/x-www-form-urlencoded");
                    auto login = c.Post("/database/allgames/Login.php",
                                        form({{"email", names[a]}, {"password", "bench-pw"}}),
                                        "application/x-www-form-urlencoded");
                    const std::string cookie = login ? login->get_header_value("Set-Cookie") : "";
                    const size_t at = cookie.find("skirmish_session=");
                    // Statuses are not examined: sign-up counts as done when both requests were
                    // answered and the login set a session cookie.
                    if (!reg || !login || at == std::string::npos) {
                        ++failed;
                        continue;
                    }
                    // 17 is the length of "skirmish_session=". In "skirmish_session=abc; Path=/"
                    // the semicolon is at 20, so 20 - 0 - 17 = 3 characters are taken. Without a
                    // semicolon the count is huge and substr stops at the end.
                    tokens[a] = cookie.substr(at + 17, cookie.find(';', at) - at - 17);
                }
            });
        for (auto& t : setup)
            t.join();
        if (failed)
            return std::fprintf(stderr, "bench accounts: %d accounts could not sign up\n", failed.load()), 1;
    }

    // Pushes: a rising number from one counter, so the largest answered value of each account is its total.
    std::atomic<int64_t> sequence{0};
    // Atomics can be neither copied nor moved, so the vector gets its final size here and must not
    // grow.
    std::vector<std::atomic<int64_t>> largest(names.size());
    for (auto& l : largest)
        l = 0;
    std::atomic<bool> stop{false};
    // One list per client, so recording a latency needs no lock.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(o.clients));
    std::atomic<int64_t> pushes{0}, failures{0};
    std::vector<std::thread> clients;
    const double start = nowMs();
    for (int t = 0; t < o.clients; ++t)
        clients.emplace_back([&, t] {
            // Each thread keeps its own connection to each service, so pushes reuse connections
            // and never wait for another thread's request.
            std::vector<std::unique_ptr<httplib::Client>> links;
            for (uint16_t p : ports) {
                links.push_back(std::make_unique<httplib::Client>("127.0.0.1", p));
                links.back()->set_keep_alive(true);
                links.back()->set_tcp_nodelay(true);
                links.back()->set_read_timeout(10);
            }
            // Client t takes t, t + clients, t + 2 x clients and so on, so no two clients use the
            // same i. The stop flag is read between pushes, and a push under way is finished.
            for (uint64_t i = static_cast<uint64_t>(t); !stop.load(); i += static_cast<uint64_t>(o.clients)) {
                // 7919 is prime and larger than the 1000 accounts allowed, so consecutive values
                // of i visit each account before repeating one. With 32 accounts, i = 1, 2, 3
                // gives 15, 30, 13.
                const size_t a = (i * 7919) % names.size();
                const int64_t v = ++sequence;
                httplib::Headers headers{{"Cookie", "skirmish_session=" + tokens[a]}};
                // Several fields derive from v, so a mixed-up record shows: v = 100 sends 50 games
                // won and 33 times destroyed. The final check repeats the same integer divisions.
                const std::string body = form({{"email", names[a]},
                                               {"gamesPlayed", str(v)},
                                               {"gamesWon", str(v / 2)},
                                               {"timesDestroyed", str(v / 3)},
                                               {"shotsFired", str(v)},
                                               {"bombsDropped", "0"},
                                               {"planesDestroyed", str(v)},
                                               {"carriersDestroyed", "0"},
                                               {"bombsHit", "0"}});
                const double sent = nowMs();
                auto r = links[i % links.size()]->Post("/database/allgames/PostStatistics.php", headers, body,
                                                       "application/x-www-form-urlencoded");
                // Recorded before the result is examined, so failed and timed-out pushes count in
                // the percentiles too.
                latencies[static_cast<size_t>(t)].push_back(nowMs() - sent);
                // A push without an answer may still have been stored. It does not raise largest,
                // so such an account can end above the expected total.
                if (!r || r->status != 200) {
                    ++failures;
                    continue;
                }
                ++pushes;
                int64_t seen = largest[a].load();
                // Raises the maximum without a lock. A failed exchange reloads seen, and the loop
                // ends once the value is stored or another client has stored a larger one: 90
                // gives way to 95.
                while (v > seen && !largest[a].compare_exchange_weak(seen, v)) {
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    for (auto& c : clients)
        c.join();
    // Taken after the joins, so the rate is divided by the time really used, including the last
    // requests.
    const double wall = (nowMs() - start) / 1000.0;

    // Every total as the database holds it, read over a connection of our own.
    int lost = 0, extra = 0;
    {
        auto store = accounts::PostgresAccountStore::open(o.db, 1);
        if (!store) return std::fprintf(stderr, "bench accounts: %s\n", store.error().c_str()), 1;
        for (size_t a = 0; a < names.size(); ++a) {
            auto rec = (*store)->findAccount(names[a]);
            // An account that cannot be read or is missing counts as lost.
            if (!rec.ok() || !rec->has_value()) {
                ++lost;
                continue;
            }
            const int64_t want = largest[a].load();
            const accounts::Statistics& s = (*rec)->stats;
            const bool same = s.gamesPlayed == want && s.gamesWon == want / 2 &&
                              s.timesDestroyed == want / 3 && s.planesDestroyed == want &&
                              s.shotsFired == want;
            // Only gamesPlayed decides the direction. If it is not below the expected value, a
            // mismatch in another field is counted as extra.
            if (!same) (s.gamesPlayed < want ? lost : extra)++;
        }
    }
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    const double p50 = percentile(all, 0.50), p99 = percentile(all, 0.99);
    // The services stop before their log folder is removed; an error from the removal is ignored.
    for (auto& s : services)
        s->stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    std::printf("services: %d on %s\nclients: %d, accounts: %d, seconds: %.1f\n", o.services, where.c_str(),
                o.clients, o.accounts, wall);
    std::printf("pushes answered: %lld (%.0f per second), failed: %lld\n",
                static_cast<long long>(pushes.load()), static_cast<double>(pushes.load()) / wall,
                static_cast<long long>(failures.load()));
    std::printf("push latency p50/p99 ms: %.2f / %.2f\n", p50, p99);
    std::printf("totals checked: %zu accounts, %d below the largest push (lost), %d above\n", names.size(),
                lost, extra);
    std::printf("pushes_per_second=%.0f p99_ms=%.2f lost=%d\n", static_cast<double>(pushes.load()) / wall,
                p99, lost);
    // A single failed push is enough for exit code 1, even when all totals match.
    return lost == 0 && extra == 0 && failures == 0 ? 0 : 1;
}

}  // namespace

void addAccountsBench(CLI::App& bench) {
    auto* cmd = bench.add_subcommand(
        "accounts",
        "Account service processes on one PostgreSQL database under concurrent statistics pushes");
    // Static because the parser and the callback use it after this function has returned.
    static AccountsBenchOptions o;
    cmd->add_option("--db", o.db, "postgresql:// address of the database the services share")->required();
    cmd->add_option("--services", o.services, "Service processes (1-8)")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    cmd->add_option("--accounts", o.accounts, "Accounts pushed to (each signs up first)")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    cmd->add_option("--clients", o.clients, "Clients pushing at once")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    cmd->add_option("--seconds", o.seconds, "Seconds of pushing (at most 120)")
        ->check(CLI::Range(0.5, 120.0))
        ->capture_default_str();
    cmd->add_option("--threads", o.threads, "Request threads and database connections per service")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    cmd->callback([] { setExitCode(runAccountsBench(o)); });
}

}  // namespace sk::app
