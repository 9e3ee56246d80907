// The Redis lobby directory. Every key a lobby owns carries the lobby's length before it, so no lobby
// and room name can spell another's key. Each change of a room or count is one Lua script, run atomically
// by Redis with Redis's own clock, so the relays' clocks never need to agree. Values reach Redis as
// separate arguments (never spliced into a command); what comes back is checked by the wire codec.
#include "services/relay/redis/RedisLobbyDirectory.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/core/Str.h"
#include "platform/net/WireCodec.h"

namespace sk {

namespace {

// Monotonic milliseconds for this process's own deadlines (heartbeat, refresh, reconnect).
// Expiries stored in Redis are computed there from its TIME, so these values are never sent.
double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Holds the name for this relay (or refreshes its hold) unless another relay holds it.
// KEYS: room hash, lobby's sorted set. ARGV: relay, ttl ms, room name, listing bytes, visible.
constexpr const char* kClaimScript = R"lua(
local holder = redis.call('HGET', KEYS[1], 'relay')
if holder and holder ~= ARGV[1] then return 0 end
local t = redis.call('TIME')
local expiry = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) + tonumber(ARGV[2])
redis.call('HSET', KEYS[1], 'relay', ARGV[1], 'listing', ARGV[4], 'visible', ARGV[5])
redis.call('PEXPIRE', KEYS[1], ARGV[2])
redis.call('ZADD', KEYS[2], expiry, ARGV[3])
redis.call('PEXPIRE', KEYS[2], ARGV[2])
return 1
)lua";

// Takes the room out, only if this relay still holds it. KEYS: room hash, sorted set. ARGV: relay, name.
constexpr const char* kReleaseScript = R"lua(
if redis.call('HGET', KEYS[1], 'relay') == ARGV[1] then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], ARGV[2])
end
return 1
)lua";

// This relay's player count in a lobby. KEYS: relays' sorted set, counts hash. ARGV: relay, count, ttl ms.
constexpr const char* kOnlineScript = R"lua(
if tonumber(ARGV[2]) > 0 then
  local t = redis.call('TIME')
  local expiry = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000) + tonumber(ARGV[3])
  redis.call('ZADD', KEYS[1], expiry, ARGV[1])
  redis.call('HSET', KEYS[2], ARGV[1], ARGV[2])
  redis.call('PEXPIRE', KEYS[1], ARGV[3])
  redis.call('PEXPIRE', KEYS[2], ARGV[3])
else
  redis.call('ZREM', KEYS[1], ARGV[1])
  redis.call('HDEL', KEYS[2], ARGV[1])
end
return 1
)lua";

// Trims what expired, then answers {relay, count, ...} and {name, relay, listing, visible, ...}; names
// claimed but not yet published (no listing) are left out. KEYS: rooms' sorted set, relays' sorted set,
// counts hash. ARGV: the room hashes' key prefix.
constexpr const char* kListScript = R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', now)
for _, r in ipairs(redis.call('ZRANGEBYSCORE', KEYS[2], '-inf', now)) do redis.call('HDEL', KEYS[3], r) end
redis.call('ZREMRANGEBYSCORE', KEYS[2], '-inf', now)
local counts = {}
for _, r in ipairs(redis.call('ZRANGE', KEYS[2], 0, -1)) do
  local n = redis.call('HGET', KEYS[3], r)
  if n then table.insert(counts, r); table.insert(counts, n) end
end
local rooms = {}
for _, name in ipairs(redis.call('ZRANGE', KEYS[1], 0, -1)) do
  local h = redis.call('HMGET', ARGV[1] .. name, 'relay', 'listing', 'visible')
  if h[1] and h[2] and h[3] and h[2] ~= '' then
    table.insert(rooms, name); table.insert(rooms, h[1]); table.insert(rooms, h[2]); table.insert(rooms, h[3])
  end
end
return {counts, rooms}
)lua";

// This relay itself, for operators (`ZRANGE skirmish:relays 0 -1`). KEYS: relay hash, relays' set.
// ARGV: relay, ttl ms.
constexpr const char* kRelayScript = R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
redis.call('HSET', KEYS[1], 'address', ARGV[1], 'seen_ms', now)
redis.call('PEXPIRE', KEYS[1], ARGV[2])
redis.call('ZREMRANGEBYSCORE', KEYS[2], '-inf', now)
redis.call('ZADD', KEYS[2], now + tonumber(ARGV[2]), ARGV[1])
return 1
)lua";

std::string lobbyPart(const std::string& lobby) {
    // Without the length, room "c" of lobby "a:b" and room "b:c" of lobby "a" would share a key;
    // with it they start "3:a:b:" and "1:a:".
    return str(lobby.size(), ":", lobby, ":");
}

