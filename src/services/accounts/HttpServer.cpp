// The account service's HTTP/1.1 server: an epoll loop for every socket, worker lanes for the requests.
#include "services/accounts/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/Str.h"

namespace sk::accounts {

namespace {

// Deadlines use the steady clock, so setting the system time neither cuts connections early nor
// keeps them longer.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Folds ASCII letters alone, so header comparison does not depend on the process locale.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The characters HTTP permits in a header name. A blank is not among them, so "Content-Length : 5"
// is refused.
bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

const char* statusPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            // Unlisted codes take a phrase by their range: 302 gives "OK", 418 "Bad Request", 502
            // "Internal Server Error".
            return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

// Threads taking tasks from a queue that holds at most `limit` waiting tasks.
class WorkPool {
public:
    WorkPool(int threads, size_t limit) : limit_(limit) {
        // At least one thread is started even for zero or less, otherwise queued tasks would wait
        // forever.
        for (int i = 0; i < std::max(1, threads); ++i)
            threads_.emplace_back([this] { run(); });
    }
    ~WorkPool() { stop(); }

    // False means the task was dropped and will not run, so the caller has to answer in its place.
    // The limit counts waiting tasks, not those already taken by a thread.
    bool tryPush(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || queue_.size() >= limit_) return false;
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return true;
    }
    // Runs what is queued, then joins.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that a thread between its check and its wait cannot miss the
            // wake-up. A second call finds no joinable thread and does nothing more.
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // With an empty queue the wait ends only when stopping, so threads leave after the
                // queue has been drained.
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            // Run without the lock so that other threads can take tasks meanwhile. An exception
            // leaving a task would end the process, so tasks catch their own.
            task();
        }
    }

    size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Connection events carry the descriptor as their key. Descriptors are non-negative ints, so the
// two highest 64-bit values cannot collide with one.
constexpr uint64_t kListenKey = ~uint64_t{0};
constexpr uint64_t kWakeKey = ~uint64_t{0} - 1;
// How long a refused connection is given to take its answer before it is cut.
constexpr int kLingerMs = 1000;
// Bounds what a closing connection may still send within its linger time: beyond 65536 discarded
// bytes it is cut at once.
constexpr size_t kLingerBytes = 64 * 1024;
constexpr size_t kReadChunk = 4096;

std::string peerText(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, host, sizeof host);
        return host;
    }
    if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, host, sizeof host);
        std::string_view h = host;
        if (h.rfind("::ffff:", 0) == 0 && h.find('.') != std::string_view::npos) h.remove_prefix(7);
        return std::string(h);
    }
    return "?";
}

}  // namespace

// Gives the values in the order sent, ignoring the case of the name. parseHead relies on getting
// repeats too, to refuse a second Content-Length.
std::vector<std::string> HttpRequest::headerValues(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers)
        if (sameText(k, name)) out.push_back(v);
    return out;
}

// One io thread runs loop() and alone touches the connections while the server runs. Workers get a
// copy of the request and hand back a Completion through done and wakeFd, so connection state
// needs no lock. Methods that can end in close() destroy the Connection they were given; their
// callers must return at once or look it up again.
struct HttpServer::Impl {
    // A request goes Idle, Head, Body, Working, Writing, then back to Idle or on to Closing. A
    // refused head or an early answer goes from Head straight to Writing.
    enum class State { Idle, Head, Body, Working, Writing, Closing };

    struct Connection {
        int fd = -1;
        // The system reuses descriptor numbers. The serial tells whether a descriptor still means
        // the same connection.
        uint64_t serial = 0;
        std::string address;
        State state = State::Idle;
        // Received bytes not yet consumed. It may already hold the start of the next request when
        // a client sends several without waiting.
        std::string in;
        HttpRequest request;
        size_t bodyLength = 0;
        std::string out;
        size_t outAt = 0;
        int status = 0;
        // Its meaning follows the state: idle, request, write or linger time. It is ignored while
        // Working.
        int64_t deadline = 0;
        bool closeAfter = false;
        bool headOnly = false;  // a HEAD request: the answer has no body
        int served = 0;
        // The event mask now registered with epoll, kept so that watch() can skip needless system
        // calls.
        uint32_t interest = 0;
        size_t discarded = 0;
    };

