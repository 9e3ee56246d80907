// HTTP for the account service on cpp-httplib: routing, limits, cookies, and plain-text errors.
#include "services/accounts/AccountServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/Str.h"
#include "services/accounts/RateLimiter.h"
#include "services/accounts/SessionToken.h"

namespace sk::accounts {

namespace {
constexpr const char* kTextType = "text/plain; charset=utf-8";

const char* reasonText(int status) {
    switch (status) {
        case 400:
            return "Error: The request is malformed.";
        case 404:
            return "Error: There is no such page on the account service.";
        case 405:
            return "Error: That method is not served here.";
        case 413:
            return "Error: The request body is too large.";
        case 414:
            return "Error: The request address is too long.";
        case 429:
            return "Error: Too many requests; try again in a moment.";
        default:
            return status >= 500 ? "Error: The account service failed; try again later."
                                 : "Error: The request was refused.";
    }
}
// cpp-httplib listens with a backlog of 5: a burst of players connecting at once (a round ending
// pushes everyone's statistics) would be turned away. Listening again on the bound socket widens it.
class HttpServer : public httplib::Server {
public:
    bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};
}  // namespace

struct AccountServer::Impl {
    ServiceLog log;
    AccountServerConfig config;
    AccountService service;
    RateLimiter limiter;
    HttpServer http;
    std::thread thread;
    int port = -1;
    bool started = false;
    std::atomic<bool> loopEnded{false};

    Impl(std::shared_ptr<AccountStore> store, AccountServiceConfig serviceConfig,
         AccountServerConfig serverConfig)
        : config(std::move(serverConfig)),
          service(std::move(store), std::move(serviceConfig), log),
          limiter(config.requestsPerSecond, config.requestBurst) {}

    ServiceRequest decode(const httplib::Request& req, httplib::Response& res, bool& ok) {
        ServiceRequest r;
        r.address = req.remote_addr;
        Result<FormData> form = FormData::parse(req.body, config.maxFields);
        if (!form) {
            ok = false;
            res.status = 400;
            res.set_content(str("Error: ", form.error(), "."), kTextType);
            return r;
        }
        r.form = std::move(*form);
        std::vector<std::string> cookieHeaders;
        for (size_t i = 0, n = req.get_header_value_count("Cookie"); i < n; ++i)
            cookieHeaders.push_back(req.get_header_value("Cookie", i));
        r.sessionTokens = SessionToken::fromCookieHeaders(cookieHeaders);
        ok = true;
        return r;
    }

    static void send(httplib::Response& res, const ServiceReply& reply) {
        res.status = reply.status;
        if (!reply.setCookie.empty()) res.set_header("Set-Cookie", reply.setCookie);
        res.set_header("Cache-Control", "no-store");
        res.set_content(reply.body, kTextType);
    }

    void post(const char* path, ServiceReply (AccountService::*endpoint)(const ServiceRequest&)) {
        http.Post(path, [this, endpoint](const httplib::Request& req, httplib::Response& res) {
            bool ok = false;
            ServiceRequest r = decode(req, res, ok);
            if (ok) send(res, (service.*endpoint)(r));
        });
    }

