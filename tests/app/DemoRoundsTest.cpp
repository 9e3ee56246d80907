// The demo through several rounds: each round ends with one result per player that matches its team's
// score, every round starts again from 0 to 0, the totals add the rounds up, and the master leaving in the
// middle of the result screen neither loses nor doubles anybody's counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/Demo.h"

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
        EXPECT_EQ(r.exitCode, 0) << r.failure << captured(err);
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
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace sk::app
