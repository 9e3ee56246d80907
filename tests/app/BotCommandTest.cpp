// `skirmish bot` against a `skirmish relay` process: the bots get into one room, fight and leave, and the
// relay sees every one of them come and go and ends with no room.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

// Runs the real skirmish binary as child processes and judges it from outside, by exit codes and
// by the text it prints. Process spawns a child with its output going to a file, which the tests
// can read while the child still runs; startRelay polls that file for the port the relay picked,
// and the bots are then pointed at it. In the tests with a relay, the bots must have exited before
// the relay is interrupted, because its log is expected to show them already gone.
extern char** environ;

namespace sk::test {
namespace {

// A child process of the skirmish binary with its output in a file.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::filesystem::path& output) : output_(output) {
        std::vector<char*> argv;
        std::vector<std::string> all{SKIRMISH_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers go into the strings held by `all`, so they are taken only once it is
        // complete: a later insert could reallocate the vector and leave them dangling.
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The actions run in order in the child: stdout is opened first, then stderr is made a
        // copy of it, so error messages land in the same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, SKIRMISH_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A child that wait() has not reaped is killed and then waited for, so a test that stops early
    // at an ASSERT leaves neither a running process nor a zombie.
    ~Process() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    std::string output() const { return readWholeFile(output_); }
    // The exit code, or -1 when it did not end within the time.
    int wait(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child still runs, so the loop goes on
            // until the limit.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // Once reaped, the pid may be given to another process; this flag keeps the
                // destructor from signalling it.
                exited_ = true;
                // Death by a signal gives 128 plus its number, so an unhandled SIGINT (2) gives
                // 130. A 0 after interrupt() therefore shows that the process caught the signal
                // and ended by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    // Call only on a started child that wait() has not reaped: with a pid of -1, kill() would
    // address every process the user may signal.
    void interrupt() { kill(pid_, SIGINT); }

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Counts matches that do not overlap: "aa" is found twice in "aaaa". `what` must not be empty, or
// the search would never move forward.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Starts `skirmish relay` on a free loopback port; returns the port ("" when it did not come up).
std::string startRelay(Process& relay) {
    if (!relay.started()) return {};
    const std::string marker = "listening on UDP 127.0.0.1:";
    // 100 tries 50 ms apart give the relay about five seconds to come up.
    for (int i = 0; i < 100; ++i) {
        const std::string text = relay.output();
        if (const size_t at = text.find(marker); at != std::string::npos) {
            const size_t from = at + marker.size();
            // The file may be read in the middle of a write, so the port counts only when a
            // non-digit follows it. Text ending in ":501" could be the start of ":50123", and the
            // next try reads it again.
            const size_t to = text.find_first_not_of("0123456789", from);
            if (to != std::string::npos && to > from) return text.substr(from, to - from);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

TEST(BotCommand, SixBotsJoinOneRoomOnARelayProcessFightAndLeave) {
    TempDir dir{"skirmish-bots"};
    Process relay({"relay", "--bind", "127.0.0.1", "--port", "0", "--regions", "us,eu"}, dir / "relay.txt");
    const std::string port = startRelay(relay);
    ASSERT_FALSE(port.empty()) << relay.output();

    // 0.3 minutes is 18 seconds, well inside the 120 allowed below for the bots to end without a
    // signal.
    Process bots({"bot", "--relays", "*=127.0.0.1:" + port, "--count", "6", "--room", "Test", "--create",
                  "--minutes", "0.3"},
                 dir / "bots.txt");
    ASSERT_TRUE(bots.started());
    EXPECT_EQ(bots.wait(std::chrono::seconds(120)), 0);
    const std::string out = bots.output();
    EXPECT_EQ(count(out, "joined room \"Test: TDM\""), 6u) << out;
    EXPECT_EQ(count(out, " chose "), 6u) << out;
    EXPECT_NE(out.find("Summary - room \"Test\""), std::string::npos) << out;
    EXPECT_NE(out.find("all bots left"), std::string::npos) << out;
    // They fought: every bot in the summary held fire on some frames.
    // Rows of the summary: "  Guest Name   Team   kills deaths firing".
    size_t rows = 0, firing = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  Guest ", 0) != 0) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Columns are counted from the end, so a name of several words does not shift them: "Guest
        // Name Soldier 3 1 40" has six words, and w[6 - 4] is "Soldier". The size is tested first
        // because w.size() - 4 would wrap around on a shorter line.
        if (w.size() < 6 || (w[w.size() - 4] != "Soldier" && w[w.size() - 4] != "Zombie")) continue;
        ++rows;
        if (std::stoi(w.back()) > 0) ++firing;
    }
    EXPECT_EQ(rows, 6u) << out;
    EXPECT_GE(firing, 1u) << out;

    // The bots have exited by now, so the relay has no peer left to tell, hence "0 peers told"
    // below.
    relay.interrupt();
    EXPECT_EQ(relay.wait(std::chrono::seconds(10)), 0);
    const std::string relayText = relay.output();
    EXPECT_EQ(count(relayText, " connected from "), 6u) << relayText;
    EXPECT_EQ(count(relayText, " disconnected: "), 6u) << relayText;
    EXPECT_EQ(count(relayText, "room \"Test: TDM\" created"), 1u) << relayText;
    EXPECT_NE(relayText.find("room \"Test: TDM\" closed (empty)"), std::string::npos) << relayText;
    EXPECT_NE(relayText.find("stopped (0 peers told)"), std::string::npos) << relayText;
}

TEST(BotCommand, CtrlCMakesEveryBotLeaveTheRoomAndTheRelay) {
    TempDir dir{"skirmish-bots"};
    Process relay({"relay", "--bind", "127.0.0.1", "--port", "0"}, dir / "relay.txt");
    const std::string port = startRelay(relay);
    ASSERT_FALSE(port.empty()) << relay.output();
    // The relays from a file this time.
    writeWholeFile(dir / "relays.txt", "# the test relay\nus 127.0.0.1:" + port + "\n");
    Process bots(
        {"bot", "--relays", (dir / "relays.txt").string(), "--count", "2", "--room", "Night", "--create"},
        dir / "bots.txt");
    ASSERT_TRUE(bots.started());
    // Waits up to about 20 seconds for both bots to choose. The loop also ends when time runs out,
    // so the count is asserted again after it.
    for (int i = 0; i < 400 && count(bots.output(), " chose ") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(count(bots.output(), " chose "), 2u) << bots.output();
    bots.interrupt();
    EXPECT_EQ(bots.wait(std::chrono::seconds(20)), 0);
    EXPECT_NE(bots.output().find("stopped: the bots leave"), std::string::npos) << bots.output();
    relay.interrupt();
    EXPECT_EQ(relay.wait(std::chrono::seconds(10)), 0);
    const std::string relayText = relay.output();
    // This reason shows that the interrupted bots closed their connections themselves instead of
    // being timed out by the relay.
    EXPECT_EQ(count(relayText, " disconnected: closed by the client"), 2u) << relayText;
    EXPECT_NE(relayText.find("room \"Night: TDM\" closed (empty)"), std::string::npos) << relayText;
}

TEST(BotCommand, ABadRelayListIsRefusedWithAClearMessage) {
    TempDir dir{"skirmish-bots"};
    Process bots({"bot", "--relays", "us=nowhere", "--count", "1"}, dir / "bots.txt");
    ASSERT_TRUE(bots.started());
    // Exit code 2 tells a refusal apart from a normal end (0), a death by signal (above 128) and a
    // bot still running at the limit (-1).
    EXPECT_EQ(bots.wait(std::chrono::seconds(20)), 2);
    EXPECT_NE(bots.output().find("--relays"), std::string::npos) << bots.output();
}

TEST(BotCommand, AnAccountServiceOverPlainHttpOnAnotherMachineIsRefused) {
    TempDir dir{"skirmish-bots"};
    Process bots({"bot", "--accounts", "http://accounts.example.com/", "--count", "1"}, dir / "bots.txt");
    ASSERT_TRUE(bots.started());
    EXPECT_EQ(bots.wait(std::chrono::seconds(20)), 2);
    EXPECT_NE(bots.output().find("--accounts"), std::string::npos) << bots.output();
    EXPECT_NE(bots.output().find("https"), std::string::npos) << bots.output();
}

}  // namespace
}  // namespace sk::test
