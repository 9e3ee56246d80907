// The account and ranking service over real loopback HTTP on a real SQLite file: every endpoint, with
// the answers read back the way the game client reads them.
#include <gtest/gtest.h>

#include "platform/core/Str.h"
#include "support/services/AccountServiceFixture.h"

namespace sk::test {
namespace {

// The game client's reading of a statistics line: fields 1, 2, 3 and 6 as integers.
struct ParsedStatistics {
    // -1 marks a line that could not be read, which no real total can be mistaken for.
    int played = -1, won = -1, deaths = -1, kills = -1;
};
ParsedStatistics parseStatistics(const std::string& line) {
    std::vector<std::string> f = split(line, ';');
    ParsedStatistics p;
    // Field 6 is the last one read, so at least 7 are needed; a shorter line leaves all four
    // values at -1.
    if (f.size() < 7) return p;
    p.played = std::stoi(f[1]);
    p.won = std::stoi(f[2]);
    p.deaths = std::stoi(f[3]);
    p.kills = std::stoi(f[6]);
    return p;
}

// The game client's reading of a leaderboard: split at single blanks, never read the last piece, keep
// entries of exactly 5 fields under their entry number.
struct BoardEntry {
    // Counted from 1 over all pieces, including those dropped for a wrong field count, so a bad
    // piece leaves a gap.
    int number;
    std::vector<std::string> fields;
};
std::vector<BoardEntry> parseBoard(const std::string& text) {
    std::vector<std::string> pieces = split(text, ' ');
    std::vector<BoardEntry> out;
    // The service ends each entry with a blank, so the last piece is normally empty and skipping
    // it loses nothing. Without that final blank the last player would vanish. Writing i + 1 on
    // the left also avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        std::vector<std::string> f = split(pieces[i], ';');
        if (f.size() == 5) out.push_back({static_cast<int>(i) + 1, f});
    }
    return out;
}

// The game client's reading of best / worst: split at "|", every piece but the last is
// "position;level;name;kills;deaths".
std::vector<std::vector<std::string>> parseRanking(const std::string& text) {
    std::vector<std::string> pieces = split(text, '|');
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        out.push_back(split(pieces[i], ';'));
    return out;
}

// Adds nothing to the fixture, so each test begins without accounts and signs up its own. The
// tests on empty lists and on exact ranks depend on that.
class AccountsHttp : public AccountServiceFixture {};

TEST_F(AccountsHttp, RegisterOnceThenTheNameIsTaken) {
    EXPECT_EQ(registerAccount("alice@example.com", "pw1").body, "Success");
    // A taken name is answered with status 200 and an error text, so a caller has to read the body
    // to tell the two apart.
    HttpAnswer again = registerAccount("alice@example.com", "other");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body.find("Success"), std::string::npos);
    EXPECT_EQ(again.body, "Error: That account already exists.");
    // The first password still holds: the duplicate changed nothing.
    EXPECT_EQ(login("alice@example.com", "pw1").body, "Username is valid;Password is valid;");
    EXPECT_NE(login("alice@example.com", "other").body, "Username is valid;Password is valid;");

    // Blank, semicolon and bar separate the entries and fields of the service's answers; a name
    // holding one would break the lists for every reader.
    for (const char* bad : {"", "has blank", "semi;colon", "pi|pe"}) {
        HttpAnswer a = registerAccount(bad, "pw");
        EXPECT_EQ(a.status, 400) << bad;
        EXPECT_EQ(a.body.find("Success"), std::string::npos) << bad;
        EXPECT_FALSE(service->store->findAccount(bad)->has_value()) << bad;
    }
    // An empty password and a missing password field are both refused.
    EXPECT_EQ(registerAccount("nopass@example.com", "").status, 400);
    EXPECT_EQ(account("Register.php", {{"email", "x@example.com"}}).status, 400);
}

