// The lobby directory several relays share in Redis. Each relay registers itself and its rooms as hashes
// with a time to live that a heartbeat keeps fresh, beside one sorted set per lobby (region and version)
// scored by expiry, trimmed whenever it is read: a relay that dies leaves the directory within the TTL.
// Room names are claimed atomically, so they stay unique per lobby across relays; every change is announced
// on a channel, so the other relays read that lobby again at once. Redis I/O runs on a
// thread of its own; the relay's loop only waits on Redis to claim a name and to find a room's relay.
// While Redis is unreachable the relay lists and serves only its own rooms, and registers them again
// when Redis comes back. The process must ignore SIGPIPE (the relay command does), since the relay's loop
// writes to Redis too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Result.h"
#include "services/relay/LobbyDirectory.h"
#include "services/relay/TokenBucket.h"

namespace sk {

// Where Redis is: redis://[:password@]host[:port] or unix:///path/to/redis.sock.
struct RedisAddress {
    std::string host;  // empty for a socket
    int port = 6379;
    std::string socket;
    std::string password;
    // The address without its password, for log lines.
    std::string display() const;
    static Result<RedisAddress> parse(const std::string& url);
};

struct RedisDirectoryOptions {
    RedisAddress address;
    // The address clients reach this relay at ("host:port"); other relays send joiners there.
    std::string relayAddress;
    double ttlMs = 10'000;      // a silent relay's rooms vanish after this
    double refreshMs = 500;     // how often other relays' rooms are read again (at once on a notice)
    double ioTimeoutMs = 250;   // the longest one Redis call may hold the relay's loop
    double reconnectMs = 1000;  // between attempts while Redis is unreachable
    std::string keyPrefix = "skirmish:";
};

class RedisLobbyDirectory final : public LobbyDirectory {
public:
    // Starts the I/O thread; Redis need not be up yet (the relay then works alone until it is).
    RedisLobbyDirectory(RedisDirectoryOptions options, Log& log);
    // Takes this relay's rooms out of the directory (a clean stop) and ends the thread.
    ~RedisLobbyDirectory() override;
    RedisLobbyDirectory(const RedisLobbyDirectory&) = delete;
    RedisLobbyDirectory& operator=(const RedisLobbyDirectory&) = delete;

    bool claim(const std::string& lobby, const std::string& room, const std::string& relayId) override;
    void release(const std::string& lobby, const std::string& room) override;
    void publish(const std::string& lobby, const RoomListing& listing, bool visible) override;
    void setOnline(const std::string& lobby, const std::string& relayId, int32_t players) override;
    RoomList list(const std::string& lobby, size_t maxRooms) const override;
    std::string holder(const std::string& lobby, const std::string& room) override;
    void poll() override;

    // True while the last exchange with Redis worked.
    bool reachable() const { return reachable_.load(); }

    class Connection;  // one hiredis connection

private:
    struct OwnRoom {
        RoomListing listing;
        bool visible = true;
        bool published = false;
        bool changed = false;   // to be written before the next full heartbeat
        bool conflict = false;  // another relay registered the name while Redis was away
    };
    struct OtherRoom {
        std::string relay;
        RoomListing listing;
        bool visible = true;
    };
    struct Lobby {
        std::map<std::string, OtherRoom> rooms;  // every relay's, as last read
        int32_t othersOnline = 0;
        bool fetched = false;
        double wantedMs = 0;  // when the relay last asked for it
    };

    void run();
    bool connect(Connection& c, const char* who);
    void markDown(const std::string& why);
    // Log lines from the I/O thread wait here until the relay's loop calls poll().
    void say(LogLevel level, std::string text);
    void markUp();
    // Writes this relay's rooms and counts; reads the lobbies its players look at.
    bool heartbeat(Connection& c);
    bool refresh(Connection& c, const std::string& lobby);
    std::string roomKey(const std::string& lobby, const std::string& room) const;
    std::string roomsKey(const std::string& lobby) const;
    std::string onlineKey(const std::string& lobby) const;

    RedisDirectoryOptions o_;
    Log& log_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    std::map<std::string, std::map<std::string, OwnRoom>> own_;
    std::map<std::string, int32_t> online_;
    std::set<std::string> onlineChanged_;                     // counts to announce
    std::set<std::pair<std::string, std::string>> released_;  // still to be taken out of Redis
    mutable std::map<std::string, Lobby> lobbies_;
    bool dirty_ = true;
    mutable bool fetchWanted_ = false;  // a lobby nobody here has read yet was asked for
    bool stopping_ = false;
    std::atomic<bool> reachable_{false};
    bool downLogged_ = false;
    double nextHeartbeatMs_ = 0;
    double nextRefreshMs_ = 0;
    std::set<std::string> badEntries_;  // reported once each
    std::mutex logMutex_;
    std::vector<std::pair<LogLevel, std::string>> pendingLog_;
    // The relay's loop has its own connection (claims and lookups); the I/O thread another.
    std::unique_ptr<Connection> foreground_;
    mutable std::mutex foregroundMutex_;
    TokenBucket lookups_{RateLimit{500, 500}};  // lookups of rooms not in the last reading, per second
    std::thread thread_;
};

}  // namespace sk
