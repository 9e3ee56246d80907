// The demo's match on the shipped map and characters: bots keep scoring through a longer round, and
// under delay, jitter and loss, with the master client leaving half-way, every client agrees on every
// kill and score and the books add up.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/Demo.h"

namespace sk::app {
namespace {

struct Captured {
    std::FILE* file = std::tmpfile();
    ~Captured() {
        if (file) std::fclose(file);
    }
    std::string text() const {
        std::string out;
        std::rewind(file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            out.append(buffer, n);
        return out;
    }
};

TEST(DemoMatch, KillsInEveryMinuteAndBooksAgreeUnderFaultsWhenTheMasterLeaves) {
    DemoOptions o;
    o.players = 6;
    o.minutes = 3;
    o.seed = 4;
    o.delayMs = 100;
    o.jitterMs = 50;
    o.lossPercent = 10;
    o.masterLeavesAt = 75;
    Captured out, err;
    const DemoResult r = runDemo(o, out.file, err.file);
    EXPECT_EQ(r.exitCode, 0) << r.failure << "\n" << err.text() << "\nThe demo's log:\n" << out.text();
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    ASSERT_GE(r.killsByMinute.size(), 3u) << out.text();
    for (size_t minute = 0; minute < 3; ++minute)
        EXPECT_GT(r.killsByMinute[minute], 0) << "no kill in minute " << minute + 1;
    EXPECT_TRUE(r.masterLeft);
    EXPECT_FALSE(r.newMaster.empty()) << "another client took over as master";
}

}  // namespace
}  // namespace sk::app