    struct Completion {
        int fd;
        uint64_t serial;
        HttpResponse response;
    };

    Setup setup;
    std::vector<std::unique_ptr<WorkPool>> pools;
    int listenFd = -1, epollFd = -1, wakeFd = -1;
    std::thread io;
    // Atomic because stop() sets it from another thread while the loop reads it.
    std::atomic<bool> stopping{false};
    bool started = false;
    uint64_t nextSerial = 1;
    // Owns the connections, keyed by descriptor; erasing an entry frees its Connection.
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    // Open connections per client address. Entries are erased at zero, so the map does not grow
    // with addresses that have left.
    std::unordered_map<std::string, size_t> perAddress;

    std::mutex doneMutex;
    std::vector<Completion> done;

    mutable std::mutex statsMutex;
    Stats counters;

    explicit Impl(Setup s) : setup(std::move(s)) {
        // Lane 0 must exist because dispatch() falls back to it.
        if (setup.lanes.empty()) setup.lanes.push_back(HttpLane{});
    }

    // f runs with statsMutex held, so it must not call noteStats() or stats(), which would lock it
    // again.
    void noteStats(const std::function<void(Stats&)>& f) {
        std::lock_guard lock(statsMutex);
        f(counters);
    }

    // Called from the loop and from workers whose handler threw, so setup.errorText must stand
    // concurrent calls.
    std::string errorBody(int status) const {
        return setup.errorText ? setup.errorText(status) : std::string(statusPhrase(status));
    }

    static std::string serialize(const HttpResponse& r, bool close, bool headOnly) {
        std::string s = str("HTTP/1.1 ", r.status, " ", statusPhrase(r.status), "\r\n");
        for (const auto& [k, v] : r.headers)
            s += str(k, ": ", v, "\r\n");
        // For a HEAD request the length still tells the size of the body that is left out. The
        // handler's headers are written as given, so a Content-Length or Connection among them
        // would appear twice.
        s += str("Content-Length: ", r.body.size(), "\r\n");
        s += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        if (!headOnly) s += r.body;
        return s;
    }