TEST_F(AccountsHttp, LoginRefusesAWrongPasswordAndAnUnknownNameAlike) {
    registerAccount("bob@example.com", "right");
    HttpAnswer good = login("bob@example.com", "right");
    EXPECT_EQ(good.body, "Username is valid;Password is valid;");
    std::string token = tokenOf(good);
    EXPECT_EQ(token.size(), 64u);
    // HttpOnly keeps page scripts from reading the session cookie.
    EXPECT_NE(good.setCookie.find("HttpOnly"), std::string::npos);
    // 7 x 24 x 3600 = 604800 seconds, the same week after which the service itself stops honouring
    // the session.
    EXPECT_NE(good.setCookie.find(str("Max-Age=", 7 * 24 * 3600)), std::string::npos);
    EXPECT_NE(tokenOf(login("bob@example.com", "right")), token);  // every login its own session

    HttpAnswer wrongPassword = login("bob@example.com", "wrong");
    HttpAnswer unknownName = login("nobody@example.com", "right");
    HttpAnswer emptyPassword = login("bob@example.com", "");
    // Were the answers to differ, anyone could find out which names have accounts.
    EXPECT_EQ(wrongPassword.body, unknownName.body);
    EXPECT_EQ(wrongPassword.body, emptyPassword.body);
    EXPECT_EQ(wrongPassword.status, unknownName.status);
    EXPECT_EQ(wrongPassword.body.find("Username is valid;Password is valid;"), std::string::npos);
    // A refused login must not hand out a session cookie, not even an empty one.
    EXPECT_TRUE(wrongPassword.setCookie.empty());
    EXPECT_TRUE(unknownName.setCookie.empty());
}

TEST_F(AccountsHttp, StatisticsAskReturnsTotalsAndPushesKeepTheLargest) {
    std::string token = signUp("carol@example.com");
    // Pushes carry carol's session; the asks below go without one.
    auto push = [&](int played, int won, int deaths, int kills) {
        return account("PostStatistics.php", statisticsForm("carol@example.com", played, won, deaths, kills),
                       token);
    };
    // A form with all totals at zero counts as a question, so it is answered without a cookie.
    HttpAnswer ask = account("PostStatistics.php", statisticsForm("carol@example.com", 0, 0, 0, 0));
    EXPECT_EQ(ask.status, 200);
    // The name is followed by eight totals, also for an account that never pushed.
    EXPECT_EQ(ask.body, "carol@example.com;0;0;0;0;0;0;0;0");

    ParsedStatistics p = parseStatistics(push(5, 2, 7, 11).body);
    EXPECT_EQ(p.played, 5);
    EXPECT_EQ(p.won, 2);
    EXPECT_EQ(p.deaths, 7);
    EXPECT_EQ(p.kills, 11);
    // A late request with older totals, and one where only some totals grew.
    p = parseStatistics(push(4, 1, 6, 10).body);
    EXPECT_EQ(p.played, 5);
    EXPECT_EQ(p.kills, 11);
    // The maximum is taken for each total by itself: 6;1;8;3 over 5;2;7;11 leaves 6;2;8;11, a mix
    // that no single push contained.
    p = parseStatistics(push(6, 1, 8, 3).body);
    EXPECT_EQ(p.played, 6);
    EXPECT_EQ(p.won, 2);
    EXPECT_EQ(p.deaths, 8);
    EXPECT_EQ(p.kills, 11);
    // Asking (all zeros, no cookie needed) never erases anything.
    p = parseStatistics(account("PostStatistics.php", statisticsForm("carol@example.com", 0, 0, 0, 0)).body);
    EXPECT_EQ(p.played, 6);
    EXPECT_EQ(p.kills, 11);

    // All values would raise carol's totals and the session is hers, so only the missing last
    // field can cause the refusal.
    Form partial = statisticsForm("carol@example.com", 9, 9, 9, 9);
    partial.pop_back();
    EXPECT_EQ(account("PostStatistics.php", partial, token).status, 400);
    // A question about an unknown name gets 404 and no line of zeros.
    EXPECT_EQ(account("PostStatistics.php", statisticsForm("ghost@example.com", 0, 0, 0, 0)).status, 404);
    EXPECT_EQ((*service->store->findAccount("carol@example.com"))->stats.gamesPlayed, 6);
}

