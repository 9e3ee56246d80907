// Child servers of the bench commands.
#include "app/ChildServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/core/Str.h"

// Starts helper processes, watches them with waitpid and ends them, first politely and then by
// force. The process id is the shared state: it is positive while a child is still to be reaped
// and -1 otherwise, and running(), cpuSeconds() and stop() test it first, so an id that the system
// may have reused is not signalled. The private Redis server builds on this with a temporary
// folder and a socket it polls until a connection succeeds. Children receive this process's
// environment.
extern char** environ;

namespace sk::app {

ChildServer::~ChildServer() {
    stop(2000);
}

// Needs at least the program name in argv, and no child still running, because pid_ is
// overwritten.
Status ChildServer::start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The actions run in the child in this order, so standard output must be opened before
    // standard error is duplicated from it. Appending keeps what an earlier start wrote to the
    // same log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Looks the program up in PATH and returns the error number itself, so errno is not consulted.
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return fail(str("cannot start ", argv[0], ": ", strerror(rc)));
    }
    return {};
}

// Also reaps a child that has exited. Its status is dropped here, so a later stop() returns -1.
bool ChildServer::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

double ChildServer::cpuSeconds() const {
    if (pid_ <= 0) return 0;
    // /proc/PID/stat: the command name is in parentheses and may hold blanks; utime and stime are the
    // 12th and 13th fields after it.
    std::ifstream in(str("/proc/", pid_, "/stat"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the blank, so field 1 is the process state. With 250 user and 50
    // system ticks at 100 ticks a second the result is 3 seconds.
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ChildServer::stop(int graceMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    // A result of 0 means the child is still running; it is asked again every 5 ms until the grace
    // time is over.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            // This wait may block because SIGKILL cannot be caught or ignored, and it keeps the
            // child from staying a zombie.
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // A child ended by the signal itself, without an exit of its own, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateRedis::~PrivateRedis() {
    // Stopped explicitly because members are destroyed only after this body, and the folder must
    // not be removed while the server still uses it.
    server_.stop(1000);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

Status PrivateRedis::start() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-bench-redis-XXXXXX").string();
    // Replaces the X characters in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) return fail("cannot create a temporary folder for redis-server");
    dir_ = pattern;
    const std::string socket = (dir_ / "redis.sock").string();
    Status s = server_.start({"redis-server", "--port", "0", "--unixsocket", socket, "--save", "",
                              "--appendonly", "no", "--dir", dir_.string()},
                             dir_ / "redis.log");
    if (!s) return fail(str(s.error(), " (is redis-server installed? ./x setup installs it)"));
    // Tries for about 5 seconds, 500 times 10 ms, and gives up early when the process has exited.
    for (int i = 0; i < 500 && server_.running(); ++i) {
        if (redisContext* c = redisConnectUnix(socket.c_str())) {
            // hiredis can return a context for a failed connection, so its error field decides,
            // and the context is freed either way.
            const bool up = !c->err;
            redisFree(c);
            if (up) return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail("redis-server did not start (is it installed? ./x setup installs it)");
}

uint16_t freeLoopbackPort(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding with port 0 lets the kernel pick a free port, and getsockname reads back which one.
    // Closing the socket releases it, so the port is not reserved for the caller.
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    if (fd >= 0) close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

std::string selfExecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the plain name is returned, which start() can still find through
    // PATH.
    return ec ? std::string("skirmish") : p.string();
}

}  // namespace sk::app
