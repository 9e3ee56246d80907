// The content version on the cluster: a room carries its creator's version, a client of an older version
// is refused before anything is sent (the lobby's version popup says why), a newer one joins.
#include <gtest/gtest.h>

#include "LobbyPath.h"
#include "game/match/MatchKeys.h"
#include "game/startup/VersionChecker.h"
#include "platform/core/GameObject.h"
#include "support/game/ShippedContent.h"
#include "support/net/Cluster.h"

namespace sk::test {
namespace {

TEST(ContentVersion, ARoomCarriesItsCreatorsVersionAndOnlyAsNewAClientJoinsIt) {
    ClusterOptions o;
    o.clients = 3;
    o.link = {40, 20, 5};
    o.content = [](Content& c) { test::loadShippedContent(c); };
    Cluster cluster(o);
    auto client = [&](int i) {
        return LobbyPath{cluster.world(i), [&](const std::function<bool()>& pred, double s) {
                             return cluster.stepUntil(pred, s);
                         }};
    };
    LobbyPath a = client(0), older = client(1), newer = client(2);
    ASSERT_TRUE(a.reachLobby());
    ASSERT_TRUE(older.reachLobby());
    ASSERT_TRUE(newer.reachLobby());
    // The lobby scene holds the version; this build of A is one step ahead, C two.
    VersionChecker* mine = VersionChecker::instance.in(a.world).get();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(VersionChecker::current(older.world), 1);
    mine->currentVersion = 2;
    VersionChecker::instance.in(newer.world)->currentVersion = 3;

    ASSERT_TRUE(a.create("Fresh"));
    ASSERT_TRUE(a.reachMap());
    EXPECT_EQ(a.net().room()->customProperties.at(MatchKeys::Version), NetValue(int32_t(2)));

    ASSERT_TRUE(older.stepUntil([&] { return older.listed("Fresh: TDM"); }, 3));
    GameObject* popup = VersionChecker::instance.in(older.world)->popup.get();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_FALSE(older.join("Fresh: TDM"));
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_NE(older.menu()->lastFailure().find("newer version"), std::string::npos);
    older.stepUntil([] { return false; }, 1);
    EXPECT_FALSE(older.net().inRoom());
    EXPECT_EQ(older.scene(), SceneNames::Main);

    ASSERT_TRUE(newer.stepUntil([&] { return newer.listed("Fresh: TDM"); }, 3));
    ASSERT_TRUE(newer.join("Fresh: TDM"));
    ASSERT_TRUE(newer.reachMap());
}

}  // namespace
}  // namespace sk::test
