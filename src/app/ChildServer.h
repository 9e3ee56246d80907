// Servers the bench commands start for themselves: a private redis-server, more skirmish processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace sk::app {

// A program started with an argument vector (no shell), its output in `log`; killed with the object.
class ChildServer {
public:
    ChildServer() = default;
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    Status start(const std::vector<std::string>& argv, const std::filesystem::path& log);
    bool running();
    pid_t pid() const { return pid_; }
    // User and system CPU seconds the process has used so far (0 when it cannot be read).
    double cpuSeconds() const;
    // SIGTERM, then SIGKILL after `graceMs`; the exit status, or -1 when it did not exit by itself.
    int stop(int graceMs = 5000);

private:
    pid_t pid_ = -1;
};

// A redis-server on a socket in a temporary folder, nothing written to disk.
class PrivateRedis {
public:
    ~PrivateRedis();
    Status start();
    std::string url() const { return "unix://" + (dir_ / "redis.sock").string(); }

private:
    std::filesystem::path dir_;
    ChildServer server_;
};

// A loopback port nothing uses right now (SOCK_DGRAM or SOCK_STREAM), for a server whose address must be
// known before it starts; 0 when none could be found.
uint16_t freeLoopbackPort(int type);

// This executable, for starting more of its own servers.
std::string selfExecutable();

}  // namespace sk::app