TEST_F(AccountsHttp, ExperienceTotalTakesTheLargerValue) {
    std::string token = signUp("dave@example.com");
    // The answer is "name;experience". at(1) throws when the second field is missing, so an error
    // text cannot pass for a value.
    auto getExp = [&] { return split(account("GetExp.php", {{"email", "dave@example.com"}}).body, ';'); };
    auto send = [&](const std::string& v) {
        return account("IncrementExperiencePoints.php", {{"email", "dave@example.com"}, {"experience", v}},
                       token);
    };
    EXPECT_EQ(getExp().at(1), "0");
    EXPECT_EQ(send("12.5").status, 200);
    EXPECT_EQ(getExp().at(1), "12");  // an integer, the fraction dropped
    // The value sent is a total, not an amount to add: 3 after 12.5 leaves 12 and does not make
    // 15.
    EXPECT_EQ(send("3").status, 200);
    EXPECT_EQ(getExp().at(1), "12");
    EXPECT_EQ(send("40").status, 200);
    EXPECT_EQ(getExp().at(1), "40");
    // Negative, not a number at all, too large, the word nan, and empty.
    for (const char* bad : {"-5", "lots", "1e99", "nan", ""})
        EXPECT_EQ(send(bad).status, 400) << bad;
    EXPECT_EQ(account("IncrementExperiencePoints.php", {{"email", "dave@example.com"}}, token).status, 400);
    EXPECT_EQ(getExp().at(1), "40");
    // The stored value is exactly the last and largest one sent; adding them up would have given
    // 12.5 + 3 + 40 = 55.5.
    EXPECT_DOUBLE_EQ((*service->store->findAccount("dave@example.com"))->experience, 40.0);
}

