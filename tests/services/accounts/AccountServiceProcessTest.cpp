// `skirmish accounts` as a host runs it: two service processes over one PostgreSQL database, each reading
// its options from a file, pushes to both at once losing nothing, a session made on one honoured by the
// other, a clean stop on SIGTERM, levelled log lines that never show the database password.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "services/accounts/PostgresAccountStore.h"
#include "support/servers/ChildProcess.h"
#include "support/servers/PostgresCluster.h"
#include "support/services/AccountServiceFixture.h"

namespace sk::test {
namespace {

// Starts the real executable as child processes and watches it from outside, through HTTP, its log
// files, its exit status and the database. The first test learns each service's port from its log,
// signs up on one and logs in on the other, then pushes from several threads to both. It works out
// the expected maxima itself and compares them with the stored record before stopping the
// services. The second test gives an address where no database listens. Both search the logs for
// this password, so it must be a text that would not turn up there by chance.
constexpr const char* kSecret = "hunter2secret";

// The port the service reports in its first line ("account service on http://127.0.0.1:PORT").
int portIn(const std::string& log) {
    const std::string mark = "account service on http://127.0.0.1:";
    const size_t at = log.find(mark);
    // atoi stops at the first character that is no digit, so whatever follows the port does no
    // harm. 0 means the line is not there yet, which the caller takes as a sign to keep waiting.
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + mark.size());
}

// Waits up to 1000 x 10 ms, about 10 seconds, and returns as soon as the condition holds. The
// condition is called once more at the end, so it must bear being repeated.
bool eventually(const std::function<bool()>& pred) {
    for (int i = 0; i < 1000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pred();
}

// Each call opens its own client, so the pushing threads share no connection. The result is empty
// when no answer came and has to be tested before use.
httplib::Result post(int port, const std::string& path, const Form& form, const std::string& token = {}) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    httplib::Headers h;
    if (!token.empty()) h.emplace("Cookie", "skirmish_session=" + token);
    return c.Post(str("/database/allgames/", path).c_str(), h, formBody(form),
                  "application/x-www-form-urlencoded");
}

TEST(AccountServiceProcesses, TwoServicesOnOneDatabaseLoseNoPushAndStopCleanly) {
    // Writing to a connection the other side has closed raises SIGPIPE, which would end the whole
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    PostgresCluster* cluster = nullptr;
    SK_NEED_POSTGRES(cluster);
    auto url = cluster->createDatabase();
    ASSERT_TRUE(url.ok()) << url.error();
    // With a password in the address (the socket trusts anyone; the password must still never be shown).
    std::string withPassword = *url;
    // Replaces the 9 characters of "skirmish@" so that the user name is followed by a colon and
    // the password.
    withPassword.replace(withPassword.find("skirmish@"), 9, str("skirmish:", kSecret, "@"));
    TempDir dir;
    ChildProcess services[2];
    int ports[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto config = dir.path() / str("accounts", i, ".toml");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the child reads it. Port 0 lets the system choose a free port, and rate-limit 0
        // is needed because all pushes come from one address.
        std::ofstream(config) << "# the account service\n"
                              << "db = \"" << withPassword << "\"\n"
                              << "port = 0\nbind = \"127.0.0.1\"\nrate-limit = 0\nthreads = 4\n";
        ASSERT_TRUE(services[i].start({SKIRMISH_EXECUTABLE, "accounts", "--config", config.string()},
                                      dir.path() / str("accounts", i, ".log")));
    }
    // Waiting begins only after both were launched, so they may start up on the new database at
    // the same time.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(eventually([&] { return portIn(logText(dir.path() / str("accounts", i, ".log"))) > 0; }))
            << logText(dir.path() / str("accounts", i, ".log"));
        ports[i] = portIn(logText(dir.path() / str("accounts", i, ".log")));
    }

    // Signed up on one service, logged in on the other; pushes go to both.
    const std::string name = "racer@example.com";
    auto reg = post(ports[0], "Register.php", {{"email", name}, {"username", name}, {"password", "pw"}});
    ASSERT_TRUE(reg && reg->status == 200) << (reg ? reg->body : "no answer");
    auto login = post(ports[1], "Login.php", {{"email", name}, {"password", "pw"}});
    ASSERT_TRUE(login && login->status == 200);
    const std::string cookie = login->get_header_value("Set-Cookie");
    const size_t at = cookie.find("skirmish_session=");
    ASSERT_NE(at, std::string::npos);
    // The cookie's name and equals sign take 17 characters, and the token is the next 64.
    const std::string token = cookie.substr(at + 17, 64);
    constexpr int kThreads = 4, kPushes = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPushes; ++i) {
                // For t = 0 the values run 0, 7, 14 up to 56 and then fall to 3.
                const int v = (i * 7 + t * 11) % 60;  // rises and falls; only the largest may remain
                // Each thread switches service with every push, so both update the same row at
                // once. Deaths go up as v goes down, so no single push holds all the maxima.
                auto r = post(ports[(t + i) % 2], "PostStatistics.php",
                              {{"email", name},
                               {"gamesPlayed", str(v)},
                               {"gamesWon", str(v / 2)},
                               {"timesDestroyed", str(60 - v)},
                               {"shotsFired", "0"},
                               {"bombsDropped", "0"},
                               {"planesDestroyed", str(v + t)},
                               {"carriersDestroyed", "0"},
                               {"bombsHit", "0"}},
                              token);
                EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
            }
        });
    for (auto& t : threads)
        t.join();
    accounts::Statistics want{};
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPushes; ++i) {
            // Has to stay in step with the formulas in the threads. The outcome is 59 played, 29
            // won, 60 deaths and 60 planes.
            const int64_t v = (i * 7 + t * 11) % 60;
            want.gamesPlayed = std::max(want.gamesPlayed, v);
            want.gamesWon = std::max(want.gamesWon, v / 2);
            want.timesDestroyed = std::max(want.timesDestroyed, 60 - v);
            want.planesDestroyed = std::max(want.planesDestroyed, v + t);
        }
    // Reads the database directly, so the result does not depend on what either service reports.
    auto store = accounts::PostgresAccountStore::open(*url, 1);
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_EQ((*(*store)->findAccount(name))->stats, want);

    for (int i = 0; i < 2; ++i) {
        // stop comes before the log is read, because the closing line is written only on the way
        // out.
        EXPECT_EQ(services[i].stop(SIGTERM), 0) << "a clean stop exits with 0";
        const std::string log = logText(dir.path() / str("accounts", i, ".log"));
        EXPECT_NE(log.find("info: account service stopped"), std::string::npos) << log;
        EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    }
}

TEST(AccountServiceProcesses, AnUnreachableDatabaseFailsAtStartWithoutShowingThePassword) {
    TempDir dir;
    const auto log = dir.path() / "accounts.log";
    // The host is an empty directory, where no database socket exists, so the connection fails at
    // once.
    const int status =
        ChildProcess::run({SKIRMISH_EXECUTABLE, "accounts", "--port", "0", "--db",
                           str("postgresql://skirmish:", kSecret, "@/accounts?host=", dir.path().string())},
                          log);
    EXPECT_EQ(status, 1);
    // The address is still shown so that a host can recognise it, but with the password and its
    // colon taken out.
    EXPECT_NE(logText(log).find("error: cannot open the account database postgresql://skirmish@"),
              std::string::npos)
        << logText(log);
    EXPECT_EQ(logText(log).find(kSecret), std::string::npos) << logText(log);
}

}  // namespace
}  // namespace sk::test
