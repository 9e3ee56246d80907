// What the account service refuses: writes without the account's own session, hostile field values,
// malformed and oversized bodies, floods from one address; and what it never writes to its log.
#include <gtest/gtest.h>

#include "platform/core/Str.h"
#include "services/accounts/RateLimiter.h"
#include "support/services/AccountServiceFixture.h"

namespace sk::test {
namespace {

// Sends requests to a running account service and compares a text of the stored accounts from
// before and after them. The fixture signs up two accounts, gives alice totals above zero and
// keeps that text in before; a test that rightly changes something has to take a new one. Time
// comes from the service's nowMs, which the tests move by hand, so session expiry and bucket
// refill are hit to the millisecond. The rate limit tests do without the fixture: one starts its
// own service, the other calls the limiter directly.
constexpr const char* kNotLoggedIn = "Error: Log in to this account before changing it.";

// Alice is the account under test; bob supplies a session that is valid but belongs to someone
// else.
class AccountsSecurity : public AccountServiceFixture {
protected:
    void SetUp() override {
        AccountServiceFixture::SetUp();
        aliceToken = signUp("alice@example.com", "alice-pw");
        bobToken = signUp("bob@example.com", "bob-pw");
        // Alice starts above zero (5 played, 3 won, 4 deaths, 10 kills), so a write that wiped or
        // lowered her totals would show as well as one that raised them.
        account("PostStatistics.php", statisticsForm("alice@example.com", 5, 3, 4, 10), aliceToken);
        account("IncrementExperiencePoints.php", {{"email", "alice@example.com"}, {"experience", "20"}},
                aliceToken);
        account(
            "SetSpStats.php",
            {{"email", "alice@example.com"}, {"KillZombie", "7"}, {"KillSoldier", "8"}, {"TotalDeath", "9"}},
            aliceToken);
        // Taken last, after the set-up's own writes, or every later comparison would differ.
        before = snapshot();
    }

    // Everything the service keeps about every account, as one text.
    std::string snapshot() {
        // The ranking serves only to list the names; each record is then read again by name. The
        // limit of 1000 lies far above the few accounts made here.
        auto all = service->store->bestPlayers(1000);
        EXPECT_TRUE(all.ok());
        std::string out;
        for (const auto& r : *all) {
            auto a = service->store->findAccount(r.account.name);
            // The first dereference opens the store's result, the second the optional record
            // inside it. Both rely on the name having just been listed.
            const accounts::AccountRecord& x = **a;
            // The password hash and the number of reset requests are included, so a changed
            // password or a stray recovery request breaks the comparison too.
            out += str(x.id, ' ', x.name, ' ', x.passwordHash, ' ', x.stats.gamesPlayed, ' ',
                       x.stats.gamesWon, ' ', x.stats.timesDestroyed, ' ', x.stats.shotsFired, ' ',
                       x.stats.bombsDropped, ' ', x.stats.planesDestroyed, ' ', x.stats.carriersDestroyed,
                       ' ', x.stats.bombsHit, ' ', x.experience, ' ', x.sp.killZombie, ' ', x.sp.killSoldier,
                       ' ', x.sp.totalDeath, ' ', *service->store->resetRequestCount(x.id), '\n');
        }
        return out;
    }

    // The three writes, each raising something of alice's.
    struct Write {
        const char* endpoint;
        Form form;
    };
    // The service keeps the larger value, so each number must exceed what SetUp stored (50 over 5
    // games, 500.5 over 20 experience). A smaller one would change nothing even when accepted, and
    // the refusal tests would pass for the wrong reason.
    std::vector<Write> writes() const {
        return {
            {"PostStatistics.php", statisticsForm("alice@example.com", 50, 30, 40, 100)},
            {"IncrementExperiencePoints.php", {{"email", "alice@example.com"}, {"experience", "500.5"}}},
            {"SetSpStats.php",
             {{"email", "alice@example.com"},
              {"KillZombie", "70"},
              {"KillSoldier", "80"},
              {"TotalDeath", "90"}}},
        };
    }

