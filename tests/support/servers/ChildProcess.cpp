// Child processes for tests: fork and exec with an argument vector (no shell), reaped on stop.
#include "support/servers/ChildProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace sk::test {

namespace {
// Used both to run programs and to hand over directories, so that the user who runs a program owns
// its files.
constexpr const char* kUnprivilegedUser = "nobody";

// The pointers refer to the strings in argv, which must stay alive until exec. The vector and the
// log path are built before the fork, because allocating in the child could deadlock if another
// thread held the allocator's lock.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string logPath = log.string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe between fork and exec. It dies with the test process, so a
    // test that crashes leaves no server behind; its own process group keeps a Ctrl-C meant for the test
    // from reaching it before the test stops it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal would never come; a changed
    // parent id reveals that.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    // Appending keeps what earlier runs wrote to the same log.
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when exec failed. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
}

// A child ended by a signal has no exit code and gives -1.
int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) stop(SIGKILL);
}

// One object owns a child at a time; the source is set to -1 so that its destructor does not kill
// the moved child.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept : pid_(o.pid_) {
    o.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    if (this != &o) {
        if (pid_ > 0) stop(SIGKILL);
        pid_ = o.pid_;
        o.pid_ = -1;
    }
    return *this;
}

// True means that the fork worked, not that the program runs: one that cannot be executed exits
// with 127 soon after.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    pid_ = spawn(argv, log);
    return pid_ > 0;
}

int ChildProcess::run(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    pid_t pid = spawn(argv, log);
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitStatus(status);
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // This reaps a finished child and drops its exit code, so a later stop() returns -1. The id is
    // cleared because the system may give it to another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::stop(int signal, int graceMs) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (true) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        // SIGKILL cannot be caught or ignored, so the wait after it can block. The result is -1,
        // as no exit code of the child's own exists.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return exitStatus(status);
}

std::string logText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the directory that holds the program, not the program's path, or an empty path when none
// does. Empty PATH entries are skipped.
std::filesystem::path findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return dir;
    return {};
}

// A prefix for a command line; empty unless the tests run as root, which leaves the command as it
// is.
std::vector<std::string> asUnprivileged() {
    if (geteuid() != 0) return {};
    return {"runuser", "-u", kUnprivilegedUser, "--"};
}

void handToUnprivileged(const std::filesystem::path& dir) {
    if (geteuid() != 0) return;
    const passwd* pw = getpwnam(kUnprivilegedUser);
    if (!pw) return;
    std::error_code ec;
    // With ec, a directory that cannot be opened gives an empty loop instead of an exception.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
        (void)chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
    (void)chown(dir.c_str(), pw->pw_uid, pw->pw_gid);
}

}  // namespace sk::test