// Wraps the listing in a one-room RoomList so that the ordinary message codec can carry it. A
// listing that cannot be encoded becomes an empty string, which kListScript leaves out like a name
// not yet published.
std::string encodeListing(const RoomListing& listing) {
    auto bytes = encodeMessage(RoomList{{listing}, 1, listing.playerCount, 0});
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Reverses encodeListing(). The name inside the bytes must match the name the lobby's sorted set
// gave, because refresh() files the listing under the latter.
Result<RoomListing> decodeListing(const std::string& bytes, const std::string& name) {
    auto m = decodeMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!m.ok()) return fail(m.error());
    auto* list = std::get_if<RoomList>(&*m);
    if (!list || list->rooms.size() != 1) return fail("not a room listing");
    if (list->rooms[0].name != name) return fail("the listing names another room");
    return list->rooms[0];
}

}  // namespace

// Goes into log lines, so the password is left out.
std::string RedisAddress::display() const {
    if (!socket.empty()) return str("unix://", socket);
    return str("redis://", host, ":", port);
}

Result<RedisAddress> RedisAddress::parse(const std::string& url) {
    RedisAddress a;
    if (url.starts_with("unix://")) {
        a.socket = url.substr(7);
        if (a.socket.empty() || a.socket[0] != '/')
            return fail("a Redis socket address reads unix:///path/to/redis.sock");
        return a;
    }
    if (!url.starts_with("redis://"))
        return fail("the lobby directory address must start with redis:// or unix://");
    std::string rest = url.substr(8);
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        if (rest.substr(slash) != "/" && rest.substr(slash) != "/0")
            return fail("the lobby directory uses Redis database 0; leave the path off the address");
        rest = rest.substr(0, slash);
    }
    // The last @ ends the credentials, so ":p@ss@host" gives password "p@ss" and host "host". A
    // user name before the colon is dropped, and text without a colon is taken as the password.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = user.find(':');
        a.password = colon == std::string::npos ? user : user.substr(colon + 1);
    }
    std::string port;
    // An IPv6 host needs brackets: its own colons would otherwise be taken for the one before the
    // port.
    if (!rest.empty() && rest[0] == '[') {
        auto close = rest.find(']');
        if (close == std::string::npos) return fail("the lobby directory address has an unclosed [");
        a.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return fail("the lobby directory address reads redis://host:port");
            port = rest.substr(close + 2);
        }
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        a.host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    } else {
        a.host = rest;
    }
    if (a.host.empty()) return fail("the lobby directory address names no host");
    // With no port, or nothing after the colon, the port RedisAddress starts with stays in place.
    if (!port.empty()) {
        char* end = nullptr;
        long p = std::strtol(port.c_str(), &end, 10);
        // strtol stops at the first character that is no digit, so checking `end` refuses "6379x"
        // instead of reading it as 6379.
        if (*end != '\0' || p < 1 || p > 65535)
            return fail(str("the lobby directory's port must be 1 to 65535, not \"", port, "\""));
        a.port = static_cast<int>(p);
    }
    return a;
}

using ReplyPtr = std::unique_ptr<redisReply, decltype(&freeReplyObject)>;

