// A throwaway Redis server for tests: Debian's redis-server on a socket in a temporary folder, nothing
// written to disk, stopped (and started again on the same socket) on demand.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Result.h"
#include "support/servers/ChildProcess.h"

namespace sk::test {

class RedisServer {
public:
    RedisServer();
    ~RedisServer();
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // True when redis-server is on PATH (./x setup installs it).
    static bool installed();
    // Starts the server and waits until it answers.
    Status start();
    // Stops it at once (SHUTDOWN NOSAVE semantics: nothing is kept).
    void stop();
    // The address relays are given: unix:///.../redis.sock
    std::string url() const { return "unix://" + socket().string(); }
    std::filesystem::path socket() const { return dir_ / "redis.sock"; }
    // Runs one command on the server (for tests that look inside or plant bad data); the reply as text.
    Result<std::string> command(const std::vector<std::string>& args);

private:
    std::filesystem::path dir_;
    ChildProcess process_;
};

// Skips the test on a machine without redis-server and fails it when the server would not start.
#define SK_NEED_REDIS(server)                                                       \
    do {                                                                            \
        if (!::sk::test::RedisServer::installed())                                  \
            GTEST_SKIP() << "redis-server is not installed: ./x setup installs it"; \
        Status started_ = (server).start();                                         \
        ASSERT_TRUE(started_.ok()) << started_.error();                             \
    } while (0)

}  // namespace sk::test
