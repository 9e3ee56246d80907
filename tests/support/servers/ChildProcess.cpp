// Child processes for tests: posix_spawn with an argument vector (no shell), reaped on stop.
#include "support/servers/ChildProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace sk::test {

namespace {
constexpr const char* kUnprivilegedUser = "nobody";

pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Its own process group, so a test's Ctrl-C does not reach it before the test stops it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

ChildProcess::~ChildProcess() {
    if (pid_ > 0) stop(SIGKILL);
}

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

std::filesystem::path findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) return dir;
    return {};
}

std::vector<std::string> asUnprivileged() {
    if (geteuid() != 0) return {};
    return {"runuser", "-u", kUnprivilegedUser, "--"};
}

void handToUnprivileged(const std::filesystem::path& dir) {
    if (geteuid() != 0) return;
    const passwd* pw = getpwnam(kUnprivilegedUser);
    if (!pw) return;
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
        (void)chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid);
    (void)chown(dir.c_str(), pw->pw_uid, pw->pw_gid);
}

}  // namespace sk::test