// Owns one blocking hiredis context. A failed open or exchange closes it and leaves c_ null, so
// alive() tells whether to reconnect, though a dropped link shows only at the next use. It has no
// lock: run()'s thread has two of its own, and foreground_ is used under foregroundMutex_.
class RedisLobbyDirectory::Connection {
public:
    ~Connection() { close(); }
    bool open(const RedisAddress& a, double timeoutMs, std::string& why) {
        close();
        // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
        timeval tv{static_cast<time_t>(timeoutMs / 1000),
                   static_cast<suseconds_t>(std::fmod(timeoutMs, 1000.0) * 1000)};
        c_ = a.socket.empty() ? redisConnectWithTimeout(a.host.c_str(), a.port, tv)
                              : redisConnectUnixWithTimeout(a.socket.c_str(), tv);
        // hiredis reports a failed connect through a context with `err` set, which still has to be
        // freed. The text is copied into `why` first because it lives inside that context.
        if (!c_ || c_->err) {
            why = c_ ? c_->errstr : "out of memory";
            close();
            return false;
        }
        // The connect timeout covers connecting only; this one bounds each later read and write,
        // so a stalled Redis fails a command instead of blocking its thread for good.
        redisSetTimeout(c_, tv);
        if (!a.password.empty()) {
            auto r = run({"AUTH", a.password}, why);
            if (!r || r->type == REDIS_REPLY_ERROR) {
                if (r) why = str("Redis refused the password: ", std::string(r->str, r->len));
                close();
                return false;
            }
        }
        // Something that accepts the connection is not yet a Redis that answers.
        auto pong = run({"PING"}, why);
        // A Redis that wants a password or is still loading its data answers PING with an error,
        // and that text ends up in `why`.
        if (!pong || pong->type != REDIS_REPLY_STATUS || std::string(pong->str, pong->len) != "PONG") {
            if (pong)
                why = str("not a Redis server, or not ready: ",
                          pong->len ? std::string(pong->str, pong->len) : "?");
            close();
            return false;
        }
        return true;
    }
    bool alive() const { return c_ != nullptr; }
    // Turns this connection into a listener on `channel` (it sends nothing else afterwards).
    bool subscribe(const RedisAddress& a, double timeoutMs, const std::string& channel, std::string& why) {
        if (!open(a, timeoutMs, why)) return false;
        auto r = run({"SUBSCRIBE", channel}, why);
        // The array is Redis's confirmation of the subscription. From here on the connection is
        // read through notices() alone.
        if (r && r->type == REDIS_REPLY_ARRAY) return true;
        close();
        return false;
    }
    // The messages that have arrived on a subscribed connection, without waiting for more.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (!c_) return out;
        pollfd p{c_->fd, POLLIN, 0};
        // A zero timeout only asks whether bytes are waiting; without this check the read below
        // could block for the whole I/O timeout.
        if (::poll(&p, 1, 0) <= 0) return out;
        if (redisBufferRead(c_) != REDIS_OK) {
            close();
            return out;
        }
        // One read may bring several messages or part of one. Complete ones are taken until the
        // reader yields null, and a partial one stays in the reader for the next call.
        while (true) {
            void* reply = nullptr;
            if (redisGetReplyFromReader(c_, &reply) != REDIS_OK) {
                close();
                return out;
            }
            if (!reply) return out;
            ReplyPtr r(static_cast<redisReply*>(reply), &freeReplyObject);
            // A published message arrives as three elements: the kind, the channel and the
            // payload. The type check on the third skips subscription confirmations, which carry a
            // number there.
            if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 && r->element[2]->type == REDIS_REPLY_STRING)
                out.emplace_back(r->element[2]->str, r->element[2]->len);
        }
    }
    void close() {
        if (c_) redisFree(c_);
        c_ = nullptr;
    }
    // One command; null when the connection failed (it is closed then). An error reply is returned as is.
    ReplyPtr run(const std::vector<std::string>& args, std::string& why) {
        auto all = pipeline({args}, why);
        if (all.empty()) return ReplyPtr(nullptr, &freeReplyObject);
        return std::move(all.front());
    }
    // Several commands in one round trip; empty when the connection failed.
    std::vector<ReplyPtr> pipeline(const std::vector<std::vector<std::string>>& commands, std::string& why) {
        // Queues all commands, then reads the answers in the same order, so out[i] belongs to
        // commands[i]. A failure midway drops the answers already read, and the caller cannot tell
        // which commands ran. An empty `commands` also gives an empty result, so heartbeat()
        // returns before calling with none.
        std::vector<ReplyPtr> out;
        if (!c_) {
            why = "not connected";
            return out;
        }
        for (auto& args : commands) {
            // Arguments go out with explicit lengths, so the encoded listings may contain zero
            // bytes.
            std::vector<const char*> argv;
            std::vector<size_t> lens;
            for (auto& a : args) {
                argv.push_back(a.data());
                lens.push_back(a.size());
            }
            redisAppendCommandArgv(c_, static_cast<int>(argv.size()), argv.data(), lens.data());
        }
        for (size_t i = 0; i < commands.size(); ++i) {
            void* reply = nullptr;
            if (redisGetReply(c_, &reply) != REDIS_OK || !reply) {
                // The error text belongs to the context, so it is copied before close() frees it.
                why = c_->errstr[0] ? c_->errstr : "connection lost";
                close();
                out.clear();
                return out;
            }
            out.emplace_back(static_cast<redisReply*>(reply), &freeReplyObject);
        }
        return out;
    }

private:
    redisContext* c_ = nullptr;
};

namespace {
// Null, nil and integer replies become an empty string, so callers can read a field without
// checking its type first.
std::string replyText(const redisReply* r) {
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
                 r->type == REDIS_REPLY_ERROR)
               ? std::string(r->str, r->len)
               : std::string();
}
}  // namespace

RedisLobbyDirectory::RedisLobbyDirectory(RedisDirectoryOptions options, Log& log)
    : o_(std::move(options)), log_(log), foreground_(std::make_unique<Connection>()) {
    // Started in the body, when all members are constructed, because run() uses them at once.
    thread_ = std::thread([this] { run(); });
}