TEST_F(AccountsHttp, SinglePlayerStatisticsAskAndRaise) {
    std::string token = signUp("erin@example.com");
    // Without extra fields this asks, and with the three counters it writes. The token is a
    // parameter because asking needs none.
    auto sp = [&](const Form& extra, const std::string& t) {
        Form f = {{"email", "erin@example.com"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return account("SetSpStats.php", f, t);
    };
    EXPECT_EQ(sp({}, {}).body, "erin@example.com;0;0;0");
    EXPECT_EQ(sp({{"KillZombie", "30"}, {"KillSoldier", "4"}, {"TotalDeath", "2"}}, token).body,
              "erin@example.com;30;4;2");
    // Each counter keeps its own maximum: soldiers rise from 4 to 9 while zombies stay at 30 and
    // deaths at 2.
    EXPECT_EQ(sp({{"KillZombie", "10"}, {"KillSoldier", "9"}, {"TotalDeath", "1"}}, token).body,
              "erin@example.com;30;9;2");
    // 50 would beat the stored 30, so the read after it shows that the refused request was not
    // applied in part.
    EXPECT_EQ(sp({{"KillZombie", "50"}}, token).status, 400);  // all three or none
    EXPECT_EQ(sp({}, {}).body, "erin@example.com;30;9;2");
}

TEST_F(AccountsHttp, LeaderboardsReadBackByTheClientsRules) {
    struct Player {
        std::string name;
        int played, won, deaths, kills;
        std::string exp;
        int zombies, soldiers, spDeaths;
    };
    // KDR is kills over deaths (20 / 2 = 10). WLR is games won over games not won (8 of 10 gives 8
    // / 2 = 4). The experience of 4.5 is there to show that boards print whole points.
    const Player players[] = {
        {"ann@x.io", 10, 8, 2, 20, "10", 5, 1, 3},    // KDR 10, WLR 4
        {"ben@x.io", 10, 5, 10, 30, "4.5", 0, 7, 0},  // KDR 3, WLR 1
        {"cid@x.io", 4, 0, 5, 0, "0", 9, 0, 1},       // KDR 0, WLR 0
        {"dot@x.io", 0, 0, 0, 0, "0", 0, 0, 0},       // nothing to show anywhere
    };
    for (const Player& p : players) {
        std::string token = signUp(p.name);
        account("PostStatistics.php", statisticsForm(p.name, p.played, p.won, p.deaths, p.kills), token);
        account("IncrementExperiencePoints.php", {{"email", p.name}, {"experience", p.exp}}, token);
        account("SetSpStats.php",
                {{"email", p.name},
                 {"KillZombie", str(p.zombies)},
                 {"KillSoldier", str(p.soldiers)},
                 {"TotalDeath", str(p.spDeaths)}},
                token);
    }
    struct Case {
        std::string id;
        std::vector<std::vector<std::string>> entries;  // the 5 fields of each entry, in order
    };
    // The last field is the score that sets the order. Sp adds both kill counts (ann 5 + 1 = 6),
    // Sp1 takes zombies alone and Sp2 soldiers alone. Players with a count of 0 are missing from
    // Sp1 and Sp2, whereas cid stays on KDR and WLR with a ratio of 0.00.
    const Case cases[] = {
        {"KDR",
         {{"ann@x.io", "20", "2", "10", "10.00"},
          {"ben@x.io", "30", "10", "4", "3.00"},
          {"cid@x.io", "0", "5", "0", "0.00"}}},
        {"WLR",
         {{"ann@x.io", "10", "8", "10", "4.00"},
          {"ben@x.io", "10", "5", "4", "1.00"},
          {"cid@x.io", "4", "0", "0", "0.00"}}},
        {"Sp",
         {{"cid@x.io", "9", "0", "1", "9"},
          {"ben@x.io", "0", "7", "0", "7"},
          {"ann@x.io", "5", "1", "3", "6"}}},
        {"Sp1", {{"cid@x.io", "9", "0", "1", "9"}, {"ann@x.io", "5", "1", "3", "5"}}},
        {"Sp2", {{"ben@x.io", "0", "7", "0", "7"}, {"ann@x.io", "5", "1", "3", "1"}}},
    };
    for (const Case& c : cases) {
        HttpAnswer a = account("GetLeaderboard.php", {{"leaderboardID", c.id}});
        EXPECT_EQ(a.status, 200) << c.id;
        // Must end the test on failure, because back() on an empty string is undefined.
        ASSERT_FALSE(a.body.empty()) << c.id;
        EXPECT_EQ(a.body.back(), ' ') << c.id;  // every entry followed by one blank
        // The client splits at single blanks, so a double one would add an empty piece and shift
        // the numbers of all later entries.
        EXPECT_EQ(a.body.find("  "), std::string::npos) << c.id;
        std::vector<BoardEntry> got = parseBoard(a.body);
        ASSERT_EQ(got.size(), c.entries.size()) << c.id << ": " << a.body;
        for (size_t i = 0; i < got.size(); ++i) {
            // parseBoard drops pieces of the wrong shape but still counts them, so an unbroken
            // numbering shows that none was dropped.
            EXPECT_EQ(got[i].number, static_cast<int>(i) + 1) << c.id;
            EXPECT_EQ(got[i].fields, c.entries[i]) << c.id << " entry " << i + 1;
        }
    }
    // The ID has to match exactly: other case or a trailing blank makes it unknown.
    for (const char* unknown : {"kdr", "XP", "", "KDR "}) {
        HttpAnswer a = account("GetLeaderboard.php", {{"leaderboardID", unknown}});
        EXPECT_EQ(a.body, "Error: The leaderboard ID you specified does not exist.") << unknown;
    }
    EXPECT_EQ(account("GetLeaderboard.php", {}).body,
              "Error: The leaderboard ID you specified does not exist.");
}

TEST_F(AccountsHttp, RankingBestWorstAndPosition) {
    // Twelve players with kills - deaths from -5 to 6; each also has 10 x i kills so ties never happen.
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        std::string name = str("p", i, "@x.io");
        names.push_back(name);
        std::string token = signUp(name);
        // For i = 0 this gives 10 kills and 15 deaths, a difference of -5; for i = 11 it gives 120
        // and 114, a difference of 6. A higher i therefore ranks better.
        int kills = 10 * i + 10, deaths = kills - (i - 5);
        account("PostStatistics.php", statisticsForm(name, 1, 0, deaths, kills), token);
        // Only the best player gets experience, so the level column has two values to tell apart.
        if (i == 11)
            account("IncrementExperiencePoints.php", {{"email", name}, {"experience", "4.5"}}, token);
    }
    auto best = parseRanking(get(str(kRanking, "getbest.php")).body);
    // Twelve players are ranked but the list stops at ten, so p1 and p0 are absent.
    ASSERT_EQ(best.size(), 10u);
    for (size_t k = 0; k < best.size(); ++k) {
        ASSERT_EQ(best[k].size(), 5u);
        EXPECT_EQ(best[k][0], str(k + 1));
        EXPECT_EQ(best[k][2], names[11 - k]);
    }
    EXPECT_EQ(best[0][1], "3");  // level from 4.5 experience
    EXPECT_EQ(best[1][1], "1");
    EXPECT_EQ(best[0][3], "120");
    EXPECT_EQ(best[0][4], "114");

    auto worst = parseRanking(get(str(kRanking, "getworst.php")).body);
    ASSERT_EQ(worst.size(), 10u);
    for (size_t k = 0; k < worst.size(); ++k) {
        // Worst first, yet with the position in the full ranking: p0 comes first with 12, p9 last
        // with 3.
        EXPECT_EQ(worst[k][0], str(12 - k));
        EXPECT_EQ(worst[k][2], names[k]);
    }
    for (int i = 0; i < 12; ++i) {
        // Agrees with both lists: p11 is 1 and p0 is 12. The body is the bare number, and no
        // session is sent.
        HttpAnswer a = post(str(kRanking, "getposition.php"), {{"username", names[i]}});
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, str(12 - i)) << names[i];
    }
    EXPECT_EQ(post(str(kRanking, "getposition.php"), {{"username", "ghost@x.io"}}).status, 404);
    EXPECT_EQ(post(str(kRanking, "getposition.php"), {}).status, 400);
}

