// The throwaway PostgreSQL cluster: found through pg_config, started with pg_ctl, stopped at exit.
#include "support/servers/PostgresCluster.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/core/Str.h"
#include "support/servers/ChildProcess.h"

namespace sk::test {

namespace {
// Runs at most one PostgreSQL server per process and hands out databases inside it. The first call
// to shared() looks up the programs, has start() run initdb and then pg_ctl, and keeps the outcome
// in statics, so later calls get the same cluster or the same reason. createDatabase() goes
// through sql(), which opens a libpq connection of its own for each call to an address made by
// url(). Data, socket and logs all live under dir_, which the destructor removes after stopping
// the server.
constexpr const char* kSuperuser = "skirmish";

// The folder of the server's programs: pg_config's answer, else Debian's versioned folder, else PATH.
std::filesystem::path serverBinaries() {
    std::vector<std::filesystem::path> candidates;
    if (FILE* p = popen("pg_config --bindir 2>/dev/null", "r")) {
        char buf[512] = {};
        if (fgets(buf, sizeof buf, p)) {
            std::string s = buf;
            // fgets keeps the line end; left in place it would become part of the path and both
            // access() checks below would fail.
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            candidates.emplace_back(s);
        }
        pclose(p);
    }
    // With an error code, a missing folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
        candidates.push_back(e.path() / "bin");
    candidates.push_back(findProgram("initdb"));
    // The first folder with both programs wins, so the order of the pushes above is the order of
    // preference. Empty paths, such as findProgram's answer for no match, are skipped.
    for (auto& dir : candidates)
        if (!dir.empty() && access((dir / "initdb").c_str(), X_OK) == 0 &&
            access((dir / "pg_ctl").c_str(), X_OK) == 0)
            return dir;
    return {};
}
}  // namespace

PostgresCluster* PostgresCluster::shared(std::string& whyNot, bool& binariesMissing) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    static bool tried = false, missing = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated for every test. The lock is
        // held throughout, and a second thread waits for the result.
        tried = true;
        std::filesystem::path bindir = serverBinaries();
        if (bindir.empty()) {
            missing = true;
            failure =
                "PostgreSQL's server programs (initdb, pg_ctl) are not installed: ./x setup installs them";
        } else {
            // The constructor is private, which rules out make_unique. If start() fails, c goes
            // out of scope here and its destructor removes the folder.
            std::unique_ptr<PostgresCluster> c(new PostgresCluster());
            Status s = c->start(bindir);
            if (s.ok())
                cluster = std::move(c);
            else
                failure = s.error();
        }
    }
    whyNot = failure;
    binariesMissing = missing;
    return cluster.get();
}

Status PostgresCluster::start(const std::filesystem::path& bindir) {
    if (dir_.empty()) return fail("cannot create a temporary folder for the PostgreSQL cluster");
    bindir_ = bindir;
    const auto data = dir_ / "data";
    const auto log = dir_ / "server.log";
    // Must come before initdb, which as another user could not create the data folder in here.
    handToUnprivileged(dir_);
    std::vector<std::string> initdb = asUnprivileged();
    for (std::string a : {(bindir / "initdb").string(), std::string("-D"), data.string(), std::string("-U"),
                          std::string(kSuperuser), std::string("-A"), std::string("trust"), std::string("-E"),
                          std::string("UTF8"), std::string("--locale=C.UTF-8"), std::string("--no-sync")})
        initdb.push_back(a);
    if (ChildProcess::run(initdb, log) != 0) return fail(str("initdb failed:\n", logText(log)));
    std::vector<std::string> ctl = asUnprivileged();
    // -w makes pg_ctl return only once the server is up, so no polling is needed. -k puts the
    // socket in dir_, and the empty listen_addresses turns TCP off.
    for (std::string a :
         {(bindir / "pg_ctl").string(), std::string("-D"), data.string(), std::string("-l"),
          (dir_ / "postgres.log").string(), std::string("-w"), std::string("-o"),
          str("-k ", dir_.string(), " -c listen_addresses= -c fsync=off"), std::string("start")})
        ctl.push_back(a);
    if (ChildProcess::run(ctl, log) != 0)
        return fail(
            str("the PostgreSQL server did not start:\n", logText(log), logText(dir_ / "postgres.log")));
    running_ = true;
    return {};
}

PostgresCluster::PostgresCluster() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-pg-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
}

PostgresCluster::~PostgresCluster() {
    std::error_code ec;
    if (!running_) {
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        return;
    }
    // Immediate mode skips the shutdown checkpoint, as the data is thrown away. -w waits for the
    // end, so the folder is not removed under a live server.
    std::vector<std::string> ctl = asUnprivileged();
    for (std::string a :
         {(bindir_ / "pg_ctl").string(), std::string("-D"), (dir_ / "data").string(), std::string("-m"),
          std::string("immediate"), std::string("-w"), std::string("stop")})
        ctl.push_back(a);
    (void)ChildProcess::run(ctl, dir_ / "server.log");
    std::filesystem::remove_all(dir_, ec);
}

std::string PostgresCluster::url(const std::string& database) const {
    return str("postgresql://", kSuperuser, "@/", database, "?host=", dir_.string());
}

Status PostgresCluster::sql(const std::string& url, const std::string& text) {
    PGconn* pg = PQconnectdb(url.c_str());
    std::string why;
    if (PQstatus(pg) != CONNECTION_OK) {
        why = PQerrorMessage(pg);
    } else {
        PGresult* r = PQexec(pg, text.c_str());
        ExecStatusType st = PQresultStatus(r);
        // Statements without rows end in COMMAND_OK, queries in TUPLES_OK. The message is copied
        // before PQclear frees it.
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) why = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(pg);
    if (!why.empty()) return fail(why);
    return {};
}

Result<std::string> PostgresCluster::createDatabase() {
    // Process id and a counter: tests of several processes share nothing but the name space.
    std::string name = str("test_", getpid(), "_", ++databases_);
    // Connects to "postgres", which initdb creates, because a new database has to be made from an
    // existing one.
    if (Status s = sql(url("postgres"), str("CREATE DATABASE ", name)); !s)
        return fail(str("cannot create database ", name, ": ", s.error()));
    return url(name);
}

}  // namespace sk::test