RedisLobbyDirectory::~RedisLobbyDirectory() {
    {
        // Setting the flag under mutex_ keeps the thread from missing the wake between testing its
        // condition and going to sleep. The join then waits while run() takes this relay's entries
        // out of Redis.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::string RedisLobbyDirectory::roomKey(const std::string& lobby, const std::string& room) const {
    // The part before the room name must equal the prefix refresh() hands to kListScript, which
    // appends names to it to find the room hashes.
    return o_.keyPrefix + "room:" + lobbyPart(lobby) + room;
}
std::string RedisLobbyDirectory::roomsKey(const std::string& lobby) const {
    return o_.keyPrefix + "rooms:" + lobbyPart(lobby);
}
std::string RedisLobbyDirectory::onlineKey(const std::string& lobby) const {
    // Names the sorted set of relays by expiry; the hash with their player counts has the same key
    // with "counts" appended.
    return o_.keyPrefix + "online:" + lobbyPart(lobby);
}

void RedisLobbyDirectory::say(LogLevel level, std::string text) {
    // Lines are queued from whichever thread has them and written by poll(). Callers may hold
    // mutex_, so nothing may take mutex_ while holding logMutex_.
    std::lock_guard lock(logMutex_);
    pendingLog_.emplace_back(level, std::move(text));
}

void RedisLobbyDirectory::poll() {
    std::vector<std::pair<LogLevel, std::string>> lines;
    {
        std::lock_guard lock(logMutex_);
        // Swapping the queue out keeps the lock short: a slow log write does not hold up a thread
        // that is calling say().
        lines.swap(pendingLog_);
    }
    for (auto& [level, text] : lines)
        log_.write(level, std::move(text));
}

// Takes mutex_, so callers must not hold it. It may be called with foregroundMutex_ held, which
// fixes the order of the two: foregroundMutex_ is never taken while holding mutex_.
void RedisLobbyDirectory::markDown(const std::string& why) {
    reachable_ = false;
    std::lock_guard lock(mutex_);
    // Other relays' rooms can no longer be vouched for: only this relay's are listed until Redis is back.
    for (auto& [lobby, l] : lobbies_) {
        l.rooms.clear();
        l.othersOnline = 0;
    }
    if (!downLogged_)
        say(LogLevel::Warning, str("relay: lobby directory ", o_.address.display(), " unreachable (", why,
                                   "): listing and serving only this relay's rooms until it is back"));
    // Limits an outage to one warning, however many attempts fail; markUp() clears it.
    downLogged_ = true;
}

void RedisLobbyDirectory::markUp() {
    size_t rooms = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& [lobby, r] : own_)
            rooms += r.size();
        say(LogLevel::Info, str("relay: lobby directory ", o_.address.display(),
                                downLogged_ ? " reachable again" : " reached", ": registering ",
                                o_.relayAddress, " with ", rooms, " room(s)"));
        downLogged_ = false;
        dirty_ = true;
        // A zero deadline makes the next heartbeat a full one, which claims every published room
        // again, as Redis may have lost or expired them meanwhile.
        nextHeartbeatMs_ = 0;
    }
    reachable_ = true;
}

// Reuses a live connection and otherwise opens one; a failed attempt counts as Redis being down.
// As markDown() takes mutex_, the caller must not hold it.
bool RedisLobbyDirectory::connect(Connection& c, const char* who) {
    if (c.alive()) return true;
    std::string why;
    if (c.open(o_.address, o_.ioTimeoutMs, why)) return true;
    (void)who;
    markDown(why);
    return false;
}

