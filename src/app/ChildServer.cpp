// Child servers of the bench commands.
#include "app/ChildServer.h"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Str.h"

extern char** environ;

namespace sk::app {

ChildServer::~ChildServer() {
    stop(2000);
}

Status ChildServer::start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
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
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return fail(str("cannot start ", argv[0], ": ", strerror(rc)));
    }
    return {};
}

bool ChildServer::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildServer::stop(int graceMs) {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateRedis::~PrivateRedis() {
    server_.stop(1000);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

Status PrivateRedis::start() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-bench-redis-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return fail("cannot create a temporary folder for redis-server");
    dir_ = pattern;
    const std::string socket = (dir_ / "redis.sock").string();
    Status s = server_.start({"redis-server", "--port", "0", "--unixsocket", socket, "--save", "",
                              "--appendonly", "no", "--dir", dir_.string()},
                             dir_ / "redis.log");
    if (!s) return fail(str(s.error(), " (is redis-server installed? ./x setup installs it)"));
    for (int i = 0; i < 500 && server_.running(); ++i) {
        if (redisContext* c = redisConnectUnix(socket.c_str())) {
            const bool up = !c->err;
            redisFree(c);
            if (up) return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail("redis-server did not start (is it installed? ./x setup installs it)");
}

std::string selfExecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("skirmish") : p.string();
}

}  // namespace sk::app
