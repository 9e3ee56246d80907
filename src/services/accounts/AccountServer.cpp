// HTTP for the account service: routing, limits, lanes, cookies, and plain-text errors.
#include "services/accounts/AccountServer.h"

#include <map>
#include <optional>
#include <string_view>

#include "platform/core/Str.h"
#include "services/accounts/HttpServer.h"
#include "services/accounts/RateLimiter.h"
#include "services/accounts/SessionToken.h"

namespace sk::accounts {

namespace {
// Serves the account service's endpoints over HTTP. The HttpServer calls back into Impl: checkHead
// judges a request by its headers, a lane is chosen from its route, and handle parses the form,
// calls the matching AccountService method and turns the reply into a response. The route table is
// filled in the constructor and only read afterwards. start builds the server from the
// configuration and must succeed before the port and the URLs mean anything; stop ends serving,
// and the destructor calls it.
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kBusyText = "Error: The account service is busy; try again in a moment.";

// Statuses without a case fall back by class: 500 or 502 reads as a service failure, 403 as a
// refusal.
const char* reasonText(int status) {
    switch (status) {
        case 400:
            return "Error: The request is malformed.";
        case 404:
            return "Error: There is no such page on the account service.";
        case 405:
            return "Error: That method is not served here.";
        case 408:
            return "Error: The request took too long to arrive.";
        case 411:
            return "Error: Send the request body with a Content-Length; other framings are not accepted.";
        case 413:
            return "Error: The request body is too large.";
        case 414:
            return "Error: The request address is too long.";
        case 429:
            return "Error: Too many requests; try again in a moment.";
        case 431:
            return "Error: The request headers are too large or too many.";
        case 503:
            return kBusyText;
        default:
            return status >= 500 ? "Error: The account service failed; try again later."
                                 : "Error: The request was refused.";
    }
}
}  // namespace

// Members are initialised in declaration order, which matters here: service receives log, and
// limiter reads its rates from config, so both must be declared after what they use.
struct AccountServer::Impl {
    ServiceLog log;
    AccountServerConfig config;
    AccountService service;
    RateLimiter limiter;
    std::unique_ptr<HttpServer> http;
    // Stays -1 until a start succeeds, and keeps the last bound port after a stop.
    int port = -1;
    bool started = false;

    using Endpoint = ServiceReply (AccountService::*)(const ServiceRequest&);
    // A route sets either endpoint or list and leaves the other null; handle tests list first and
    // otherwise calls endpoint.
    struct Route {
        const char* method;
        Endpoint endpoint = nullptr;                       // POST endpoints take a form
        ServiceReply (AccountService::*list)() = nullptr;  // GET endpoints take nothing
        size_t lane = kCheapLane;
    };
    // These are indexes into setup.lanes in start, so the order of the lanes there must match.
    static constexpr size_t kCheapLane = 0;
    static constexpr size_t kPasswordLane = 1;
    std::map<std::string, Route, std::less<>> routes;

    Impl(std::shared_ptr<AccountStore> store, AccountServiceConfig serviceConfig,
         AccountServerConfig serverConfig)
        : config(std::move(serverConfig)),
          service(std::move(store), std::move(serviceConfig), log),
          limiter(config.requestsPerSecond, config.requestBurst) {
        // Register and Login pay for a password hash; the rest are cheap reads and writes.
        const std::string a = "/database/allgames/";
        routes[a + "Register.php"] = {"POST", &AccountService::registerAccount, nullptr, kPasswordLane};
        routes[a + "Login.php"] = {"POST", &AccountService::login, nullptr, kPasswordLane};
        // Routes that name no lane take the default, kCheapLane, so slow password hashing does not
        // hold up their queue.
        routes[a + "Recover.php"] = {"POST", &AccountService::recover};
        routes[a + "PostStatistics.php"] = {"POST", &AccountService::postStatistics};
        routes[a + "GetExp.php"] = {"POST", &AccountService::getExperience};
        routes[a + "IncrementExperiencePoints.php"] = {"POST", &AccountService::incrementExperience};
        routes[a + "SetSpStats.php"] = {"POST", &AccountService::setSpStatistics};
        routes[a + "GetLeaderboard.php"] = {"POST", &AccountService::getLeaderboard};
        routes["/vantor/getposition.php"] = {"POST", &AccountService::position};
        routes["/vantor/getbest.php"] = {"GET", nullptr, &AccountService::bestPlayers};
        routes["/vantor/getworst.php"] = {"GET", nullptr, &AccountService::worstPlayers};
    }

    // A known path asked for with the wrong method also gives null, so callers answer it with 404
    // just like an unknown path. HEAD matches GET routes but not POST ones.
    const Route* find(const HttpRequest& req) const {
        auto it = routes.find(req.path);
        if (it == routes.end()) return nullptr;
        const std::string& m = req.method;
        // HEAD is answered like GET, without the body.
        if (m == it->second.method || (m == "HEAD" && std::string_view(it->second.method) == "GET"))
            return &it->second;
        return nullptr;
    }

    // Error texts and replies both pass through here, so they share the no-store header that keeps
    // account data out of caches.
    static HttpResponse text(int status, std::string body) {
        return HttpResponse{
            status, std::move(body), {{"Content-Type", kTextType}, {"Cache-Control", "no-store"}}};
    }

    static HttpResponse toHttp(const ServiceReply& reply) {
        HttpResponse res = text(reply.status, reply.body);
        if (!reply.setCookie.empty()) res.headers.emplace_back("Set-Cookie", reply.setCookie);
        return res;
    }

