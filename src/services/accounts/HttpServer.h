// A small HTTP/1.1 server for the account service. One thread owns every socket (epoll): it accepts,
// reads request heads and bodies without blocking and under hard limits, and writes the answers; only
// whole requests reach the worker pools. So a slow or idle client holds a few kilobytes and a socket,
// never a worker, and memory stays bounded whatever a client sends.
//
// Requests are sorted into lanes (a pool of threads with a bounded queue each): an expensive endpoint
// gets its own lane, so a flood of it cannot delay the cheap ones. A lane whose queue is full answers
// at once with the server's "busy" reply instead of queueing without end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Result.h"

namespace sk::accounts {

struct HttpRequest {
    std::string method;                                        // "GET", "POST", ...
    std::string path;                                          // the target up to any "?"
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    std::string remoteAddress;

    // Every value of the header (names compared without case), in the order sent.
    std::vector<std::string> headerValues(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Length is added
};

struct HttpLimits {
    size_t maxHeadBytes = 8 * 1024;  // request line and headers together
    size_t maxHeaders = 32;
    size_t maxTargetBytes = 2048;
    size_t maxBodyBytes = 8 * 1024;
    // The whole request, head and body, must arrive within this from its first byte.
    int requestTimeoutMs = 5000;
    // A connection waiting for its first or next request is closed after this.
    int idleTimeoutMs = 2000;
    // Writing one answer.
    int writeTimeoutMs = 5000;
    size_t maxConnections = 2048;
    size_t maxConnectionsPerAddress = 32;
    int maxRequestsPerConnection = 100;
};

struct HttpLane {
    int threads = 4;
    size_t queueLimit = 256;  // requests waiting for a thread; past it the busy reply
};

class HttpServer {
public:
    // Picks the lane (an index into the lanes given to the constructor) of a whole request.
    using LaneOf = std::function<size_t(const HttpRequest&)>;
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Called on the I/O thread once the head has arrived, before the body is read: an answer given here
    // is sent instead of reading the body (a rate limit, an unknown page). Must be quick.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    // The text of a refusal the server makes itself (413, 431, 408, ...), by status.
    using ErrorText = std::function<std::string(int status)>;
    // Called after each answer is handed to the socket (status, request), on the I/O thread.
    using Logger = std::function<void(const HttpRequest&, int status)>;

    struct Setup {
        HttpLimits limits;
        std::vector<HttpLane> lanes{HttpLane{}};
        LaneOf laneOf;
        Handler handler;
        HeadCheck headCheck;
        ErrorText errorText;
        Logger logger;
        HttpResponse busy{503, "busy", {{"Retry-After", "1"}}};
    };

    explicit HttpServer(Setup setup);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds (port 0: any free port), starts the threads and returns the port.
    Result<int> start(const std::string& bind, int port);
    // Stops accepting, finishes the requests being handled and joins every thread. Safe to call twice.
    void stop();

    struct Stats {
        size_t connections = 0;  // open now
        size_t peakConnections = 0;
        uint64_t refusedConnections = 0;  // over the per-address or total cap
        uint64_t timedOut = 0;            // closed for a late head, body or write
        uint64_t busy = 0;                // answered with the busy reply
    };
    Stats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sk::accounts