    void watch(Connection& c, uint32_t events) {
        // A mask of 0 stops reads and writes, yet epoll still reports EPOLLERR and EPOLLHUP.
        if (c.interest == events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = static_cast<uint64_t>(c.fd);
        epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
        c.interest = events;
    }

    void close(Connection& c) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        if (auto it = perAddress.find(c.address); it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        // Copied first, because erase() destroys c and c.fd with it.
        const int fd = c.fd;
        connections.erase(fd);  // c is gone after this
        noteStats([&](Stats& s) { s.connections = connections.size(); });
    }

    // Answers on the connection; the answer goes out from the loop as the socket takes it.
    void respond(Connection& c, const HttpResponse& r, bool closeAfter) {
        // Once closing is decided, by the head or by an earlier step, a later false does not undo
        // it.
        c.closeAfter = c.closeAfter || closeAfter;
        c.status = r.status;
        c.out = serialize(r, c.closeAfter, c.headOnly);
        c.outAt = 0;
        c.state = State::Writing;
        c.deadline = steadyMs() + setup.limits.writeTimeoutMs;
        watch(c, EPOLLOUT);
        // Tries to send right away, so an answer that fits the socket buffer needs no further
        // epoll round. This may finish or close the connection, so c must not be used after
        // respond() returns.
        write(c);
    }
    // Closes after the answer, because after a bad head it is unknown where the next request
    // begins.
    void refuse(Connection& c, int status) {
        HttpResponse r{status, errorBody(status), {}};
        respond(c, r, true);
    }

    void write(Connection& c) {
        while (c.outAt < c.out.size()) {
            // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and by
            // default end the process.
            ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
            if (n > 0) {
                c.outAt += static_cast<size_t>(n);
                continue;
            }
            // The socket buffer is full. EPOLLOUT is already watched, so the loop comes back here
            // and sending resumes at outAt.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0 && errno == EINTR) continue;
            return close(c);
        }
        finished(c);
    }

    void finished(Connection& c) {
        // Must come before the request is reset below, as the logger is given it.
        if (setup.logger) setup.logger(c.request, c.status);
        ++c.served;
        c.out.clear();
        c.out.shrink_to_fit();
        if (c.closeAfter || c.served >= setup.limits.maxRequestsPerConnection || stopping) {
            // Whatever the client still sends is read and thrown away for a moment, so that closing
            // with unread bytes does not reset the connection before the answer is read.
            ::shutdown(c.fd, SHUT_WR);
            c.state = State::Closing;
            c.in.clear();
            c.deadline = steadyMs() + kLingerMs;
            watch(c, EPOLLIN | EPOLLRDHUP);
            return;
        }
        c.state = State::Idle;
        c.request = HttpRequest{};
        c.deadline = steadyMs() + setup.limits.idleTimeoutMs;
        watch(c, EPOLLIN | EPOLLRDHUP);
        // Bytes of a next request may already be in c.in. Epoll does not report bytes that have
        // been read, so without this call that request would wait until the client sent more.
        advance(c);
    }

    // The status to refuse the head with, or 0 when it is good.
    int parseHead(Connection& c, std::string_view head) {
        const HttpLimits& lim = setup.limits;
        HttpRequest& r = c.request;
        // Starts from an empty request, so no header of the previous one on this connection
        // carries over.
        r = HttpRequest{};
        r.remoteAddress = c.address;
        std::vector<std::string_view> lines;
        for (size_t at = 0; at < head.size();) {
            size_t end = head.find('\n', at);
            if (end == std::string_view::npos) end = head.size();
            std::string_view line = head.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            at = end + 1;
        }
        if (lines.empty()) return 400;
        std::string_view requestLine = lines[0];
        size_t s1 = requestLine.find(' ');
        size_t s2 = s1 == std::string_view::npos ? s1 : requestLine.find(' ', s1 + 1);
        // Exactly two blanks are required. In "GET /a HTTP/1.1" s1 is 3 and s2 is 6, so the target
        // is the 2 characters from 4, "/a".
        if (s2 == std::string_view::npos || requestLine.find(' ', s2 + 1) != std::string_view::npos)
            return 400;
        std::string_view method = requestLine.substr(0, s1);
        std::string_view target = requestLine.substr(s1 + 1, s2 - s1 - 1);
        std::string_view version = requestLine.substr(s2 + 1);
        if (method.empty() ||
            !std::all_of(method.begin(), method.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }))
            return 400;
        if (version != "HTTP/1.1" && version != "HTTP/1.0") return 400;
        if (target.size() > lim.maxTargetBytes) return 414;
        if (target.empty() || target[0] != '/') return 400;
        for (char ch : target)
            if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return 400;
        r.method = std::string(method);
        // The query is dropped: "/login?x=1" gives the path "/login".
        r.path = std::string(target.substr(0, target.find('?')));
        c.headOnly = r.method == "HEAD";
        // HTTP/1.0 connections close after one answer; HTTP/1.1 ones stay open unless a Connection
        // header below says "close".
        c.closeAfter = version == "HTTP/1.0";

        if (lines.size() - 1 > lim.maxHeaders) return 431;
        for (size_t i = 1; i < lines.size(); ++i) {
            std::string_view line = lines[i];
            size_t colon = line.find(':');
            if (colon == 0 || colon == std::string_view::npos) return 400;  // also continuation lines
            std::string_view name = line.substr(0, colon);
            if (!std::all_of(name.begin(), name.end(), isTokenChar)) return 400;
            std::string_view value = trimmed(line.substr(colon + 1));
            for (char ch : value)
                if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7F) return 400;
            r.headers.emplace_back(std::string(name), std::string(value));
        }
        // Bodies come with one Content-Length; anything framed otherwise is refused before it is read.
        if (!r.headerValues("Transfer-Encoding").empty()) return 411;
        std::vector<std::string> lengths = r.headerValues("Content-Length");
        // Two lengths are refused even when equal, so there is no choice to make about where the
        // body ends.
        if (lengths.size() > 1) return 400;
        c.bodyLength = 0;
        if (lengths.size() == 1) {
            const std::string& v = lengths[0];
            // 18 digits give at most 999999999999999999, which fits 64 bits, so the conversion
            // below cannot overflow. Signs and blanks fail the digit test.
            if (v.empty() || v.size() > 18 ||
                !std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                return 400;
            uint64_t n = 0;
            std::from_chars(v.data(), v.data() + v.size(), n);
            if (n > lim.maxBodyBytes) return 413;
            c.bodyLength = static_cast<size_t>(n);
        }
        for (const std::string& v : r.headerValues("Connection"))
            if (sameText(trimmed(v), "close")) c.closeAfter = true;
        return 0;
    }

