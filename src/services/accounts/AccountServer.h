// The account and ranking service over HTTP: account endpoints under "database/allgames/", ranking
// endpoints under "vantor/". Password checks (Register, Login) run on their own small pool, so a flood
// of them leaves the cheap endpoints answering. Runs as `skirmish accounts` or embedded on a
// loopback port for the demo and the tests.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Result.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/ServiceLog.h"

namespace sk::accounts {

struct AccountServerConfig {
    std::string bind = "127.0.0.1";
    int port = 0;              // 0 picks a free port
    int threads = 8;           // the cheap endpoints
    size_t queueLimit = 1024;  // cheap requests waiting for a thread
    // Each password check takes 64 MiB and tens of milliseconds: few at once, and a short queue; past
    // it "Error: The account service is busy; try again in a moment." (503).
    int passwordThreads = 2;
    size_t passwordQueueLimit = 32;
    size_t maxBodyBytes = 8 * 1024;
    size_t maxHeadBytes = 8 * 1024;  // the request line and the headers together
    size_t maxHeaders = 32;
    size_t maxFields = 16;
    double requestsPerSecond = 20;  // per address, refilled steadily; 0 turns the limit off
    double requestBurst = 40;
    int timeoutSeconds = 5;  // the whole of one request (head and body) must arrive in it; also writing
    int idleSeconds = 2;     // an open connection without a request is closed after it
    size_t maxConnections = 2048;
    size_t maxConnectionsPerAddress = 32;
};

class AccountServer {
public:
    AccountServer(std::shared_ptr<AccountStore> store, AccountServiceConfig service = {},
                  AccountServerConfig server = {});
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    // Binds and starts serving; fails when the address cannot be bound.
    Status start();
    // Stops accepting, finishes the requests in flight and joins the threads. Safe to call twice.
    void stop();
    bool running() const;

    int port() const;
    std::string baseUrl() const;      // "http://127.0.0.1:<port>/"
    std::string accountsUrl() const;  // baseUrl() + "database/allgames/"
    std::string rankingUrl() const;   // baseUrl() + "vantor/"

    ServiceLog& log();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sk::accounts