TEST_F(AccountsHttp, EmptyServiceAnswersEmptyLists) {
    EXPECT_EQ(get(str(kRanking, "getbest.php")).body, "");
    EXPECT_EQ(get(str(kRanking, "getworst.php")).body, "");
    // A known board without players is an empty text, unlike an unknown ID, which gets an error.
    EXPECT_EQ(account("GetLeaderboard.php", {{"leaderboardID", "KDR"}}).body, "");
    EXPECT_EQ(get("/database/allgames/nothing.php").status, 404);
    EXPECT_EQ(get(str(kAccounts, "Login.php")).status, 404);  // the account endpoints are POST only
}

TEST_F(AccountsHttp, RecoverAnswersAlikeAndRecordsTheRequest) {
    signUp("fay@example.com");
    HttpAnswer known = account("Recover.php", {{"email", "fay@example.com"}});
    HttpAnswer unknown = account("Recover.php", {{"email", "nobody@example.com"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.status, unknown.status);
    // The same answer for both keeps the endpoint from telling which names exist; only the store
    // shows a difference.
    EXPECT_EQ(known.body, unknown.body);
    account("Recover.php", {{"email", "fay@example.com"}});
    int64_t id = (*service->store->findAccount("fay@example.com"))->id;
    // Each request is recorded, so asking twice for the same account counts 2.
    EXPECT_EQ(*service->store->resetRequestCount(id), 2);
}

TEST_F(AccountsHttp, RestartOnTheSameFileKeepsEverything) {
    std::string token = signUp("gus@example.com", "pw");
    account("PostStatistics.php", statisticsForm("gus@example.com", 3, 1, 2, 9), token);
    account("IncrementExperiencePoints.php", {{"email", "gus@example.com"}, {"experience", "7.5"}}, token);
    account("SetSpStats.php",
            {{"email", "gus@example.com"}, {"KillZombie", "4"}, {"KillSoldier", "5"}, {"TotalDeath", "6"}},
            token);
    // From here on the answers can come only from what the first run wrote to the file.
    service->restart();

    EXPECT_EQ(account("PostStatistics.php", statisticsForm("gus@example.com", 0, 0, 0, 0)).body,
              "gus@example.com;3;1;2;0;0;9;0;0");
    EXPECT_EQ(account("GetExp.php", {{"email", "gus@example.com"}}).body, "gus@example.com;7");
    EXPECT_EQ(account("SetSpStats.php", {{"email", "gus@example.com"}}).body, "gus@example.com;4;5;6");
    // The password hash has to survive as well, and the name has to stay taken.
    EXPECT_EQ(login("gus@example.com", "pw").body, "Username is valid;Password is valid;");
    EXPECT_EQ(registerAccount("gus@example.com", "pw").body, "Error: That account already exists.");
    // The session from before the restart still writes.
    EXPECT_EQ(account("PostStatistics.php", statisticsForm("gus@example.com", 4, 1, 2, 9), token).body,
              "gus@example.com;4;1;2;0;0;9;0;0");
}

TEST_F(AccountsHttp, ASecondServiceOnATakenPortFailsClearly) {
    accounts::AccountServerConfig taken = service->serverConfig();
    // Uses the port the first service really listens on, so the second cannot bind it.
    taken.port = service->port();
    accounts::AccountServer second(service->store, service->serviceConfig(), taken);
    Status s = second.start();
    // Ends the test if the start succeeds, since the error text read next exists only after a
    // failure.
    ASSERT_FALSE(s.ok());
    // The message has to name the port, so that a host can see what is in the way.
    EXPECT_NE(s.error().find(str(service->port())), std::string::npos) << s.error();
    // Stopping a server whose start failed must do no harm, neither here nor to the first one,
    // which shares its store.
    second.stop();
    // The first one is untouched.
    EXPECT_EQ(get(str(kRanking, "getbest.php")).status, 200);
}

}  // namespace
}  // namespace sk::test