    // Moves the connection on with the bytes it has.
    void advance(Connection& c) {
        const HttpLimits& lim = setup.limits;
        if (c.state == State::Idle) {
            if (c.in.empty()) return;
            c.state = State::Head;
            // Set once for head and body together. Later bytes do not extend it, so a client
            // sending one byte at a time still runs out of time.
            c.deadline = steadyMs() + lim.requestTimeoutMs;
        }
        if (c.state == State::Head) {
            // Blank lines before a request are tolerated, and thrown away.
            size_t start = c.in.find_first_not_of("\r\n");
            c.in.erase(0, start == std::string::npos ? c.in.size() : start);
            // After nothing but blank lines the state stays Head, with the request deadline
            // already running.
            if (c.in.empty()) return;
            size_t end = c.in.find("\r\n\r\n");
            size_t skip = 4;
            // Heads with bare line feeds are accepted too, and the earlier ending wins. For "GET /
            // HTTP/1.1\n\n" end is 14 and skip is 2.
            if (size_t bare = c.in.find("\n\n");
                bare != std::string::npos && (end == std::string::npos || bare < end)) {
                end = bare;
                skip = 2;
            }
            if (end == std::string::npos) {
                if (c.in.size() > lim.maxHeadBytes) refuse(c, 431);
                return;
            }
            // The check above covers heads without an end yet; this one covers a head that arrived
            // complete but too long.
            if (end > lim.maxHeadBytes) return refuse(c, 431);
            std::string_view head(c.in.data(), end);
            if (int status = parseHead(c, head); status != 0) return refuse(c, status);
            // head views c.in and is invalid from here on. parseHead() has copied what is needed
            // into the request.
            c.in.erase(0, end + skip);
            if (setup.headCheck) {
                // An early answer leaves the body unread. With a body announced the connection
                // must close, or its bytes would be parsed as the next request.
                if (std::optional<HttpResponse> early = setup.headCheck(c.request))
                    return respond(c, *early, c.bodyLength > 0);
            }
            if (c.bodyLength > 0) {
                // Such a client may hold back its body until it sees the interim answer.
                for (const std::string& v : c.request.headerValues("Expect")) {
                    if (!sameText(trimmed(v), "100-continue")) continue;
                    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            c.state = State::Body;
        }
        if (c.state == State::Body) {
            if (c.in.size() < c.bodyLength) return;
            // Takes exactly the announced length; anything beyond it stays in c.in for the next
            // request. A length of 0 gives an empty body and goes on to dispatch() at once.
            c.request.body = c.in.substr(0, c.bodyLength);
            c.in.erase(0, c.bodyLength);
            dispatch(c);
        }
    }

    void dispatch(Connection& c) {
        c.state = State::Working;
        // Reading pauses while a worker has the request, so further input waits in the socket
        // buffer and one connection has at most one request in work.
        watch(c, 0);
        size_t lane = setup.laneOf ? setup.laneOf(c.request) : 0;
        if (lane >= pools.size()) lane = 0;
        // The task captures the descriptor, serial and a copy of the request, not c, because the
        // connection may be closed and freed before the worker is done. The original stays in c
        // for the logger.
        const int fd = c.fd;
        const uint64_t serial = c.serial;
        HttpRequest request = c.request;
        bool queued = pools[lane]->tryPush([this, fd, serial, request = std::move(request)] {
            HttpResponse r;
            try {
                // Runs on a worker thread, so the handler may be called for several requests at
                // the same time.
                r = setup.handler(request);
            } catch (...) {
                r = HttpResponse{500, errorBody(500), {}};
            }
            {
                std::lock_guard lock(doneMutex);
                done.push_back(Completion{fd, serial, std::move(r)});
            }
            // Written after the completion is in done, so the loop finds it when it wakes. Several
            // writes may merge into one wake-up, which is enough because takeCompletions() takes
            // the whole list.
            uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        });
        // The lane is full or stopping. The loop answers itself, and the connection may stay open
        // because the body has been consumed.
        if (!queued) {
            noteStats([](Stats& s) { ++s.busy; });
            respond(c, setup.busy, false);
        }
    }

    void readable(Connection& c) {
        const HttpLimits& lim = setup.limits;
        char buf[kReadChunk];
        for (;;) {
            if (c.state == State::Closing) {
                ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.discarded += static_cast<size_t>(n);
                    // A client that keeps sending is cut here rather than being read until the
                    // linger deadline.
                    if (c.discarded > kLingerBytes) return close(c);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
                return close(c);
            }
            // Also ends the loop after advance() has handed the request to a worker or left an
            // answer partly sent.
            if (c.state != State::Idle && c.state != State::Head && c.state != State::Body) return;
            // Never more than one request's worth is held: the head limit, the body limit and a read.
            const size_t room = lim.maxHeadBytes + lim.maxBodyBytes + kReadChunk;
            // With this much held, advance() either refuses the head or has the complete body, so
            // it can move on without another read.
            if (c.in.size() >= room) return advance(c);
            ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, room - c.in.size()), 0);
            if (n > 0) {
                c.in.append(buf, static_cast<size_t>(n));
                // Kept before advance(), which may free c. The descriptor alone would not prove
                // that the entry found is the same connection.
                const uint64_t serial = c.serial;
                const int fd = c.fd;
                advance(c);
                // advance() may have answered and closed it.
                auto it = connections.find(fd);
                if (it == connections.end() || it->second->serial != serial) return;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n < 0 && errno == EINTR) continue;
            return close(c);  // the client went away, or a reset
        }
    }