// The background thread. Each pass sleeps until something is due, reconnects if needed, collects
// notices, sends this relay's changes and then reads the lobbies that need it. The lock is held
// while deciding and dropped for the network part, whose steps take it again briefly.
void RedisLobbyDirectory::run() {
    // Redis going away mid-write must fail the write here, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread only; with the signal blocked, writing to a closed
    // connection returns an error that hiredis reports.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Connection c;
    // Other relays announce their changes on a channel: a lobby they changed is read again at once
    // instead of at the next regular reading.
    Connection listener;
    const std::string channel = o_.keyPrefix + "changes";
    double nextAttemptMs = 0, nextListenMs = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const double now = steadyMs();
        // The earlier of the two deadlines, but no sooner than the next reconnect attempt while
        // disconnected. A live listener has to be polled, which caps the sleep at 20 ms: with a
        // heartbeat due in 900 ms the thread still wakes after 20.
        double next = std::min(nextHeartbeatMs_, nextRefreshMs_);
        if (!c.alive()) next = std::max(next, nextAttemptMs);
        if (listener.alive()) next = std::min(next, now + 20);
        // Pending changes go out without a wait when connected. While disconnected they cannot be
        // sent, so neither dirty_ nor fetchWanted_ cuts the sleep short; otherwise the loop would
        // spin until Redis returned.
        if (!dirty_ || !c.alive()) {
            if (next > now)
                wake_.wait_for(lock, std::chrono::duration<double, std::milli>(next - now),
                               [&] { return stopping_ || (c.alive() && (dirty_ || fetchWanted_)); });
        }
        if (stopping_) break;
        lock.unlock();
        if (!c.alive() && steadyMs() >= nextAttemptMs) {
            // Set before the attempt, so a failing one also pushes the next back by reconnectMs.
            nextAttemptMs = steadyMs() + o_.reconnectMs;
            if (connect(c, "directory")) markUp();
        }
        if (c.alive() && !listener.alive() && steadyMs() >= nextListenMs) {
            std::string why;  // without notices the regular readings still see every change
            nextListenMs = steadyMs() + o_.reconnectMs;
            (void)listener.subscribe(o_.address, o_.ioTimeoutMs, channel, why);
        }
        std::set<std::string> noticed;
        for (const std::string& n : listener.notices()) {
            // "relay\nlobby": our own changes need no second reading.
            const size_t cut = n.find('\n');
            // Split at the first newline: "relayB\nduel" from another relay marks lobby "duel",
            // and the set folds repeated notices for one lobby into a single reading.
            if (cut != std::string::npos && n.compare(0, cut, o_.relayAddress) != 0)
                noticed.insert(n.substr(cut + 1));
        }
        if (c.alive()) {
            // Writing comes before reading, so the listings read below already include this
            // relay's changes. If it fails the connection is gone and the readings are skipped.
            bool ok = heartbeat(c);
            std::vector<std::string> lobbies;
            const bool due = steadyMs() >= nextRefreshMs_;
            if (ok && (due || fetchWanted_ || !noticed.empty())) {
                {
                    // A regular reading covers every known lobby, an early one only those never
                    // read or just announced. Names are copied because refresh() takes mutex_ and
                    // may erase the entry. Clearing fetchWanted_ under the same lock keeps a
                    // request made after this point for the next pass.
                    std::lock_guard l(mutex_);
                    for (auto& [lobby, state] : lobbies_)
                        if (due || !state.fetched || noticed.count(lobby)) lobbies.push_back(lobby);
                    fetchWanted_ = false;
                }
                for (auto& lobby : lobbies)
                    if (!(ok = refresh(c, lobby))) break;
                // Only a regular reading moves the deadline; early ones for single lobbies do not
                // postpone it.
                if (due) nextRefreshMs_ = steadyMs() + o_.refreshMs;
            }
        } else {
            std::lock_guard l(mutex_);
            dirty_ = false;  // written in full when Redis is back
        }
        lock.lock();
    }
    lock.unlock();
    // A clean stop: this relay's rooms and counts leave at once instead of at the end of their TTL.
    if (!c.alive() || !reachable_) return;
    std::vector<std::vector<std::string>> commands;
    std::lock_guard l(mutex_);
    // Rooms in conflict are skipped because their name belongs to another relay; kReleaseScript
    // checks the holder as well.
    for (auto& [lobby, rooms] : own_)
        for (auto& [name, r] : rooms)
            if (!r.conflict)
                commands.push_back({"EVAL", kReleaseScript, "2", roomKey(lobby, name), roomsKey(lobby),
                                    o_.relayAddress, name});
    // A count of 0 takes the removing branch of kOnlineScript, where the TTL argument is not used.
    for (auto& [lobby, n] : online_)
        commands.push_back({"EVAL", kOnlineScript, "2", onlineKey(lobby), onlineKey(lobby) + "counts",
                            o_.relayAddress, "0", "1"});
    commands.push_back({"ZREM", o_.keyPrefix + "relays", o_.relayAddress});
    commands.push_back({"DEL", o_.keyPrefix + "relay:" + o_.relayAddress});
    // The outcome is ignored: whatever could not be removed runs out with its TTL.
    std::string why;
    (void)c.pipeline(commands, why);
}

