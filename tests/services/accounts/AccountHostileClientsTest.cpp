// Clients that do not play by the rules: bodies past the limit however framed, heads too large or too
// many, clients that send slowly or not at all, many connections from one address, a flood of password
// checks. Each is refused on its own and the other clients keep being answered.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/services/AccountServiceFixture.h"

namespace sk::test {
namespace {

using namespace accounts;

// A plain TCP client on loopback that sends exactly the bytes given.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Only a guard against a hanging test, never a measure of speed.
        timeval tv{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // One whole answer (head and Content-Length body); the status, or 0 when none came.
    int answer(std::string* body = nullptr) {
        std::string got;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        for (;;) {
            if (headEnd == std::string::npos) {
                headEnd = got.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    size_t at = got.find("Content-Length: ");
                    if (at != std::string::npos && at < headEnd) length = std::stoul(got.substr(at + 16));
                }
            }
            if (headEnd != std::string::npos && got.size() >= headEnd + 4 + length) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        if (headEnd == std::string::npos || got.rfind("HTTP/1.1 ", 0) != 0) return 0;
        if (body) *body = got.substr(headEnd + 4, length);
        return std::stoi(got.substr(9, 3));
    }
    // True once the service has closed the connection (whatever it still sent is read and dropped).
    bool closedByService() {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }
    // True while the connection is open and nothing has arrived on it.
    bool quietAndOpen() {
        char c;
        ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string requestHead(const std::string& path, const std::string& headers) {
    return str("POST ", path, " HTTP/1.1\r\nHost: 127.0.0.1\r\n", headers, "\r\n");
}

class AccountsHostileClients : public AccountServiceFixture {
protected:
    // Restarts the fixture's service with other server settings.
    void restartWith(const std::function<void(AccountServerConfig&)>& change) {
        service->stop();
        AccountServerConfig c = service->serverConfig();
        change(c);
        service->start(service->serviceConfig(), c);
    }
    HttpAnswer getExp(const std::string& name) { return account("GetExp.php", {{"email", name}}); }
};

TEST_F(AccountsHostileClients, BodiesAndHeadsPastTheLimitsAreRefusedBeforeTheBodyIsRead) {
    signUp("alice@example.com");
    const std::string reg = "/database/allgames/Register.php";
    std::string manyHeaders, manyButFine;
    for (int i = 0; i < 40; ++i)
        manyHeaders += str("X-Pad-", i, ": 1\r\n");
    for (int i = 0; i < 20; ++i)
        manyButFine += str("X-Pad-", i, ": 1\r\n");
    const std::string body = "email=mallory%40example.com&password=pw";
    struct Case {
        const char* what;
        std::string bytes;  // what the client sends; the body it announces never follows
        int status;
    };
    const Case cases[] = {
        {"chunked", requestHead(reg, "Transfer-Encoding: chunked\r\n") + "100000\r\nemail=", 411},
        {"chunked under another name", requestHead(reg, "Transfer-Encoding: gzip, chunked\r\n"), 411},
        {"length past the limit", requestHead(reg, "Content-Length: 300000000\r\n"), 413},
        {"length one past the limit", requestHead(reg, "Content-Length: 8193\r\n"), 413},
        {"two lengths that agree",
         requestHead(reg, str("Content-Length: ", body.size(), "\r\nContent-Length: ", body.size(), "\r\n")) +
             body,
         400},
        {"two lengths that differ",
         requestHead(reg, str("Content-Length: ", body.size(), "\r\nContent-Length: 5\r\n")) + body, 400},
        {"length not a number", requestHead(reg, "Content-Length: 12abc\r\n"), 400},
        {"too many headers", requestHead(reg, manyHeaders + "Content-Length: 100\r\n"), 431},
        {"one header too large", requestHead(reg, "X-Pad: " + std::string(9000, 'x') + "\r\n"), 431},
        {"a head that never ends", "POST " + reg + " HTTP/1.1\r\nX-Pad: " + std::string(20000, 'x'), 431},
        {"a folded header line", requestHead(reg, "X-Pad: 1\r\n  more\r\n"), 400},
        {"not HTTP", "HELLO\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        RawClient client(service->port());
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        std::string text;
        EXPECT_EQ(client.answer(&text), c.status) << c.what;
        EXPECT_EQ(text.rfind("Error: ", 0), 0u) << c.what << ": " << text;
        EXPECT_TRUE(client.closedByService()) << c.what;
    }
    EXPECT_FALSE(service->store->findAccount("mallory@example.com")->has_value());

    // Within the limits the same service answers a raw request, twenty headers and all.
    RawClient fine(service->port());
    fine.send(requestHead(reg, manyButFine + str("Content-Length: ", body.size(), "\r\n")) + body);
    std::string text;
    EXPECT_EQ(fine.answer(&text), 200);
    EXPECT_EQ(text, "Success");
    EXPECT_EQ(getExp("alice@example.com").status, 200);
}

TEST_F(AccountsHostileClients, MangledRequestsAreAnsweredOrClosedAndTheServiceGoesOn) {
    signUp("alice@example.com");
    const std::string good =
        "POST /database/allgames/GetExp.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Length: 25\r\n\r\nemail=alice%40example.com";
    std::vector<std::string> requests = {
        "\r\n\r\n",
        "\n\n",
        "\r\n\r\n" + good,  // blank lines ahead of a request are skipped
        "\r\n",
        ":\r\n\r\n",
        "GET / HTTP/1.1\r\n: empty name\r\n\r\n",
        "GET  /vantor/getbest.php HTTP/1.1\r\n\r\n",
        "GET /vantor/getbest.php HTTP/9.9\r\n\r\n",
        std::string("GET /vantor/getbest.php\0 HTTP/1.1\r\n\r\n", 36),
        good.substr(0, good.size() - 5) + "\r\n\r\n" + good,
    };
    // Seeded damage to a good request: bytes changed, dropped, doubled, and separators put anywhere.
    uint32_t x = 20261224;
    auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    const char separators[] = {'\r', '\n', ':', ' ', '\0', '\t', '\x7f', '\xff'};
    for (int i = 0; i < 300; ++i) {
        std::string r = good;
        for (int k = 0, edits = 1 + static_cast<int>(next() % 6); k < edits && !r.empty(); ++k) {
            const size_t at = next() % r.size();
            switch (next() % 4) {
                case 0:
                    r[at] = static_cast<char>(next());
                    break;
                case 1:
                    r.erase(at, 1 + next() % 8);
                    break;
                case 2:
                    r.insert(at, r.substr(at, 1 + next() % 16));
                    break;
                default:
                    r.insert(at, 1, separators[next() % sizeof separators]);
                    break;
            }
        }
        requests.push_back(r);
    }
    int answeredGood = 0;
    for (const std::string& r : requests) {
        RawClient client(service->port());
        ASSERT_TRUE(client.connected());
        client.send(r);
        ::shutdown(client.fd(), SHUT_WR);  // nothing more comes: a request cut short is given up at once
        std::string body;
        const int status = client.answer(&body);
        EXPECT_TRUE(status == 0 || (status >= 200 && status < 600)) << status;
        if (status == 200 && body == "alice@example.com;0") ++answeredGood;
        if (status >= 400) {
            EXPECT_EQ(body.rfind("Error: ", 0), 0u) << body;
        }
    }
    EXPECT_GE(answeredGood, 1);  // the good request behind blank lines
    EXPECT_EQ(getExp("alice@example.com").body, "alice@example.com;0");
    EXPECT_EQ(registerAccount("bob@example.com", "pw").body, "Success");
}

TEST_F(AccountsHostileClients, SlowAndIdleConnectionsNeverHoldTheWorkers) {
    restartWith([](AccountServerConfig& c) {
        c.threads = 2;
        c.passwordThreads = 1;
        c.timeoutSeconds = 1;  // for the whole head and body
        c.idleSeconds = 60;    // the idle ones stay for the length of the test
        c.maxConnectionsPerAddress = 100;
    });
    signUp("alice@example.com");
    std::vector<std::unique_ptr<RawClient>> idle, slow;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(std::make_unique<RawClient>(service->port()));
        slow.push_back(std::make_unique<RawClient>(service->port()));
        // Half a head, then nothing: a client sending one byte now and then.
        slow.back()->send("POST /database/allgames/GetExp.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    }
    // Sixteen times as many stalled connections as workers, and others are answered meanwhile.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(getExp("alice@example.com").body, "alice@example.com;0");
    EXPECT_EQ(login("alice@example.com", "secret-pass").body, "Username is valid;Password is valid;");
    for (auto& c : idle)
        EXPECT_TRUE(c->quietAndOpen());
    // A head that does not arrive in time is refused and closed; idle connections wait longer.
    for (auto& c : slow) {
        EXPECT_EQ(c->answer(), 408);
        EXPECT_TRUE(c->closedByService());
    }
    for (auto& c : idle)
        EXPECT_TRUE(c->quietAndOpen());
}

TEST_F(AccountsHostileClients, ConnectionsPerAddressAreCapped) {
    restartWith([](AccountServerConfig& c) {
        c.maxConnectionsPerAddress = 4;
        c.idleSeconds = 60;
    });
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(std::make_unique<RawClient>(service->port()));
    const std::string ask = "GET /vantor/getbest.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The held connections answer as any other.
    held[0]->send(ask);
    EXPECT_EQ(held[0]->answer(), 200);
    RawClient fifth(service->port());
    fifth.send(ask);
    std::string text;
    EXPECT_EQ(fifth.answer(&text), 429);
    EXPECT_EQ(text.rfind("Error: ", 0), 0u);
    EXPECT_TRUE(fifth.closedByService());
    // Once one goes, another may come (the service notices the close on its next round).
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
        RawClient again(service->port());
        again.send(ask);
        status = again.answer();
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status, 200);
}

// The real store, with lookups of names starting "gate" held until the test lets them go.
class GatedStore final : public AccountStore {
public:
    explicit GatedStore(std::shared_ptr<AccountStore> real) : real_(std::move(real)) {}

    void close() {
        std::lock_guard lock(m_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(m_);
        return waiting_;
    }

    Result<std::optional<AccountRecord>> findAccount(std::string_view n) override {
        if (n.rfind("gate", 0) == 0) {
            std::unique_lock lock(m_);
            ++waiting_;
            cv_.wait(lock, [&] { return open_; });
            --waiting_;
        }
        return real_->findAccount(n);
    }
    Result<bool> createAccount(std::string_view n, std::string_view h, int64_t t) override {
        return real_->createAccount(n, h, t);
    }
    Result<Statistics> raiseStatistics(int64_t id, const Statistics& s) override {
        return real_->raiseStatistics(id, s);
    }
    Result<double> raiseExperience(int64_t id, double t) override { return real_->raiseExperience(id, t); }
    Result<SpStatistics> raiseSpStatistics(int64_t id, const SpStatistics& s) override {
        return real_->raiseSpStatistics(id, s);
    }
    Status addSession(const SessionDigest& d, int64_t id, int64_t now, int64_t exp, int keep) override {
        return real_->addSession(d, id, now, exp, keep);
    }
    Result<std::optional<int64_t>> sessionAccount(const SessionDigest& d, int64_t now) override {
        return real_->sessionAccount(d, now);
    }
    Status recordResetRequest(int64_t id, std::string_view a, int64_t now) override {
        return real_->recordResetRequest(id, a, now);
    }
    Result<int64_t> resetRequestCount(int64_t id) override { return real_->resetRequestCount(id); }
    Result<std::vector<AccountRecord>> leaderboard(Leaderboard b, int limit) override {
        return real_->leaderboard(b, limit);
    }
    Result<std::vector<RankedAccount>> bestPlayers(int limit) override { return real_->bestPlayers(limit); }
    Result<std::vector<RankedAccount>> worstPlayers(int limit) override { return real_->worstPlayers(limit); }
    Result<int64_t> rankingPosition(int64_t id) override { return real_->rankingPosition(id); }

private:
    std::shared_ptr<AccountStore> real_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
    int waiting_ = 0;
};

TEST_F(AccountsHostileClients, PasswordChecksPastTheirQueueAreAnsweredBusyAndCheapEndpointsGoOn) {
    service->stop();
    auto opened = SqliteAccountStore::open(dir.path() / "gated.db");
    ASSERT_TRUE(opened.ok());
    auto gated = std::make_shared<GatedStore>(std::shared_ptr<AccountStore>(std::move(*opened)));
    AccountServerConfig config = service->serverConfig();
    config.threads = 2;
    config.passwordThreads = 1;
    config.passwordQueueLimit = 2;
    AccountServer server(gated, service->serviceConfig(), config);
    ASSERT_TRUE(server.start().ok());
    auto call = [&](RawClient& c, const std::string& path, const std::string& body) {
        c.send(requestHead(path, str("Content-Length: ", body.size(), "\r\n")) + body);
    };
    for (const char* name : {"gate@example.com", "alice@example.com"}) {
        RawClient c(server.port());
        call(c, "/database/allgames/Register.php", str("email=", formEncode(name), "&password=pw"));
        EXPECT_EQ(c.answer(), 200);
    }

    gated->close();
    const std::string loginBody = "email=gate%40example.com&password=pw";
    RawClient first(server.port());
    call(first, "/database/allgames/Login.php", loginBody);
    for (int i = 0; i < 2000 && gated->waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(gated->waiting(), 1);  // the one password worker is held

    // Three more: two fit the queue, one does not and is told so at once.
    std::vector<std::unique_ptr<RawClient>> more;
    for (int i = 0; i < 3; ++i) {
        more.push_back(std::make_unique<RawClient>(server.port()));
        call(*more.back(), "/database/allgames/Login.php", loginBody);
    }
    std::vector<pollfd> fds;
    for (auto& c : more)
        fds.push_back({c->fd(), POLLIN, 0});
    ASSERT_EQ(::poll(fds.data(), fds.size(), 20000), 1);
    size_t busyOne = 0;
    while (!(fds[busyOne].revents & POLLIN))
        ++busyOne;
    std::string text;
    EXPECT_EQ(more[busyOne]->answer(&text), 503);
    EXPECT_EQ(text, "Error: The account service is busy; try again in a moment.");

    // The cheap endpoints answer while every password worker is taken.
    for (int i = 0; i < 3; ++i) {
        RawClient c(server.port());
        call(c, "/database/allgames/GetExp.php", "email=alice%40example.com");
        EXPECT_EQ(c.answer(&text), 200);
        EXPECT_EQ(text, "alice@example.com;0");
    }
    EXPECT_EQ(gated->waiting(), 1);

    gated->open();
    EXPECT_EQ(first.answer(&text), 200);
    EXPECT_EQ(text, "Username is valid;Password is valid;");
    for (size_t i = 0; i < more.size(); ++i) {
        if (i == busyOne) continue;
        EXPECT_EQ(more[i]->answer(&text), 200);
        EXPECT_EQ(text, "Username is valid;Password is valid;");
    }
}

}  // namespace
}  // namespace sk::test