    void acceptAll() {
        const HttpLimits& lim = setup.limits;
        for (;;) {
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            int fd =
                ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN, or out of descriptors: try again on the next readiness
            }
            std::string address = peerText(from);
            // Creates a zero count for a new address. The refusal below erases it again, so
            // refused clients leave no empty entries.
            size_t& mine = perAddress[address];
            if (connections.size() >= lim.maxConnections || mine >= lim.maxConnectionsPerAddress) {
                const bool tooManyHere = mine >= lim.maxConnectionsPerAddress;
                if (mine == 0) perAddress.erase(address);
                // A client over its own limit gets 429, while a full server gives the busy answer.
                // There is one send that does not wait, so a refused client cannot hold up the
                // loop.
                HttpResponse r =
                    tooManyHere ? HttpResponse{429, errorBody(429), {{"Retry-After", "1"}}} : setup.busy;
                std::string bytes = serialize(r, true, false);
                (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::shutdown(fd, SHUT_WR);
                ::close(fd);
                noteStats([](Stats& s) { ++s.refusedConnections; });
                continue;
            }
            ++mine;
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            // Serials keep counting up across connections and restarts, so a late completion
            // cannot match a newer connection on the same descriptor.
            c->serial = nextSerial++;
            c->address = std::move(address);
            c->deadline = steadyMs() + lim.idleTimeoutMs;
            c->interest = EPOLLIN | EPOLLRDHUP;
            epoll_event ev{};
            ev.events = c->interest;
            ev.data.u64 = static_cast<uint64_t>(fd);
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
            connections[fd] = std::move(c);
            noteStats([&](Stats& s) {
                s.connections = connections.size();
                s.peakConnections = std::max(s.peakConnections, s.connections);
            });
        }
    }