    std::string aliceToken, bobToken;
    std::string before;
};

TEST_F(AccountsSecurity, WritesWithoutTheAccountsOwnSessionChangeNothing) {
    struct Holder {
        const char* what;
        std::string token;
    };
    // The made-up token has the 64 characters of a real one, and the shortened one differs from
    // alice's only by its missing last character, so neither length nor a matching beginning may
    // be enough.
    const Holder holders[] = {
        {"no cookie", ""},
        {"another account's cookie", bobToken},
        {"a made-up token", std::string(64, 'a')},
        {"a malformed token", "not-a-token"},
        {"the token cut short", aliceToken.substr(0, 63)},
    };
    for (const Write& w : writes()) {
        for (const Holder& h : holders) {
            HttpAnswer a = account(w.endpoint, w.form, h.token);
            EXPECT_EQ(a.status, 403) << w.endpoint << " with " << h.what;
            EXPECT_EQ(a.body, kNotLoggedIn) << w.endpoint << " with " << h.what;
        }
    }
    // One comparison covers all 15 refused requests, three writes with five holders each.
    EXPECT_EQ(snapshot(), before);

    // The owner's session does write.
    for (const Write& w : writes())
        EXPECT_EQ(account(w.endpoint, w.form, aliceToken).status, 200) << w.endpoint;
    // Shows that the same forms do change the snapshot once the session is right, which gives the
    // equality above its meaning.
    EXPECT_NE(snapshot(), before);
}

TEST_F(AccountsSecurity, ExpiredSessionsNoLongerWrite) {
    // A session lasts 7 days, 604,800,000 ms. This stops one millisecond short of that, where the
    // session must still write.
    service->nowMs += 7LL * 24 * 3600 * 1000 - 1;
    EXPECT_EQ(
        account("PostStatistics.php", statisticsForm("alice@example.com", 6, 3, 4, 10), aliceToken).status,
        200);
    // The accepted push raised alice's games from 5 to 6, so the snapshot from SetUp no longer
    // fits.
    before = snapshot();
    // Now 604,800,001 ms after sign-up. The write 2 ms earlier must not have prolonged the
    // session, or these would be accepted.
    service->nowMs += 2;
    for (const Write& w : writes())
        EXPECT_EQ(account(w.endpoint, w.form, aliceToken).body, kNotLoggedIn);
    EXPECT_EQ(snapshot(), before);
    // A new login brings a new session.
    std::string fresh = tokenOf(login("alice@example.com", "alice-pw"));
    EXPECT_EQ(account("PostStatistics.php", statisticsForm("alice@example.com", 7, 3, 4, 10), fresh).status,
              200);
}

TEST_F(AccountsSecurity, HostileValuesInEveryFieldChangeNothing) {
    // No entry may be an acceptable larger number, or the snapshot would rightly change. The entry
    // with a zero byte is given its length of 19 (17 for the address, the zero byte and the x);
    // without it the string would end at the zero byte and be alice's plain name.
    const std::vector<std::string> corpus = {
        "' OR '1'='1",
        "alice@example.com' --",
        "alice@example.com\"; DROP TABLE accounts; --",
        "1; UPDATE accounts SET planes_destroyed = 999999",
        "1 OR 1=1",
        "0x7fffffff",
        "-1",
        "99999999999999999999",
        "1e308",
        "NaN",
        "%00",
        std::string("alice@example.com\0x", 19),
        "alice@example.com\r\nSet-Cookie: skirmish_session=x",
        "../../../../etc/passwd",
        "<script>alert(1)</script>",
        "${jndi:ldap://x/a}",
        "alice@example.com|1;2;3;4;5 ",
        std::string(600, 'A'),
        "\xff\xfe\xfd",
    };
    struct Endpoint {
        const char* path;
        Form form;
    };
    // The fields that stay in place are valid and above alice's totals (60 games over 5, 600
    // experience over 20). If a bad value were merely skipped and the rest stored, the snapshot
    // would show it.
    const std::vector<Endpoint> endpoints = {
        {"/database/allgames/Login.php", {{"email", "alice@example.com"}, {"password", "alice-pw"}}},
        {"/database/allgames/Recover.php", {{"email", "nobody@example.com"}}},
        {"/database/allgames/PostStatistics.php", statisticsForm("alice@example.com", 60, 30, 40, 100)},
        {"/database/allgames/GetExp.php", {{"email", "alice@example.com"}}},
        {"/database/allgames/IncrementExperiencePoints.php",
         {{"email", "alice@example.com"}, {"experience", "600"}}},
        {"/database/allgames/SetSpStats.php",
         {{"email", "alice@example.com"}, {"KillZombie", "70"}, {"KillSoldier", "80"}, {"TotalDeath", "90"}}},
        {"/database/allgames/GetLeaderboard.php", {{"leaderboardID", "KDR"}}},
        {"/vantor/getposition.php", {{"username", "alice@example.com"}}},
    };
    // Each hostile value replaces one field at a time, sent with alice's own session, so only the value
    // can be what stops the write. Login and Recover may answer; nothing else may change.
    for (const Endpoint& e : endpoints) {
        // With 19 values, Login and its two fields alone take 38 requests.
        for (size_t field = 0; field < e.form.size(); ++field) {
            for (const std::string& bad : corpus) {
                Form f = e.form;
                f[field].second = bad;
                HttpAnswer a = post(e.path, f, aliceToken);
                // Which refusal comes back is left open, as the endpoints differ. Status 0 ends
                // the test at once, while a 500 is recorded and the loop goes on.
                ASSERT_NE(a.status, 0) << e.path << " " << f[field].first << " = " << bad;
                EXPECT_NE(a.status, 500) << e.path << " " << f[field].first << " = " << bad;
                // The form holds alice's real name and password, so replacing either one must be
                // enough to keep the success text away.
                bool isLogin = std::string(e.path).ends_with("Login.php");
                if (isLogin) {
                    EXPECT_NE(a.body, "Username is valid;Password is valid;")
                        << f[field].first << " = " << bad;
                }
            }
        }
    }
    EXPECT_EQ(snapshot(), before);

    // As account names they are refused or stored exactly as sent, and touch no other account.
    for (const std::string& bad : corpus) {
        // Some entries, such as a bare number, may be acceptable names, so the answer decides
        // which of the two outcomes is checked.
        HttpAnswer a = registerAccount(bad, "pw");
        if (a.body == "Success") {
            EXPECT_EQ(login(bad, "pw").body, "Username is valid;Password is valid;") << bad;
            EXPECT_TRUE(service->store->findAccount(bad)->has_value()) << bad;
        } else {
            // If the lookup cut a name at its zero byte it would find alice here, and the check
            // would fail.
            EXPECT_FALSE(service->store->findAccount(bad)->has_value()) << bad;
        }
    }
    std::string after = snapshot();
    // New accounts may have added lines anywhere, so the old lines are looked up one by one
    // instead of comparing the whole text. An empty last piece is found at 0 and passes.
    for (const std::string& line : split(before, '\n'))
        EXPECT_NE(after.find(line), std::string::npos) << line;
    EXPECT_EQ(login("alice@example.com", "alice-pw").body, "Username is valid;Password is valid;");
}

TEST_F(AccountsSecurity, MalformedAndOversizedBodiesAreRefused) {
    // A good write that would raise alice's 5 games to 60. Each case below spoils only the body,
    // so a push that got through would show in the snapshot.
    const std::string write = formBody(statisticsForm("alice@example.com", 60, 30, 40, 100));
    std::string tooMany = write;
    for (int i = 0; i < 10; ++i)
        tooMany += str("&extra", i, "=1");
    const std::pair<std::string, int> cases[] = {
        {write + "&email=bob%40example.com", 400},        // a field named twice
        {write.substr(0, write.size() - 1) + "%", 400},   // broken escape
        {write + "&=1", 400},                             // field without a name
        {tooMany, 400},                                   // over the field limit
        {write + "&pad=" + std::string(9000, 'x'), 413},  // over the body limit
    };
    for (const auto& [body, status] : cases) {
        HttpAnswer a = postRaw("/database/allgames/PostStatistics.php", body, aliceToken);
        // The message is cut to 120 characters, as one of the bodies runs to more than 9000.
        EXPECT_EQ(a.status, status) << body.substr(0, 120);
        // A reverse search from position 0 can match only at the very start, so this checks the
        // prefix.
        EXPECT_EQ(a.body.rfind("Error: ", 0), 0u) << a.body;
    }
    // Register needs no session, so here the size limit alone stands between the body and a new
    // account.
    HttpAnswer big = postRaw("/database/allgames/Register.php",
                             formBody({{"email", "big@example.com"}, {"password", std::string(10000, 'p')}}));
    EXPECT_EQ(big.status, 413);
    EXPECT_FALSE(service->store->findAccount("big@example.com")->has_value());
    EXPECT_EQ(snapshot(), before);
    // The service is still there.
    EXPECT_EQ(account("GetExp.php", {{"email", "alice@example.com"}}).body, "alice@example.com;20");
}

TEST_F(AccountsSecurity, PasswordsAndSessionTokensNeverReachTheLog) {
    // Debug lets the most detailed lines through, so they are searched as well.
    service->server().log().configure().setLevel(LogLevel::Debug);
    const std::string password = "Unmistakable-Pa55word";
    registerAccount("hal@example.com", password);
    HttpAnswer good = login("hal@example.com", password);
    // Failed logins are included because they take another path than good ones; both wrong
    // attempts still carry the marked part of the password.
    login("hal@example.com", password + "x");
    login("nobody@example.com", password);
    std::string token = tokenOf(good);
    // An empty token would be found at position 0 of any text, so its length is settled before the
    // log is searched.
    ASSERT_EQ(token.size(), 64u);
    account("PostStatistics.php", statisticsForm("hal@example.com", 1, 1, 1, 1), token);
    std::string log = service->server().log().allText();
    EXPECT_NE(log.find("hal@example.com"), std::string::npos);  // the log is written at all
    // Searching for a fragment also catches a password logged only in part, and covers all the
    // attempts above.
    EXPECT_EQ(log.find("Pa55word"), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
    EXPECT_EQ(log.find(aliceToken), std::string::npos);
    // Only an argon2id hash is stored.
    std::string hash = (*service->store->findAccount("hal@example.com"))->passwordHash;
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find(password), std::string::npos);
}

// A separate service with a rate limit and a frozen clock, so the count is exact.
TEST(AccountsRateLimit, RequestsBeyondTheBurstWaitForTheRefill) {
    TempDir dir;
    EmbeddedAccountService service(dir.path() / "a.db");
    // The limits are changed in a local copy and take effect by being passed to start.
    accounts::AccountServerConfig server = service.serverConfig();
    server.requestsPerSecond = 2;
    server.requestBurst = 3;
    service.start(service.serviceConfig(), server);
    httplib::Client client("127.0.0.1", service.port());
    // Gives 0 when no answer came, which matches neither 200 nor 429.
    auto ask = [&] {
        auto res = client.Get("/vantor/getbest.php");
        return res ? res->status : 0;
    };
    // The clock stands still, so nothing is refilled: the burst of 3 is used up and the fourth
    // request is refused.
    EXPECT_EQ(ask(), 200);
    EXPECT_EQ(ask(), 200);
    EXPECT_EQ(ask(), 200);
    EXPECT_EQ(ask(), 429);
    // Another path and method draw on the same empty bucket, and the refusal must come before the
    // account is made.
    auto res = client.Post("/database/allgames/Register.php", "email=x%40y.z&password=p",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 429);
    EXPECT_FALSE(service.store->findAccount("x@y.z")->has_value());
    service.nowMs += 500;  // one request's worth at 2 per second
    // Two requests were refused since the bucket ran empty. Had they been charged to it, the half
    // second's refill of 2 x 0.5 = 1 would not be enough here.
    EXPECT_EQ(ask(), 200);
    EXPECT_EQ(ask(), 429);
}

TEST(AccountsRateLimit, BucketsArePerAddressAndBounded) {
    // One request per second, a burst of 2 and at most 8 addresses remembered. Time is passed in
    // with each call, so no clock is involved.
    accounts::RateLimiter limiter(1, 2, 8);
    EXPECT_TRUE(limiter.allow("10.0.0.1", 0));
    EXPECT_TRUE(limiter.allow("10.0.0.1", 0));
    EXPECT_FALSE(limiter.allow("10.0.0.1", 0));
    EXPECT_TRUE(limiter.allow("10.0.0.2", 0));  // another address has its own bucket
    EXPECT_TRUE(limiter.allow("10.0.0.1", 1000));
    // With the two above, 102 addresses have been seen, yet no more than 8 may still be held.
    for (int i = 0; i < 100; ++i)
        limiter.allow(str("192.168.0.", i), 1000);
    EXPECT_LE(limiter.trackedAddresses(), 8u);
    // A rate of 0 turns the limit off. Otherwise the burst of 1 would let through just the first
    // of these 100 calls at time 0.
    accounts::RateLimiter off(0, 1);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(off.allow("a", 0));
}

}  // namespace
}  // namespace sk::test
