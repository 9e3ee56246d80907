// A program the tests start (a database server, a relay), with its output in a log file; stopped and
// reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sk::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& o) noexcept;
    ChildProcess& operator=(ChildProcess&& o) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up on PATH) with stdout and stderr appended to `log`; false when it
    // cannot be started.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& log);
    // Runs a program to its end; its exit status, or -1 when it could not run or was killed.
    static int run(const std::vector<std::string>& argv, const std::filesystem::path& log);

    bool running();
    pid_t pid() const { return pid_; }
    // Sends the signal and waits for the end (SIGKILL after `graceMs`); the exit status or -1.
    int stop(int signal, int graceMs = 5000);

private:
    pid_t pid_ = -1;
};

// The text of a file, or "" (for showing a server's log when it fails).
std::string logText(const std::filesystem::path& file);
// The folder holding the program on PATH, or "" when there is none.
std::filesystem::path findProgram(const std::string& name);
// The command prefix that runs a server as an unprivileged user: runuser when we are root, nothing
// otherwise. Database servers refuse to run as root.
std::vector<std::string> asUnprivileged();
// Gives the unprivileged user of asUnprivileged() the folder (when we are root).
void handToUnprivileged(const std::filesystem::path& dir);

}  // namespace sk::test