// Builds the commands under mutex_, sends them without it, then takes it again to apply the
// answers. Between full beats only changed rooms are sent; a full beat renews every published one.
// False means the connection failed, while an error reply from Redis is only logged.
bool RedisLobbyDirectory::heartbeat(Connection& c) {
    const double now = steadyMs();
    // PEXPIRE takes whole numbers only, and to_string on a double would write "30000.000000".
    const std::string ttl = std::to_string(static_cast<int64_t>(o_.ttlMs));
    struct Sent {
        std::string lobby, name;
    };
    std::vector<std::vector<std::string>> commands;
    std::vector<Sent> claims;
    std::set<std::string> changed;  // lobbies other relays should read again now
    {
        std::lock_guard lock(mutex_);
        const bool full = now >= nextHeartbeatMs_;
        if (!full && !dirty_) return true;
        // Releases precede claims, so a room released and published again since the last beat is
        // deleted first, then claimed, and stays listed.
        for (auto& [lobby, name] : released_) {
            commands.push_back(
                {"EVAL", kReleaseScript, "2", roomKey(lobby, name), roomsKey(lobby), o_.relayAddress, name});
            changed.insert(lobby);
        }
        released_.clear();
        for (auto& [lobby, rooms] : own_)
            for (auto& [name, r] : rooms) {
                // A name claimed but not yet published is not renewed here; it lasts for the TTL
                // claim() gave it. Plain renewals are not announced to other relays, only real
                // changes are.
                if (!r.published || (!full && !r.changed)) continue;
                if (r.changed) changed.insert(lobby);
                r.changed = false;
                commands.push_back({"EVAL", kClaimScript, "2", roomKey(lobby, name), roomsKey(lobby),
                                    o_.relayAddress, ttl, name, encodeListing(r.listing),
                                    r.visible ? "1" : "0"});
                // Recorded in the order the claim commands are queued, which the matching of
                // answers below relies on.
                claims.push_back({lobby, name});
            }
        for (auto& lobby : onlineChanged_)
            changed.insert(lobby);
        onlineChanged_.clear();
        // Counts are sent on every beat that gets this far. A zero is sent once, so that the
        // script removes this relay from the lobby, and is then forgotten here.
        for (auto it = online_.begin(); it != online_.end();) {
            commands.push_back({"EVAL", kOnlineScript, "2", onlineKey(it->first),
                                onlineKey(it->first) + "counts", o_.relayAddress, std::to_string(it->second),
                                ttl});
            it = it->second == 0 ? online_.erase(it) : std::next(it);
        }
        if (full) {
            commands.push_back({"EVAL", kRelayScript, "2", o_.keyPrefix + "relay:" + o_.relayAddress,
                                o_.keyPrefix + "relays", o_.relayAddress, ttl});
            // Renewing at a third of the TTL leaves room for a late beat: with a TTL of 30000 ms
            // entries are renewed every 10000.
            nextHeartbeatMs_ = now + o_.ttlMs / 3;
        }
        // Cleared under the lock that took the snapshot, so a change made during the round trip
        // sets it again and gets its own beat.
        dirty_ = false;
    }
    // Announced at the end of the same pipeline: Redis runs a connection's commands in order, so a
    // relay that reacts to the notice finds the new data.
    for (const std::string& lobby : changed)
        commands.push_back({"PUBLISH", o_.keyPrefix + "changes", o_.relayAddress + "\n" + lobby});
    if (commands.empty()) return true;
    std::string why;
    auto replies = c.pipeline(commands, why);
    // It is unknown which commands reached Redis, so every room is marked changed and is sent and
    // announced again after the reconnect. markDown() comes before the lock because it takes
    // mutex_ itself.
    if (replies.empty()) {
        markDown(why);
        std::lock_guard lock(mutex_);
        for (auto& [lobby, rooms] : own_)
            for (auto& [name, r] : rooms)
                r.changed = true;
        return false;
    }
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < replies.size(); ++i) {
        if (replies[i]->type == REDIS_REPLY_ERROR)
            say(LogLevel::Error,
                str("relay: lobby directory refused an update: ", replyText(replies[i].get())));
    }
    // The claims' answers: 0 means another relay took the name while Redis was away from us.
    size_t at = 0;
    // `i` walks all commands and `at` only the claims: after two releases, the first claim's
    // answer is replies[2] and belongs to claims[0].
    for (size_t i = 0; i < commands.size() && at < claims.size(); ++i) {
        if (commands[i][1] != kClaimScript) continue;
        const Sent& s = claims[at++];
        const redisReply* r = replies[i].get();
        // Looked up again by name, because the room may have been released while the lock was
        // dropped.
        auto lobby = own_.find(s.lobby);
        if (lobby == own_.end()) continue;
        auto room = lobby->second.find(s.name);
        if (room == lobby->second.end()) continue;
        const bool held = r->type == REDIS_REPLY_INTEGER && r->integer == 1;
        if (!held && !room->second.conflict)
            say(LogLevel::Warning, str("relay: room \"", s.name, "\" in ", s.lobby,
                                       " is held by another relay in the directory (taken while Redis was "
                                       "unreachable): it stays open to its players here but is not listed"));
        // Updated on each answer, so the warning above appears once when a conflict starts, and a
        // later successful claim ends the conflict.
        room->second.conflict = !held;
    }
    return true;
}

