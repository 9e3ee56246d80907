// When the store fails (disk full, file locked, a broken row) the service answers a clear error, writes
// the reason to its log, and keeps serving once the store works again.
#include <gtest/gtest.h>

#include "support/services/AccountServiceFixture.h"

namespace sk::test {
namespace {

using namespace accounts;

// The real store, made to fail on demand.
class FlakyStore final : public AccountStore {
public:
    // Shares ownership of the real store, so a test can keep its own pointer to it and look at the
    // rows behind the failures.
    explicit FlakyStore(std::shared_ptr<AccountStore> real) : real_(std::move(real)) {}
    // Atomic because the test thread flips it while the server answers requests on threads of its
    // own.
    std::atomic<bool> failing{false};

    Result<bool> createAccount(std::string_view n, std::string_view h, int64_t t) override {
        if (failing) return fail("disk I/O error");
        return real_->createAccount(n, h, t);
    }
    Result<std::optional<AccountRecord>> findAccount(std::string_view n) override {
        // Lookups of accounts and sessions ignore the flag, so a request can get past them to the
        // call that fails.
        return real_->findAccount(n);
    }
    Result<Statistics> raiseStatistics(int64_t id, const Statistics& s) override {
        if (failing) return fail("disk I/O error");
        return real_->raiseStatistics(id, s);
    }
    Result<double> raiseExperience(int64_t id, double t) override {
        if (failing) return fail("disk I/O error");
        return real_->raiseExperience(id, t);
    }
    Result<SpStatistics> raiseSpStatistics(int64_t id, const SpStatistics& s) override {
        if (failing) return fail("disk I/O error");
        return real_->raiseSpStatistics(id, s);
    }
    Status addSession(const SessionDigest& d, int64_t id, int64_t now, int64_t exp, int keep) override {
        if (failing) return fail("disk I/O error");
        return real_->addSession(d, id, now, exp, keep);
    }
    Result<std::optional<int64_t>> sessionAccount(const SessionDigest& d, int64_t now) override {
        return real_->sessionAccount(d, now);
    }
    Status recordResetRequest(int64_t id, std::string_view a, int64_t now) override {
        if (failing) return fail("disk I/O error");
        return real_->recordResetRequest(id, a, now);
    }
    Result<int64_t> resetRequestCount(int64_t id) override { return real_->resetRequestCount(id); }
    Result<std::vector<AccountRecord>> leaderboard(Leaderboard b, int limit) override {
        // The ranking reads fail with another text than the writes, so the test can tell from the
        // log that both kinds of failure were written down.
        if (failing) return fail("database is locked");
        return real_->leaderboard(b, limit);
    }
    Result<std::vector<RankedAccount>> bestPlayers(int limit) override {
        if (failing) return fail("database is locked");
        return real_->bestPlayers(limit);
    }
    Result<std::vector<RankedAccount>> worstPlayers(int limit) override { return real_->worstPlayers(limit); }
    Result<int64_t> rankingPosition(int64_t id) override { return real_->rankingPosition(id); }

private:
    std::shared_ptr<AccountStore> real_;
};

class AccountsStoreFailure : public AccountServiceFixture {
protected:
    void SetUp() override {
        // The fixture's service is replaced by one on the flaky store over the same kind of file.
        service = std::make_unique<EmbeddedAccountService>(dir.path() / "accounts.db");
        // Opens the same file as the service above, which from here on only lends its two
        // configurations; requests go to the new server.
        auto opened = SqliteAccountStore::open(dir.path() / "accounts.db");
        ASSERT_TRUE(opened.ok());
        // One shared pointer serves both the test and the FlakyStore, so what the test reads
        // through it comes past the failure switch.
        real = std::shared_ptr<SqliteAccountStore>(std::move(*opened));
        flaky = std::make_shared<FlakyStore>(real);
        server = std::make_unique<AccountServer>(flaky, service->serviceConfig(), service->serverConfig());
        // Turning off the echo leaves the log's own record intact, which the test searches with
        // contains().
        server->log().configure().setEchoLevel(LogLevel::Off);  // the errors below are expected
        ASSERT_TRUE(server->start().ok());
        port = server->port();
    }
    // Stops the server before any member it was built from is destroyed.
    void TearDown() override { server.reset(); }

