// Two relays' lobby directories on one real redis-server: rooms of both listed in each, names unique
// across them, joins pointed at the holder, Redis going away and coming back, foreign data ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "services/relay/redis/RedisLobbyDirectory.h"
#include "support/servers/RedisServer.h"

namespace sk::test {
namespace {

const std::string kLobby = "eu/1.0";

RoomListing listing(const std::string& name, int players, bool password = false) {
    return RoomListing{name, players, 8, true, password, {{"MapName", std::string("Warehouse")}}};
}

std::vector<std::string> names(const RoomList& l) {
    std::vector<std::string> out;
    for (auto& r : l.rooms)
        out.push_back(r.name);
    return out;
}

class RedisDirectories : public ::testing::Test {
protected:
    RedisServer redis;
    Log logA{"a"}, logB{"b"};
    std::unique_ptr<RedisLobbyDirectory> a, b;

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // as the relay does: a write to a Redis that went away is an error
        SK_NEED_REDIS(redis);
        logA.setEchoLevel(LogLevel::Off);
        logB.setEchoLevel(LogLevel::Off);
        a = open("10.0.0.1:7777", logA);
        b = open("10.0.0.2:7777", logB);
    }
    std::unique_ptr<RedisLobbyDirectory> open(const std::string& relay, Log& log, double refreshMs = 50) {
        RedisDirectoryOptions o;
        o.address = *RedisAddress::parse(redis.url());
        o.relayAddress = relay;
        o.ttlMs = 3000;
        o.refreshMs = refreshMs;
        o.reconnectMs = 50;
        return std::make_unique<RedisLobbyDirectory>(o, log);
    }
    // Waits (polling both directories, as their relays' loops would) until the condition holds.
    bool eventually(const std::function<bool()>& pred) {
        for (int i = 0; i < 1000; ++i) {
            for (auto* d : {a.get(), b.get()})
                if (d) d->poll();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }
    bool bothReachable() {
        return eventually([&] { return a->reachable() && b->reachable(); });
    }
};

TEST_F(RedisDirectories, EveryRelayListsTheRoomsOfAllAndNamesStayUnique) {
    ASSERT_TRUE(bothReachable());
    ASSERT_TRUE(a->claim(kLobby, "Alpha", ""));
    a->publish(kLobby, listing("Alpha", 2, true), true);
    EXPECT_FALSE(b->claim(kLobby, "Alpha", "")) << "held by the other relay";
    ASSERT_TRUE(b->claim(kLobby, "Beta", ""));
    b->publish(kLobby, listing("Beta", 1), false);  // hidden: counted, not listed
    ASSERT_TRUE(b->claim(kLobby, "Pending", ""));   // claimed, never published: neither counted nor listed
    a->setOnline(kLobby, "", 3);
    b->setOnline(kLobby, "", 1);
    for (RedisLobbyDirectory* d : {a.get(), b.get()}) {
        ASSERT_TRUE(eventually([&] {
            RoomList l = d->list(kLobby, 10);
            return l.roomCount == 2 && l.playersOnline == 4;
        }));
        RoomList l = d->list(kLobby, 10);
        EXPECT_EQ(names(l), std::vector<std::string>{"Alpha"});
        EXPECT_EQ(l.roomCount, 2);
        EXPECT_EQ(l.playersInRooms, 3);
        ASSERT_EQ(l.rooms.size(), 1u);
        EXPECT_TRUE(l.rooms[0].hasPassword);
        EXPECT_EQ(l.rooms[0].properties.at("MapName"), NetValue(std::string("Warehouse")));
    }
    EXPECT_FALSE(logA.contains("ignored")) << "a room being made is no broken entry";
    // Joins are pointed at the holder, hidden rooms included; other versions see none of it.
    EXPECT_EQ(b->holder(kLobby, "Alpha"), "10.0.0.1:7777");
    EXPECT_EQ(a->holder(kLobby, "Beta"), "10.0.0.2:7777");
    EXPECT_EQ(a->holder(kLobby, "Alpha"), "10.0.0.1:7777");
    EXPECT_EQ(a->holder(kLobby, "Gamma"), "");
    EXPECT_EQ(a->holder("eu/2.0", "Alpha"), "");
    EXPECT_TRUE(a->claim("eu/2.0", "Beta", ""));
    // A lobby and room name that would spell the same key if simply joined are still two rooms.
    EXPECT_TRUE(a->claim("eu/1.0:x", "y", ""));
    EXPECT_TRUE(b->claim("eu/1.0", "x:y", ""));
    // A released name is free again for any relay.
    a->release(kLobby, "Alpha");
    ASSERT_TRUE(eventually([&] { return b->claim(kLobby, "Alpha", ""); }));
    EXPECT_EQ(a->holder(kLobby, "Alpha"), "10.0.0.2:7777");
}

TEST_F(RedisDirectories, ChangesReachTheOtherRelaysThroughNoticesLongBeforeTheNextReading) {
    // Regular readings a minute apart: only the change notices can bring the other relay's rooms.
    a = open("10.0.0.1:7777", logA, 60'000);
    b = open("10.0.0.2:7777", logB, 60'000);
    ASSERT_TRUE(bothReachable());
    EXPECT_EQ(b->list(kLobby, 10).roomCount, 0);
    ASSERT_TRUE(a->claim(kLobby, "Alpha", ""));
    a->publish(kLobby, listing("Alpha", 2), true);
    a->setOnline(kLobby, "", 2);
    ASSERT_TRUE(eventually([&] {
        RoomList l = b->list(kLobby, 10);
        return l.roomCount == 1 && l.playersOnline == 2;
    }));
    EXPECT_EQ(names(b->list(kLobby, 10)), std::vector<std::string>{"Alpha"});
    a->release(kLobby, "Alpha");
    ASSERT_TRUE(eventually([&] { return b->list(kLobby, 10).roomCount == 0; }));
}

TEST_F(RedisDirectories, ACleanStopTakesTheRelaysRoomsOutAtOnce) {
    ASSERT_TRUE(bothReachable());
    ASSERT_TRUE(a->claim(kLobby, "Alpha", ""));
    a->publish(kLobby, listing("Alpha", 1), true);
    a->setOnline(kLobby, "", 1);
    ASSERT_TRUE(eventually([&] { return b->list(kLobby, 10).roomCount == 1; }));
    a.reset();
    // Well inside the 3 s TTL: the stop itself took the room and the count out.
    EXPECT_EQ(*redis.command({"EXISTS", "skirmish:room:6:eu/1.0:Alpha"}), "0");
    ASSERT_TRUE(eventually([&] {
        RoomList l = b->list(kLobby, 10);
        return l.roomCount == 0 && l.playersOnline == 0;
    }));
    a = open("10.0.0.1:7777", logA);
}

TEST_F(RedisDirectories, WithoutRedisEachRelayKeepsItsOwnRoomsAndRegistersThemAgainLater) {
    ASSERT_TRUE(bothReachable());
    ASSERT_TRUE(a->claim(kLobby, "Alpha", ""));
    a->publish(kLobby, listing("Alpha", 1), true);
    ASSERT_TRUE(b->claim(kLobby, "Beta", ""));
    b->publish(kLobby, listing("Beta", 1), true);
    ASSERT_TRUE(eventually([&] { return a->list(kLobby, 10).roomCount == 2; }));

    redis.stop();
    ASSERT_TRUE(eventually([&] { return !a->reachable() && !b->reachable(); }));
    EXPECT_TRUE(logA.contains("unreachable", LogLevel::Warning));
    EXPECT_EQ(logA.count("unreachable"), 1u) << "one line per outage, not one per attempt";
    EXPECT_EQ(names(a->list(kLobby, 10)), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(names(b->list(kLobby, 10)), std::vector<std::string>{"Beta"});
    EXPECT_EQ(b->holder(kLobby, "Alpha"), "") << "no join is sent to a relay nobody can vouch for";
    // Rooms go on being made, unique among each relay's own; both take "Gamma" while apart.
    EXPECT_FALSE(a->claim(kLobby, "Alpha", ""));
    ASSERT_TRUE(a->claim(kLobby, "Gamma", ""));
    a->publish(kLobby, listing("Gamma", 1), true);
    ASSERT_TRUE(b->claim(kLobby, "Gamma", ""));
    b->publish(kLobby, listing("Gamma", 2), true);

    ASSERT_TRUE(redis.start().ok());
    ASSERT_TRUE(bothReachable());
    EXPECT_TRUE(logA.contains("reachable again"));
    // Every room is back in the shared lobby, "Gamma" once: the relay that registered it second says so.
    for (RedisLobbyDirectory* d : {a.get(), b.get()})
        ASSERT_TRUE(eventually([&] { return d->list(kLobby, 10).roomCount == 3; }))
            << d->list(kLobby, 10).roomCount;
    EXPECT_EQ(names(a->list(kLobby, 10)), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ASSERT_TRUE(eventually([&] {
        return logA.contains("held by another relay", LogLevel::Warning) !=
               logB.contains("held by another relay", LogLevel::Warning);
    }));
}

TEST_F(RedisDirectories, ForeignOrBrokenEntriesAreIgnoredWithALogLine) {
    ASSERT_TRUE(bothReachable());
    ASSERT_TRUE(a->claim(kLobby, "Alpha", ""));
    a->publish(kLobby, listing("Alpha", 1), true);
    ASSERT_TRUE(eventually([&] { return b->list(kLobby, 10).roomCount == 1; }));
    // Planted by something else writing under the same prefix: a listing that does not decode, one
    // that names another room, and a name in the set with no room behind it.
    const std::string prefix = "skirmish:room:6:eu/1.0:";
    ASSERT_TRUE(redis
                    .command({"HSET", prefix + "Junk", "relay", "10.9.9.9:1", "listing", "\x11garbage",
                              "visible", "1"})
                    .ok());
    // A well-formed listing, but Alpha's.
    ASSERT_TRUE(redis
                    .command({"HSET", prefix + "Liar", "relay", "10.9.9.9:1", "listing",
                              *redis.command({"HGET", prefix + "Alpha", "listing"}), "visible", "1"})
                    .ok());
    for (const char* n : {"Junk", "Liar", "Ghost"})
        ASSERT_TRUE(redis.command({"ZADD", "skirmish:rooms:6:eu/1.0:", "99999999999999", n}).ok());
    ASSERT_TRUE(eventually([&] { return logB.contains("ignored an entry"); }));
    ASSERT_TRUE(eventually([&] { return logB.contains("\"Liar\""); }));
    RoomList l = b->list(kLobby, 10);
    EXPECT_EQ(names(l), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(l.roomCount, 1);
}

TEST(RedisAddress, ReadsTheAddressesAHostWrites) {
    struct Case {
        std::string url;
        bool ok;
        std::string host, socket, password;
        int port;
    };
    const Case cases[] = {
        {"redis://127.0.0.1:6379", true, "127.0.0.1", "", "", 6379},
        {"redis://cache.internal", true, "cache.internal", "", "", 6379},
        {"redis://:s3cret@cache.internal:6380/0", true, "cache.internal", "", "s3cret", 6380},
        {"redis://[::1]:7000", true, "::1", "", "", 7000},
        {"unix:///run/redis/redis.sock", true, "", "/run/redis/redis.sock", "", 6379},
        {"redis://host:0", false, "", "", "", 0},
        {"redis://host:70000", false, "", "", "", 0},
        {"redis://host:6379/3", false, "", "", "", 0},
        {"redis://:6379", false, "", "", "", 0},
        {"http://host:6379", false, "", "", "", 0},
        {"unix://relative.sock", false, "", "", "", 0},
    };
    for (const Case& c : cases) {
        auto a = RedisAddress::parse(c.url);
        ASSERT_EQ(a.ok(), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(a->host, c.host) << c.url;
        EXPECT_EQ(a->socket, c.socket) << c.url;
        EXPECT_EQ(a->password, c.password) << c.url;
        EXPECT_EQ(a->port, c.port) << c.url;
        EXPECT_EQ(a->display().find("s3cret"), std::string::npos) << "a password is never shown";
    }
}

}  // namespace
}  // namespace sk::test
