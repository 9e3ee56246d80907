// `skirmish accounts`: runs the account and ranking service until Ctrl-C or SIGTERM.
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <cstdio>

#include "app/Commands.h"
#include "app/ConfigFile.h"
#include "platform/core/Str.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/PostgresAccountStore.h"
#include "services/accounts/SqliteAccountStore.h"

namespace sk::app {

namespace {
// Runs the account service in the foreground, from parsed options to an orderly stop. The callback
// first merges the config file into the options, then runAccounts blocks the stop signals, opens a
// PostgreSQL or SQLite store, and hands it to an AccountServer with the service and server
// settings. Logging is set up before the server starts. The main thread then sleeps in sigwait
// until SIGINT or SIGTERM arrives and stops the server itself, so no signal handler is needed.
struct AccountsOptions {
    int port = 8080;
    std::string db = "accounts.db";
    std::string bind = "127.0.0.1";
    std::string logLevel = "info";
    int threads = 8;
    int dbConnections = 4;
    double rateLimit = 20;
    double sessionHours = 7 * 24;
    double baseExp = 1.5;
};

// Returns 2 for an unknown log level, 1 when the store or the server cannot start, and 0 after a
// stop signal.
int runAccounts(const AccountsOptions& o) {
    LogLevel level = LogLevel::Info;
    if (!parseLogLevel(o.logLevel, level)) {
        std::fprintf(stderr, "--log-level must be debug, info, warning, error or off, not \"%s\"\n",
                     o.logLevel.c_str());
        return 2;
    }
    // Block the stop signals before any thread starts, so every thread inherits the mask and only the
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the client has closed could kill the process; now the
    // write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // A postgresql:// address is a database shared with other service processes; anything else a file.
    std::shared_ptr<accounts::AccountStore> store;
    std::string where = o.db;
    if (accounts::PostgresAccountStore::isUrl(o.db)) {
        where = accounts::PostgresAccountStore::displayName(o.db);
        // The connection count matters only on this path; the SQLite store is opened without it.
        auto pg = accounts::PostgresAccountStore::open(o.db, o.dbConnections);
        if (!pg) {
            std::fprintf(stderr, "error: %s\n", pg.error().c_str());
            return 1;
        }
        store = std::move(*pg);
    } else {
        auto file = accounts::SqliteAccountStore::open(o.db);
        if (!file) {
            std::fprintf(stderr, "error: %s\n", file.error().c_str());
            return 1;
        }
        store = std::move(*file);
    }
    accounts::AccountServiceConfig service;
    // The default of 168 hours gives 604800 seconds; a fraction of a second is cut off.
    service.sessionSeconds = static_cast<int64_t>(o.sessionHours * 3600);
    service.baseExp = o.baseExp;
    accounts::AccountServerConfig server;
    server.bind = o.bind;
    server.port = o.port;
    server.threads = o.threads;
    server.requestsPerSecond = o.rateLimit;
    // The burst is twice the rate, 40 for the default 20, but at least one whole request: a rate
    // of 0.3 would otherwise give 0.6.
    server.requestBurst = std::max(1.0, o.rateLimit * 2);
    accounts::AccountServer accountServer(store, service, server);
    // Set up before start(), so messages logged from then on use the chosen level and sink.
    Log& log = accountServer.log().configure();
    log.setLevel(level);
    log.setEchoLevel(level);
    // One line per event on stdout, with its level: what a service manager's journal keeps.
    log.setSink([](const LogEntry& e) {
        std::printf("%s: %s\n", logLevelName(e.level), e.text.c_str());
        // Output to a pipe is buffered in blocks, so without the flush lines would reach the
        // journal late.
        std::fflush(stdout);
    });
    Status started = accountServer.start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        return 1;
    }
    // Logged after start() because port 0 lets the system pick the port, which is not known
    // earlier.
    accountServer.log().info(str("account service on ", accountServer.baseUrl(), " (accounts under ",
                                 accountServer.accountsUrl(), ", rankings under ", accountServer.rankingUrl(),
                                 "), database ", where, "; Ctrl-C or SIGTERM stops it"));
    int sig = 0;
    // Takes one of the blocked signals. One that arrived during start-up has stayed pending and is
    // returned here at once, so an early Ctrl-C is not lost.
    sigwait(&stopSignals, &sig);
    accountServer.log().info(
        str("stopping the account service (", sig == SIGINT ? "interrupt" : "terminate", ")"));
    accountServer.stop();
    accountServer.log().info("account service stopped");
    return 0;
}
}  // namespace

void addAccountsCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "accounts", "Run the account and ranking service (HTTP; a SQLite file or a PostgreSQL database)");
    // Static, like config below, because parsing fills them and the callback reads them after this
    // function has returned.
    static AccountsOptions o;
    static std::string config;
    addConfigOption(*cmd, config);
    cmd->add_option("--port", o.port, "TCP port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cmd->add_option("--db", o.db,
                    "SQLite file holding the accounts (created when missing), or a postgresql://user@host/db "
                    "address shared by several service processes")
        ->capture_default_str();
    cmd->add_option("--db-connections", o.dbConnections,
                    "Connections to a PostgreSQL database (requests at once)")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    cmd->add_option("--bind", o.bind, "Address to listen on; 0.0.0.0 serves every interface")
        ->capture_default_str();
    cmd->add_option("--log-level", o.logLevel,
                    "Lowest level printed: debug (every request), info, warning, error, off")
        ->capture_default_str();
    cmd->add_option("--threads", o.threads,
                    "Cheap requests served at once (password checks have two threads of their own)")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    cmd->add_option("--rate-limit", o.rateLimit, "Requests per second allowed from one address (0: no limit)")
        ->check(CLI::Range(0.0, 1e6))
        ->capture_default_str();
    cmd->add_option("--session-hours", o.sessionHours, "How long a login's session cookie stays valid")
        ->check(CLI::Range(0.01, 24.0 * 365))
        ->capture_default_str();
    cmd->add_option("--base-exp", o.baseExp,
                    "Experience step of the levels shown in rankings (as the game's)")
        ->check(CLI::Range(0.01, 1e6))
        ->capture_default_str();
    cmd->callback([cmd] {
        // The file has to be applied before runAccounts reads the options; a file that fails stops
        // the command with exit code 2 before anything is opened.
        if (Status s = applyConfigFile(*cmd, config); !s) {
            std::fprintf(stderr, "error: %s\n", s.error().c_str());
            return setExitCode(2);
        }
        setExitCode(runAccounts(o));
    });
}

}  // namespace sk::app