    // Before the body is read: a flood from one address costs no more than its headers.
    std::optional<HttpResponse> checkHead(const HttpRequest& req) {
        // The limiter runs before the route lookup, so requests for unknown paths use up an
        // address's allowance too.
        if (!limiter.allow(req.remoteAddress, service.nowMs())) {
            HttpResponse res = text(429, reasonText(429));
            res.headers.emplace_back("Retry-After", "1");
            return res;
        }
        if (!find(req)) return text(404, reasonText(404));
        // An empty optional means no objection: the request may go on to its body and handle.
        return std::nullopt;
    }

    // Endpoint exceptions end here: the details go to the log, while the client gets the fixed
    // text for 500.
    HttpResponse handle(const HttpRequest& req) {
        const Route* route = find(req);
        if (!route) return text(404, reasonText(404));
        try {
            // List endpoints take no arguments, so they return before the body or the cookies are
            // looked at.
            if (route->list) return toHttp((service.*(route->list))());
            ServiceRequest r;
            r.address = req.remoteAddress;
            // maxFields bounds how many fields a form may bring; a form that does not parse is
            // answered with 400 and the parser's own reason.
            Result<FormData> form = FormData::parse(req.body, config.maxFields);
            if (!form) return text(400, str("Error: ", form.error(), "."));
            r.form = std::move(*form);
            // A request may carry several Cookie headers, so all their values are passed on and
            // the service receives a collection of tokens.
            r.sessionTokens = SessionToken::fromCookieHeaders(req.headerValues("Cookie"));
            return toHttp((service.*(route->endpoint))(r));
        } catch (const std::exception& e) {
            log.error(str(req.method, " ", req.path, " failed: ", e.what()));
        } catch (...) {
            log.error(str(req.method, " ", req.path, " failed: unknown exception"));
        }
        return text(500, reasonText(500));
    }
};

AccountServer::AccountServer(std::shared_ptr<AccountStore> store, AccountServiceConfig service,
                             AccountServerConfig server)
    : impl_(std::make_unique<Impl>(std::move(store), std::move(service), std::move(server))) {}

// The server's callbacks hold a reference to Impl, so serving has to stop before impl_ is
// destroyed.
AccountServer::~AccountServer() {
    stop();
}

// Fails when already running. A failed bind leaves started false, so the call can be repeated; a
// start after a stop builds a new HttpServer.
Status AccountServer::start() {
    Impl& m = *impl_;
    if (m.started) return fail("the account service is already running");
    HttpServer::Setup setup;
    const AccountServerConfig& c = m.config;
    setup.limits.maxBodyBytes = c.maxBodyBytes;
    setup.limits.maxHeadBytes = c.maxHeadBytes;
    setup.limits.maxHeaders = c.maxHeaders;
    // The configuration counts in seconds and the limits in milliseconds, so 10 becomes 10000.
    setup.limits.requestTimeoutMs = c.timeoutSeconds * 1000;
    setup.limits.writeTimeoutMs = c.timeoutSeconds * 1000;
    setup.limits.idleTimeoutMs = c.idleSeconds * 1000;
    setup.limits.maxConnections = c.maxConnections;
    setup.limits.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
    // The first lane is kCheapLane and the second kPasswordLane. A thread count of zero or less
    // still gives a lane one worker.
    setup.lanes = {HttpLane{std::max(1, c.threads), c.queueLimit},
                   HttpLane{std::max(1, c.passwordThreads), c.passwordQueueLimit}};
    // Capturing the reference works because Impl lives on the heap at a fixed address for as long
    // as the AccountServer. Requests without a route go to the cheap lane.
    setup.laneOf = [&m](const HttpRequest& req) {
        const Impl::Route* r = m.find(req);
        return r ? r->lane : Impl::kCheapLane;
    };
    setup.handler = [&m](const HttpRequest& req) { return m.handle(req); };
    setup.headCheck = [&m](const HttpRequest& req) { return m.checkHead(req); };
    setup.errorText = [](int status) { return std::string(reasonText(status)); };
    setup.busy = Impl::text(503, kBusyText);
    setup.busy.headers.emplace_back("Retry-After", "1");
    // Never the body or the headers: they carry passwords and session cookies.
    setup.logger = [&m](const HttpRequest& req, int status) {
        m.log.debug(str(req.method, " ", req.path, " ", status, " from ", req.remoteAddress));
    };
    m.http = std::make_unique<HttpServer>(std::move(setup));
    Result<int> bound = m.http->start(c.bind, c.port);
    if (!bound) {
        m.http.reset();
        return fail(
            str("cannot listen on ", c.bind, ":", c.port, " (in use, or not an address of this machine)"));
    }
    // The port comes from what the server reports as bound, not from the configuration, and must
    // be set before the log line below because baseUrl reads it.
    m.port = *bound;
    m.started = true;
    m.log.info(str("serving on ", baseUrl()));
    return {};
}

// Does nothing unless running, so an explicit stop followed by the destructor is fine. The
// HttpServer object itself stays until the next start or destruction.
void AccountServer::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    m.http->stop();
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
    // A colon marks an IPv6 address, which a URL needs in brackets to tell it from the port: ::1
    // becomes [::1].
    if (host.find(':') != std::string::npos) host = str('[', host, ']');
    return str("http://", host, ":", impl_->port, "/");
}
// baseUrl already ends in a slash, so none is added. The path must match the prefix used for the
// routes in Impl's constructor.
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
