// A throwaway PostgreSQL cluster for tests: initdb into a temporary folder, the server on a socket in it
// (no TCP port, nothing in /etc), run as an unprivileged user when the tests run as root.
#pragma once

#include <memory>
#include <string>

#include <filesystem>

#include "platform/core/Result.h"

namespace sk::test {

class PostgresCluster {
public:
    // The cluster this test process shares (started on first use). Null with the reason when it cannot
    // run; `binariesMissing` tells a machine without PostgreSQL (skip) from a start that failed (fail).
    static PostgresCluster* shared(std::string& whyNot, bool& binariesMissing);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A new, empty database; its postgresql:// address.
    Result<std::string> createDatabase();
    // Runs SQL in a database given by its address (to set up what an older build wrote).
    Status sql(const std::string& url, const std::string& text);
    const std::filesystem::path& socketDir() const { return dir_; }

private:
    PostgresCluster();
    Status start(const std::filesystem::path& bindir);
    std::string url(const std::string& database) const;

    std::filesystem::path dir_;  // data, sockets and logs; removed with the cluster
    std::filesystem::path bindir_;
    bool running_ = false;
    int databases_ = 0;
};

// Starts the shared cluster for a test, or skips it on a machine without PostgreSQL and fails it when the
// server would not start.
#define SK_NEED_POSTGRES(cluster)                                         \
    do {                                                                  \
        std::string whyNot_;                                              \
        bool missing_ = false;                                            \
        cluster = ::sk::test::PostgresCluster::shared(whyNot_, missing_); \
        if (!cluster && missing_) GTEST_SKIP() << whyNot_;                \
        ASSERT_NE(cluster, nullptr) << whyNot_;                           \
    } while (0)

}  // namespace sk::test
