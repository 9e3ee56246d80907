// The demo through several rounds: each round ends with one result per player that matches its team's
// score, every round starts again from 0 to 0, the totals add the rounds up, and the master leaving in the
// middle of the result screen neither loses nor doubles anybody's counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Demo.h"
#include "app/DemoAccounts.h"
#include "platform/core/Str.h"

namespace sk::app {
namespace {

std::string captured(std::FILE* f) {
    std::string out;
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    return out;
}

// The JSON line of the summary.
nlohmann::json summaryLine(const std::string& text) {
    const size_t at = text.find("{\"map\"");
    if (at == std::string::npos) return {};
    return nlohmann::json::parse(text.substr(at, text.find('\n', at) - at), nullptr, false);
}

TEST(DemoRounds, EachRoundHasItsScoresAndResultsAndTheTotalsAddUp) {
    struct Case {
        uint64_t seed;
        double masterLeavesAt;  // negative: never; 65 s: on the first result screen
    };
    for (const Case c : {Case{3, -1}, Case{5, 65}}) {
        SCOPED_TRACE(c.seed);
        DemoOptions o;
        o.players = 4;
        o.rounds = 2;
        o.seed = c.seed;
        o.delayMs = 60;
        o.jitterMs = 20;
        o.lossPercent = 5;
        o.masterLeavesAt = c.masterLeavesAt;
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const DemoResult r = runDemo(o, out, err);
        const std::string text = captured(out);
        EXPECT_EQ(r.exitCode, 0) << r.failure << captured(err) << "\nThe demo's log:\n" << text;
        EXPECT_EQ(r.roundsPlayed, 2);
        EXPECT_EQ(r.masterLeft, c.masterLeavesAt >= 0);
        const nlohmann::json line = summaryLine(text);
        ASSERT_TRUE(line.is_object()) << text;
        ASSERT_EQ(line["rounds"].size(), 2u);
        int team1 = 0, team2 = 0;
        for (const auto& round : line["rounds"]) {
            const int a = round["team1Score"], b = round["team2Score"];
            team1 += a;
            team2 += b;
            // Every player's line fits his team's result of that round.
            for (const auto& p : line["players"]) {
                const std::string name = p["name"], team = p["team"];
                if (!round["results"].contains(name)) continue;
                const std::string shown = round["results"][name];
                const bool won = team == "Soldier" ? a > b : b > a;
                EXPECT_EQ(shown, a == b ? "Draw!" : won ? "Your Team Won!" : "Your Team Lost") << name;
            }
        }
        EXPECT_EQ(line["team1Score"], team1) << "the totals are the sum of the rounds";
        EXPECT_EQ(line["team2Score"], team2);
        EXPECT_EQ(r.kills, team1 + team2) << "every kill scored for its team, over both rounds";
        EXPECT_NE(text.find("round 2 begins on every client: Soldier 0 : 0 Zombie"), std::string::npos);
        // The account service's board after the match holds what the match counted: every player who
        // stayed to the end with his kills and deaths over both rounds, two games, and the rounds his
        // team won.
        EXPECT_NE(text.find("account service totals: equal the match's"), std::string::npos) << text;
        ASSERT_TRUE(line["leaderboard"].is_array()) << text;
        for (const auto& p : line["players"]) {
            const std::string name = p["name"], team = p["team"];
            SCOPED_TRACE(name);
            int won = 0;
            for (const auto& round : line["rounds"]) {
                const int a = round["team1Score"], b = round["team2Score"];
                won += team == "Soldier" ? a > b : b > a;
            }
            const Account* row = nullptr;
            for (const Account& a : r.leaderboard)
                if (a.username == name) row = &a;
            ASSERT_NE(row, nullptr) << "not on the service's board";
            EXPECT_EQ(row->kills, p["kills"].get<int>());
            EXPECT_EQ(row->deaths, p["deaths"].get<int>());
            EXPECT_EQ(row->gamesPlayed, 2);
            EXPECT_EQ(row->gamesWon, won);
        }
        std::fclose(out);
        std::fclose(err);
    }
}

// The demo's verdict on the service's board: any player whose totals the service does not hold exactly
// is named; a player the board leaves out holds nothing.
TEST(DemoRounds, ServiceTotalsThatDifferFromTheMatchAreNamed) {
    using Totals = DemoAccounts::Totals;
    auto row = [](const char* name, int kills, int deaths, int played, int won) {
        Account a;
        a.username = name;
        a.kills = kills;
        a.deaths = deaths;
        a.gamesPlayed = played;
        a.gamesWon = won;
        return a;
    };
    const std::vector<Account> board{row("Bot1", 5, 2, 2, 1), row("Bot2", 0, 3, 2, 0)};
    struct Case {
        const char* name;
        std::map<std::string, Totals> match;
        std::vector<std::string> named;  // players the verdict names
    };
    const Case cases[] = {
        {"equal", {{"Bot1", {5, 2, 2, 1}}, {"Bot2", {0, 3, 2, 0}}}, {}},
        {"not on the board, nothing counted", {{"Bot1", {5, 2, 2, 1}}, {"Bot3", {}}}, {}},
        {"not on the board, counted", {{"Bot3", {1, 0, 1, 1}}}, {"Bot3"}},
        {"a kill short", {{"Bot1", {6, 2, 2, 1}}}, {"Bot1"}},
        {"a death more", {{"Bot2", {0, 2, 2, 0}}}, {"Bot2"}},
        {"games", {{"Bot1", {5, 2, 3, 1}}, {"Bot2", {0, 3, 2, 1}}}, {"Bot1", "Bot2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = DemoAccounts::differences(c.match, board);
        ASSERT_EQ(lines.size(), c.named.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(str("holds ", c.named[i], " at ")), std::string::npos) << lines[i];
    }
    EXPECT_EQ(DemoAccounts::differences({{"Bot1", {6, 2, 2, 1}}}, board).front(),
              "the account service holds Bot1 at 5 kills, 2 deaths, 2 games, 1 won; the match at 6, 2, 2, 1");
}

}  // namespace
}  // namespace sk::app