// Reads one lobby and replaces what was known of it. False means the connection failed; an answer
// of the wrong shape is logged and leaves the lobby without other relays' rooms.
bool RedisLobbyDirectory::refresh(Connection& c, const std::string& lobby) {
    std::string why;
    auto r = c.run({"EVAL", kListScript, "3", roomsKey(lobby), onlineKey(lobby), onlineKey(lobby) + "counts",
                    o_.keyPrefix + "room:" + lobbyPart(lobby)},
                   why);
    if (!r) {
        markDown(why);
        return false;
    }
    // Filled without the lock and moved into place at the end, so list() sees either the old
    // reading or the new one, never a partial one.
    Lobby fresh;
    fresh.fetched = true;
    std::vector<std::string> problems;
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 2 || r->element[0]->type != REDIS_REPLY_ARRAY ||
        r->element[1]->type != REDIS_REPLY_ARRAY) {
        problems.push_back(str("unexpected answer ", replyText(r.get())));
    } else {
        const redisReply* counts = r->element[0];
        for (size_t i = 0; i + 1 < counts->elements; i += 2) {
            const std::string relay = replyText(counts->element[i]);
            // Our own count is skipped because list() adds the current one from online_; counting
            // both would double it.
            if (relay == o_.relayAddress) continue;
            // atoi turns text that is no number into 0, and the clamp keeps a negative or absurd
            // count from spoiling the sum; the cap is 1048576.
            fresh.othersOnline +=
                std::clamp(std::atoi(replyText(counts->element[i + 1]).c_str()), 0, 1 << 20);
        }
        const redisReply* rooms = r->element[1];
        // Each room takes four elements; an incomplete group at the end is ignored.
        for (size_t i = 0; i + 3 < rooms->elements; i += 4) {
            const std::string name = replyText(rooms->element[i]);
            OtherRoom o;
            o.relay = replyText(rooms->element[i + 1]);
            auto listing = decodeListing(replyText(rooms->element[i + 2]), name);
            if (!listing.ok()) {
                problems.push_back(str("room \"", name, "\" of relay ", o.relay, ": ", listing.error()));
                continue;
            }
            o.listing = std::move(*listing);
            // Hidden rooms are kept too: list() counts them in its totals and holder() must find
            // them.
            o.visible = replyText(rooms->element[i + 3]) == "1";
            fresh.rooms[name] = std::move(o);
        }
    }
    std::lock_guard lock(mutex_);
    // The set makes each distinct problem appear once, not at every reading. After 1000 entries it
    // stops growing, and new problems are no longer logged.
    for (auto& p : problems)
        if (badEntries_.size() < 1000 && badEntries_.insert(p).second)
            say(LogLevel::Warning, str("relay: lobby directory: ignored an entry of ", lobby, ": ", p));
    auto it = lobbies_.find(lobby);
    if (it == lobbies_.end()) return true;
    // Lobbies nobody here has looked at for a while are no longer read.
    if (steadyMs() - it->second.wantedMs > 30'000 && online_.count(lobby) == 0) {
        lobbies_.erase(it);
        return true;
    }
    // Copied only now, under the lock, because list() may have renewed it during the round trip.
    fresh.wantedMs = it->second.wantedMs;
    it->second = std::move(fresh);
    return true;
}

// Reserves the name here first, then in Redis. Only an explicit 0 from the script, meaning another
// relay holds it, refuses the claim; with no answer or an error the room is granted locally. The
// caller waits for the round trip.
bool RedisLobbyDirectory::claim(const std::string& lobby, const std::string& room, const std::string&) {
    {
        std::lock_guard lock(mutex_);
        if (own_[lobby].count(room)) return false;
        if (!reachable_) {
            // Alone for now: unique among this relay's rooms; checked against the others when Redis is back.
            own_[lobby][room] = OwnRoom{};
            return true;
        }
    }
    std::string why;
    ReplyPtr r(nullptr, &freeReplyObject);
    {
        // foreground_ serves the callers of claim() and holder(), one at a time; mutex_ is free
        // meanwhile, so the background thread and list() can go on.
        std::lock_guard f(foregroundMutex_);
        if (connect(*foreground_, "claim")) {
            // Claimed with an empty listing: counted nowhere until the relay publishes the room.
            r = foreground_->run(
                {"EVAL", kClaimScript, "2", roomKey(lobby, room), roomsKey(lobby), o_.relayAddress,
                 std::to_string(static_cast<int64_t>(o_.ttlMs)), room, "", "0"},
                why);
            if (!r) markDown(why);
        }
    }
    std::lock_guard lock(mutex_);
    if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0) return false;
    if (r && r->type == REDIS_REPLY_ERROR)
        say(LogLevel::Error, str("relay: lobby directory refused a claim: ", replyText(r.get())));
    own_[lobby][room] = OwnRoom{};
    return true;
}

// Forgets the name here at once and leaves the removal from Redis to the next heartbeat, which the
// wake brings forward. Names not held here are ignored.
void RedisLobbyDirectory::release(const std::string& lobby, const std::string& room) {
    std::lock_guard lock(mutex_);
    auto it = own_.find(lobby);
    if (it == own_.end() || !it->second.erase(room)) return;
    if (it->second.empty()) own_.erase(it);
    released_.insert({lobby, room});
    dirty_ = true;
    wake_.notify_all();
}