    void takeCompletions() {
        // The read sets the event counter back to zero and must precede the swap. A completion
        // added after the swap then raises a new wake-up; in the reverse order its signal could be
        // swallowed.
        uint64_t count = 0;
        (void)!::read(wakeFd, &count, sizeof count);
        std::vector<Completion> ready;
        {
            std::lock_guard lock(doneMutex);
            // Swapping keeps the lock short, so workers are not held up while the answers are
            // sent.
            ready.swap(done);
        }
        for (Completion& d : ready) {
            auto it = connections.find(d.fd);
            if (it == connections.end() || it->second->serial != d.serial) continue;  // gone meanwhile
            if (it->second->state != State::Working) continue;
            respond(*it->second, d.response, false);
        }
    }

    void expire(int64_t now) {
        // Collected first because close() erases from connections, which would break the
        // iteration.
        std::vector<int> late;
        // A Working connection has no deadline here; how long the handler takes is up to the
        // handler.
        for (auto& [fd, c] : connections)
            if (c->state != State::Working && now >= c->deadline) late.push_back(fd);
        for (int fd : late) {
            auto it = connections.find(fd);
            if (it == connections.end()) continue;
            Connection& c = *it->second;
            // A request was begun but not completed, so the client is told 408. Idle and Closing
            // connections go silently and are not counted as timed out.
            if (c.state == State::Head || c.state == State::Body) {
                noteStats([](Stats& s) { ++s.timedOut; });
                // One try to say why; the connection goes either way.
                std::string bytes = serialize(HttpResponse{408, errorBody(408), {}}, true, false);
                (void)::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            } else if (c.state == State::Writing) {
                noteStats([](Stats& s) { ++s.timedOut; });
            }
            close(c);
        }
    }

    // Tells whether an answer is still owed. Closing does not count, so lingering connections do
    // not delay a stop.
    bool anyWorking() const {
        for (auto& [fd, c] : connections)
            if (c->state == State::Working || c->state == State::Writing) return true;
        return false;
    }

    void loop() {
        epoll_event events[256];
        int64_t nextSweep = 0;
        int64_t stopBy = 0;
        for (;;) {
            if (stopping) {
                // Runs once per stop, since listenFd is -1 afterwards. New connections end here,
                // idle and half-received ones are closed, and answers in progress get up to
                // requestTimeoutMs.
                if (listenFd >= 0) {
                    epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                    ::close(listenFd);
                    listenFd = -1;
                    stopBy = steadyMs() + setup.limits.requestTimeoutMs;
                    std::vector<int> idle;
                    for (auto& [fd, c] : connections)
                        if (c->state != State::Working && c->state != State::Writing) idle.push_back(fd);
                    for (int fd : idle)
                        close(*connections[fd]);
                }
                if (!anyWorking() || steadyMs() >= stopBy) break;
            }
            // The 50 ms limit lets deadlines and stopping be noticed when no socket has anything
            // to report.
            int n = epoll_wait(epollFd, events, 256, 50);
            for (int i = 0; i < n; ++i) {
                const uint64_t key = events[i].data.u64;
                if (key == kListenKey) {
                    if (!stopping) acceptAll();
                    continue;
                }
                if (key == kWakeKey) {
                    takeCompletions();
                    continue;
                }
                auto it = connections.find(static_cast<int>(key));
                // An earlier event in the same batch may have closed this connection.
                if (it == connections.end()) continue;
                Connection& c = *it->second;
                if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                    close(c);
                    continue;
                }
                if (c.state == State::Writing) {
                    write(c);
                } else {
                    readable(c);
                }
            }
            const int64_t now = steadyMs();
            // Deadlines are checked at most once per 50 ms, so a busy loop does not walk through
            // the connections on each round.
            if (now >= nextSweep) {
                expire(now);
                nextSweep = now + 50;
            }
        }
        // Closes what is left, including connections whose worker is still running. Those
        // completions have no taker, and stop() clears them.
        std::vector<int> all;
        for (auto& [fd, c] : connections)
            all.push_back(fd);
        for (int fd : all)
            close(*connections[fd]);
    }
};