    // Makes a new client for each request, so no cookie carries over from an earlier one; the
    // session travels only when a token is passed.
    HttpAnswer call(const std::string& path, const Form& form, const std::string& token = {}) {
        httplib::Client client("127.0.0.1", port);
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Cookie", "skirmish_session=" + token);
        auto res = client.Post(path.c_str(), headers, formBody(form), "application/x-www-form-urlencoded");
        // Without a response there is nothing to dereference; the empty answer makes the caller's
        // checks on the body fail instead of crashing.
        if (!res) return {};
        return {res->status, res->body, res->get_header_value("Set-Cookie")};
    }

    std::shared_ptr<SqliteAccountStore> real;
    std::shared_ptr<FlakyStore> flaky;
    std::unique_ptr<AccountServer> server;
    int port = 0;
};

TEST_F(AccountsStoreFailure, FailuresAreAnsweredAndLoggedAndChangeNothing) {
    const std::string base = "/database/allgames/";
    // The account and its session have to exist before the switch is thrown, since neither can be
    // written afterwards.
    ASSERT_EQ(call(base + "Register.php", {{"email", "ivy@x.io"}, {"password", "pw"}}).body, "Success");
    std::string token = tokenOf(call(base + "Login.php", {{"email", "ivy@x.io"}, {"password", "pw"}}));
    ASSERT_FALSE(token.empty());

    flaky->failing = true;
    struct Case {
        std::string path;
        Form form;
    };
    // Register uses a new name, jon, so that it needs a write; the other account requests use ivy,
    // who exists. GetLeaderboard is the one that meets the "locked" text.
    const Case cases[] = {
        {base + "Register.php", {{"email", "jon@x.io"}, {"password", "pw"}}},
        {base + "Login.php", {{"email", "ivy@x.io"}, {"password", "pw"}}},
        {base + "PostStatistics.php", statisticsForm("ivy@x.io", 1, 1, 1, 1)},
        {base + "IncrementExperiencePoints.php", {{"email", "ivy@x.io"}, {"experience", "5"}}},
        {base + "SetSpStats.php",
         {{"email", "ivy@x.io"}, {"KillZombie", "1"}, {"KillSoldier", "1"}, {"TotalDeath", "1"}}},
        {base + "Recover.php", {{"email", "ivy@x.io"}}},
        {base + "GetLeaderboard.php", {{"leaderboardID", "KDR"}}},
    };
    for (const Case& c : cases) {
        HttpAnswer a = call(c.path, c.form, token);
        EXPECT_EQ(a.status, 500) << c.path;
        // Comparing rfind(..., 0) with 0 is a prefix test: it looks at position 0 alone.
        EXPECT_EQ(a.body.rfind("Error: ", 0), 0u) << c.path << ": " << a.body;
        EXPECT_EQ(a.body.find("disk"), std::string::npos) << "store details stay in the log";
        // A login whose session could not be stored must not hand out a cookie for it.
        EXPECT_TRUE(a.setCookie.empty()) << c.path;
    }
    EXPECT_TRUE(server->log().contains("disk I/O error"));
    EXPECT_TRUE(server->log().contains("database is locked"));
    // Asks the real store directly, so the check does not depend on the service's answers.
    EXPECT_FALSE(real->findAccount("jon@x.io")->has_value());
    auto ivy = real->findAccount("ivy@x.io");
    // Ivy still has the totals of a new account, so none of the refused posts was partly applied.
    EXPECT_EQ((*ivy)->stats, Statistics{});
    EXPECT_EQ((*ivy)->experience, 0);

    // The same server and the same token go on working: the session was stored before the failures
    // began.
    flaky->failing = false;
    EXPECT_EQ(call(base + "PostStatistics.php", statisticsForm("ivy@x.io", 1, 1, 1, 1), token).body,
              "ivy@x.io;1;1;1;0;0;1;0;0");
}

}  // namespace
}  // namespace sk::test