    void routes() {
        post(R"(/database/allgames/Register\.php)", &AccountService::registerAccount);
        post(R"(/database/allgames/Login\.php)", &AccountService::login);
        post(R"(/database/allgames/Recover\.php)", &AccountService::recover);
        post(R"(/database/allgames/PostStatistics\.php)", &AccountService::postStatistics);
        post(R"(/database/allgames/GetExp\.php)", &AccountService::getExperience);
        post(R"(/database/allgames/IncrementExperiencePoints\.php)", &AccountService::incrementExperience);
        post(R"(/database/allgames/SetSpStats\.php)", &AccountService::setSpStatistics);
        post(R"(/database/allgames/GetLeaderboard\.php)", &AccountService::getLeaderboard);
        post(R"(/vantor/getposition\.php)", &AccountService::position);
        http.Get(R"(/vantor/getbest\.php)", [this](const httplib::Request&, httplib::Response& res) {
            send(res, service.bestPlayers());
        });
        http.Get(R"(/vantor/getworst\.php)", [this](const httplib::Request&, httplib::Response& res) {
            send(res, service.worstPlayers());
        });

        // Before the body is read: a flood from one address costs no more than its headers.
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (limiter.allow(req.remote_addr, service.nowMs()))
                return httplib::Server::HandlerResponse::Unhandled;
            res.status = 429;
            res.set_header("Retry-After", "1");
            res.set_content(reasonText(429), kTextType);
            return httplib::Server::HandlerResponse::Handled;
        });
        http.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                res.set_content(reasonText(res.status), kTextType);
                return httplib::Server::HandlerResponse::Handled;
            }));
        http.set_exception_handler(
            [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "unknown exception";
                try {
                    if (ep) std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                log.error(str(req.method, " ", req.path, " failed: ", what));
                res.status = 500;
                res.set_content(reasonText(500), kTextType);
            });
        // Never the body or the headers: they carry passwords and session cookies.
        http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            log.debug(str(req.method, " ", req.path, " ", res.status, " from ", req.remote_addr));
        });
    }
};

AccountServer::AccountServer(std::shared_ptr<AccountStore> store, AccountServiceConfig service,
                             AccountServerConfig server)
    : impl_(std::make_unique<Impl>(std::move(store), std::move(service), std::move(server))) {}

AccountServer::~AccountServer() {
    stop();
}

Status AccountServer::start() {
    Impl& m = *impl_;
    if (m.started) return fail("the account service is already running");
    size_t threads = static_cast<size_t>(std::max(1, m.config.threads));
    m.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m.http.set_payload_max_length(m.config.maxBodyBytes);
    m.http.set_read_timeout(m.config.timeoutSeconds, 0);
    m.http.set_write_timeout(m.config.timeoutSeconds, 0);
    // Each open connection holds a pool thread; idle ones must let go quickly.
    m.http.set_keep_alive_timeout(2);
    m.http.set_keep_alive_max_count(20);
    // Without it a small answer on a reused connection waits for the peer's delayed acknowledgement.
    m.http.set_tcp_nodelay(true);
    m.routes();
    // cpp-httplib's default options add SO_REUSEPORT, which lets a second service bind the same port
    // and silently take half of the requests. Address reuse alone still allows a quick restart.
    m.http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (m.config.port == 0) {
        m.port = m.http.bind_to_any_port(m.config.bind);
    } else {
        m.port = m.http.bind_to_port(m.config.bind, m.config.port) ? m.config.port : -1;
    }
    if (m.port <= 0)
        return fail(str("cannot listen on ", m.config.bind, ":", m.config.port,
                        " (in use, or not an address of this machine)"));
    if (!m.http.widenBacklog())
        m.log.warning("could not widen the connection backlog; bursts may be refused");
    m.started = true;
    m.loopEnded = false;
    m.thread = std::thread([&m] {
        m.http.listen_after_bind();
        m.loopEnded = true;
    });
    // cpp-httplib's stop() does nothing until the accept loop runs; wait for it, so that a stop right
    // after start cannot leave the loop running and the join hanging.
    while (!m.http.is_running() && !m.loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m.log.info(str("serving on ", baseUrl()));
    return {};
}

void AccountServer::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    m.http.stop();
    if (m.thread.joinable()) m.thread.join();
    m.started = false;
    m.log.info("stopped");
}

bool AccountServer::running() const {
    return impl_->started;
}
int AccountServer::port() const {
    return impl_->port;
}

std::string AccountServer::baseUrl() const {
    // An address that means "every interface" is reached locally through loopback.
    const std::string& bind = impl_->config.bind;
    std::string host = bind == "0.0.0.0" || bind.empty() ? "127.0.0.1" : bind == "::" ? "::1" : bind;
    if (host.find(':') != std::string::npos) host = str('[', host, ']');
    return str("http://", host, ":", impl_->port, "/");
}
std::string AccountServer::accountsUrl() const {
    return baseUrl() + "database/allgames/";
}
std::string AccountServer::rankingUrl() const {
    return baseUrl() + "vantor/";
}
ServiceLog& AccountServer::log() {
    return impl_->log;
}

}  // namespace sk::accounts