HttpServer::HttpServer(Setup setup) : impl_(std::make_unique<Impl>(std::move(setup))) {}

// The io thread and the workers hold plain references to Impl, so they must be joined before impl_
// is freed.
HttpServer::~HttpServer() {
    stop();
}

// Returns the port really bound. start() and stop() must not run at the same time, as started is a
// plain flag.
Result<int> HttpServer::start(const std::string& bind, int port) {
    Impl& m = *impl_;
    if (m.started) return fail("the server is already running");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = str(port);
    // An empty bind passes no host, which together with AI_PASSIVE means the wildcard address.
    if (getaddrinfo(bind.empty() ? nullptr : bind.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return fail(str("cannot listen on ", bind, ":", port, " (not an address of this machine)"));
    int fd = -1;
    // A name may resolve to several addresses. The first that binds and listens is taken, and the
    // server listens on that one alone.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Address reuse allows a quick restart; no SO_REUSEPORT, so a second service cannot share the port.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return fail(
            str("cannot listen on ", bind, ":", port, " (in use, or not an address of this machine)"));
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    // Asks the system for the port, because with port 0 it picks a free one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    int bound = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port);

    m.listenFd = fd;
    m.epollFd = epoll_create1(EPOLL_CLOEXEC);
    m.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m.epollFd < 0 || m.wakeFd < 0) {
        ::close(fd);
        if (m.epollFd >= 0) ::close(m.epollFd);
        if (m.wakeFd >= 0) ::close(m.wakeFd);
        m.listenFd = m.epollFd = m.wakeFd = -1;
        return fail(str("cannot start the server: ", std::strerror(errno)));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenKey;
    epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.listenFd, &ev);
    ev.data.u64 = kWakeKey;
    epoll_ctl(m.epollFd, EPOLL_CTL_ADD, m.wakeFd, &ev);
    // The pools must be complete before the io thread starts, because dispatch() reads them
    // without a lock. A queue limit of 0 would refuse each request, so it is raised to 1.
    for (const HttpLane& lane : m.setup.lanes)
        m.pools.push_back(std::make_unique<WorkPool>(lane.threads, std::max<size_t>(1, lane.queueLimit)));
    m.stopping = false;
    m.started = true;
    m.io = std::thread([&m] { m.loop(); });
    return bound;
}

// The order matters: the loop ends first, so nothing is pushed to the pools any more, then the
// pools run what is queued and join. Not to be called from a handler, whose thread would have to
// join itself.
void HttpServer::stop() {
    Impl& m = *impl_;
    if (!m.started) return;
    m.stopping = true;
    // Wakes the loop at once instead of after the epoll timeout.
    uint64_t one = 1;
    (void)!::write(m.wakeFd, &one, sizeof one);
    if (m.io.joinable()) m.io.join();
    for (auto& p : m.pools)
        p->stop();
    m.pools.clear();
    // Closed after the pools have ended, because queued tasks still write to wakeFd. Closed
    // earlier, its number could be reused and the write would reach another file.
    if (m.listenFd >= 0) ::close(m.listenFd);
    ::close(m.epollFd);
    ::close(m.wakeFd);
    m.listenFd = m.epollFd = m.wakeFd = -1;
    m.done.clear();
    m.started = false;
}

// Returns a copy taken under the lock, so the counters belong together and can be read while the
// server runs.
HttpServer::Stats HttpServer::stats() const {
    std::lock_guard lock(impl_->statsMutex);
    return impl_->counters;
}

}  // namespace sk::accounts