void RedisLobbyDirectory::publish(const std::string& lobby, const RoomListing& listing, bool visible) {
    std::lock_guard lock(mutex_);
    auto it = own_.find(lobby);
    if (it == own_.end()) return;
    auto r = it->second.find(listing.name);
    if (r == it->second.end()) return;  // only claimed names are listed
    OwnRoom& o = r->second;
    // Comparing the encoded bytes covers all that would be sent, so an identical publish causes no
    // traffic. `published` is tested first because a newly claimed room must go out whatever its
    // listing holds.
    if (o.published && o.visible == visible && encodeListing(o.listing) == encodeListing(listing)) return;
    o.listing = listing;
    o.visible = visible;
    o.published = true;
    o.changed = true;
    dirty_ = true;
    wake_.notify_all();
}

void RedisLobbyDirectory::setOnline(const std::string& lobby, const std::string&, int32_t players) {
    std::lock_guard lock(mutex_);
    auto it = online_.find(lobby);
    if (it != online_.end() && it->second == players) return;
    if (it == online_.end() && players == 0) return;
    // A zero is stored rather than erased, so that heartbeat() can tell Redis to drop the count;
    // it removes the entry afterwards.
    online_[lobby] = players;
    onlineChanged_.insert(lobby);
    // Creates the lobby's entry if needed, so the background thread starts reading other relays'
    // rooms for it.
    if (players > 0) lobbies_[lobby].wantedMs = steadyMs();
    dirty_ = true;
    wake_.notify_all();
}

// Answers from memory without waiting for Redis, merging the last reading with this relay's
// current rooms.
RoomList RedisLobbyDirectory::list(const std::string& lobby, size_t maxRooms) const {
    std::lock_guard lock(mutex_);
    // Creates the entry on first sight, which is what puts the lobby among those the background
    // thread reads.
    Lobby& l = lobbies_[lobby];
    if (!l.fetched && reachable_) {  // read at once; the relay lists again every second
        fetchWanted_ = true;
        wake_.notify_all();
    }
    l.wantedMs = steadyMs();
    // Holds pointers into lobbies_ and own_, valid only while mutex_ is held; the rooms are copied
    // out before returning.
    std::map<std::string, std::pair<const RoomListing*, bool>> rooms;
    // Entries of our own from the last reading are skipped, since own_ is newer and a room just
    // released may still be in there. Own rooms are added second and so win when another relay's
    // room has the same name.
    for (auto& [name, o] : l.rooms)
        if (o.relay != o_.relayAddress) rooms[name] = {&o.listing, o.visible};
    if (auto own = own_.find(lobby); own != own_.end())
        for (auto& [name, r] : own->second)
            if (r.published) rooms[name] = {&r.listing, r.visible};
    RoomList out;
    out.playersOnline = l.othersOnline;
    if (auto n = online_.find(lobby); n != online_.end()) out.playersOnline += n->second;
    for (auto& [name, entry] : rooms) {
        // Totals include hidden rooms and those past the limit: five rooms, one hidden, with
        // maxRooms 3 give a roomCount of 5 and three listings.
        ++out.roomCount;
        out.playersInRooms += entry.first->playerCount;
        if (entry.second && out.rooms.size() < maxRooms) out.rooms.push_back(*entry.first);
    }
    return out;
}

// Looks in three places, cheapest first: this relay's own rooms, the last reading, then Redis. An
// empty result means no holder was found, which includes Redis being unreachable or the lookup
// limit being reached.
std::string RedisLobbyDirectory::holder(const std::string& lobby, const std::string& room) {
    {
        std::lock_guard lock(mutex_);
        if (auto own = own_.find(lobby); own != own_.end() && own->second.count(room)) return o_.relayAddress;
        if (!reachable_) return {};
        if (auto l = lobbies_.find(lobby); l != lobbies_.end())
            if (auto r = l->second.rooms.find(room);
                r != l->second.rooms.end() && r->second.relay != o_.relayAddress)
                return r->second.relay;
    }
    // Asked of Redis itself: a room made a moment ago on another relay is not in the last reading yet.
    // Bounded, so joins for names nobody holds cannot keep the relay's loop waiting on Redis.
    std::lock_guard f(foregroundMutex_);
    // The bucket is shared by all callers and guarded by foregroundMutex_, so it is asked only
    // after taking that lock.
    if (!lookups_.take(steadyMs())) return {};
    std::string why;
    if (!connect(*foreground_, "lookup")) return {};
    auto r = foreground_->run({"HGET", roomKey(lobby, room), "relay"}, why);
    if (!r) {
        markDown(why);
        return {};
    }
    // HGET answers nil when no relay holds the name, which becomes the empty string.
    return r->type == REDIS_REPLY_STRING ? replyText(r.get()) : std::string();
}

}  // namespace sk
