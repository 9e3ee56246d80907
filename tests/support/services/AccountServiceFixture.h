// An account service on an ephemeral loopback port over a real SQLite file in a temporary directory,
// with a clock the test moves by hand, and plain HTTP helpers to talk to it. Header-only: a test that
// uses it links skirmish_accounts_service and PkgConfig::HTTPLIB.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Str.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/SqliteAccountStore.h"

namespace sk::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-accounts-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The service as a deployment runs it, except: cheap argon2id limits (hundreds of hashes in a test),
// no rate limit unless asked, and a clock that only moves when the test says.
class EmbeddedAccountService {
public:
    explicit EmbeddedAccountService(std::filesystem::path dbFile) : dbFile_(std::move(dbFile)) {}
    ~EmbeddedAccountService() { stop(); }

    accounts::AccountServiceConfig serviceConfig() {
        accounts::AccountServiceConfig c;
        c.passwordCost = accounts::PasswordHasher::minimal();
        c.clockMs = [this] { return nowMs.load(); };
        return c;
    }
    accounts::AccountServerConfig serverConfig() const {
        accounts::AccountServerConfig c;
        c.requestsPerSecond = 0;
        c.threads = 4;
        return c;
    }

    void start() { start(serviceConfig(), serverConfig()); }
    void start(accounts::AccountServiceConfig service, accounts::AccountServerConfig server) {
        auto opened = accounts::SqliteAccountStore::open(dbFile_);
        ASSERT_TRUE(opened.ok()) << opened.error();
        store = std::shared_ptr<accounts::SqliteAccountStore>(std::move(*opened));
        server_ = std::make_unique<accounts::AccountServer>(store, std::move(service), std::move(server));
        Status s = server_->start();
        ASSERT_TRUE(s.ok()) << s.error();
    }
    // Stops the server and closes the file, as a process exit would.
    void stop() {
        server_.reset();
        store.reset();
    }
    void restart() {
        stop();
        start();
    }

    accounts::AccountServer& server() { return *server_; }
    int port() const { return server_->port(); }

    std::shared_ptr<accounts::SqliteAccountStore> store;
    std::atomic<int64_t> nowMs{1'700'000'000'000};

private:
    std::filesystem::path dbFile_;
    std::unique_ptr<accounts::AccountServer> server_;
};

// %-encoding of one form value: everything but letters, digits and "-._~".
inline std::string formEncode(std::string_view v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : v) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

using Form = std::vector<std::pair<std::string, std::string>>;

inline std::string formBody(const Form& form) {
    std::string body;
    for (const auto& [k, v] : form) {
        if (!body.empty()) body += '&';
        body += formEncode(k) + "=" + formEncode(v);
    }
    return body;
}

struct HttpAnswer {
    int status = 0;  // 0 when the request did not get through at all
    std::string body;
    std::string setCookie;
};

// A test with a running service and requests to it over loopback.
class AccountServiceFixture : public ::testing::Test {
protected:
    static constexpr const char* kAccounts = "/database/allgames/";
    static constexpr const char* kRanking = "/vantor/";

    void SetUp() override {
        service = std::make_unique<EmbeddedAccountService>(dir.path() / "accounts.db");
        service->start();
    }
    void TearDown() override { service.reset(); }

    HttpAnswer postRaw(const std::string& path, const std::string& body, const std::string& token = {}) {
        httplib::Client client("127.0.0.1", service->port());
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Cookie", str("skirmish_session=", token));
        auto res = client.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
        if (!res) return {};
        return {res->status, res->body, res->get_header_value("Set-Cookie")};
    }
    HttpAnswer post(const std::string& path, const Form& form, const std::string& token = {}) {
        return postRaw(path, formBody(form), token);
    }
    HttpAnswer account(const std::string& endpoint, const Form& form, const std::string& token = {}) {
        return post(str(kAccounts, endpoint), form, token);
    }
    HttpAnswer get(const std::string& path) {
        httplib::Client client("127.0.0.1", service->port());
        auto res = client.Get(path.c_str());
        if (!res) return {};
        return {res->status, res->body, res->get_header_value("Set-Cookie")};
    }

    HttpAnswer registerAccount(const std::string& name, const std::string& password) {
        return account("Register.php", {{"email", name}, {"username", name}, {"password", password}});
    }
    HttpAnswer login(const std::string& name, const std::string& password) {
        return account("Login.php", {{"email", name}, {"password", password}});
    }
    // The session token of a good login, taken from its Set-Cookie.
    static std::string tokenOf(const HttpAnswer& a) {
        const std::string key = "skirmish_session=";
        size_t at = a.setCookie.find(key);
        if (at == std::string::npos) return {};
        size_t end = a.setCookie.find(';', at);
        return a.setCookie.substr(at + key.size(),
                                  end == std::string::npos ? std::string::npos : end - at - key.size());
    }
    // Registers, logs in and returns the session token.
    std::string signUp(const std::string& name, const std::string& password = "secret-pass") {
        EXPECT_EQ(registerAccount(name, password).body, "Success");
        HttpAnswer a = login(name, password);
        EXPECT_EQ(a.body, "Username is valid;Password is valid;");
        return tokenOf(a);
    }
    // The eight statistics fields as the game sends them.
    static Form statisticsForm(const std::string& name, int played, int won, int deaths, int kills) {
        return {{"email", name},
                {"gamesPlayed", str(played)},
                {"gamesWon", str(won)},
                {"timesDestroyed", str(deaths)},
                {"shotsFired", "0"},
                {"bombsDropped", "0"},
                {"planesDestroyed", str(kills)},
                {"carriersDestroyed", "0"},
                {"bombsHit", "0"}};
    }

    // The service's address as a client of the game is given it.
    std::string base() const { return str("http://127.0.0.1:", service->port(), "/"); }
    // A signed-up account with these totals sent, and `exp` experience points when above 0.
    void makeAccount(const std::string& name, int played, int won, int deaths, int kills, double exp) {
        std::string token = signUp(name);
        ASSERT_EQ(
            account("PostStatistics.php", statisticsForm(name, played, won, deaths, kills), token).status,
            200);
        if (exp > 0) {
            ASSERT_EQ(
                account("IncrementExperiencePoints.php", {{"email", name}, {"experience", str(exp)}}, token)
                    .status,
                200);
        }
    }

    TempDir dir;
    std::unique_ptr<EmbeddedAccountService> service;
};

}  // namespace sk::test
