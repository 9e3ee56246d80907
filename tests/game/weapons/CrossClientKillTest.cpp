// A damaging bullet fired on one client: the victim dies once on every client, the kill and the team
// point are credited once, and the look-alike copies of the shot on other clients deal nothing.
#include "game/weapons/Bullet.h"
#include "platform/core/Transform.h"
#include "support/game/MatchFixture.h"

namespace sk::test {
namespace {

// Client `shooter` fires one bullet of `damage` at its copy of `victim`'s head from 5 units away.
void fireAtHead(Match& m, int shooter, int victim, float damage, bool doDamage = true) {
    World::Scope scope(m.world(shooter));
    PlayerNetworkController* target = m.copy(shooter, victim);
    ASSERT_NE(target, nullptr);
    const Vector3 head = target->transform()->position() + Vector3(0, 1.7f, 0);
    const Vector3 from = head + Vector3(0, 0, -5);
    GameObject* o = m.world(shooter).createObject("Bullet");
    o->transform()->setPositionAndRotation(from, Quat::LookRotation(head - from));
    auto* b = o->AddComponent<Bullet>();
    b->damage = static_cast<int>(damage);
    b->doDamage = doDamage;
}

TEST(CrossClientKill, OneBulletKillsOnceOnEveryClient) {
    Match m;
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    fireAtHead(m, 0, 1, 200);
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < m.size(); ++k)
            if (m.playerIntSeenBy(k, 0, MatchKeys::Kills) != 1 ||
                m.playerIntSeenBy(k, 1, MatchKeys::Deaths) != 1 || m.roomInt(k, MatchKeys::Team1Score) != 1)
                return false;
        return true;
    })) << "the kill, the death and the point reach every client";
    m.step(100);
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.playerIntSeenBy(k, 0, MatchKeys::Kills), 1);
        EXPECT_EQ(m.playerIntSeenBy(k, 1, MatchKeys::Deaths), 1);
        EXPECT_EQ(m.playerIntSeenBy(k, 2, MatchKeys::Kills), 0);
        EXPECT_EQ(m.roomInt(k, MatchKeys::Team1Score), 1);
        EXPECT_EQ(m.roomInt(k, MatchKeys::Team2Score), 0);
    }
}

TEST(CrossClientKill, LookAlikeBulletsOnOtherClientsDealNothing) {
    Match m;
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    // Client 2 replays the shot: its copy of the bullet hits its copy of the victim harmlessly.
    fireAtHead(m, 2, 1, 200, false);
    m.step(100);
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.playerIntSeenBy(k, 1, MatchKeys::Deaths), 0);
        ASSERT_NE(m.health(k, 1), nullptr);
        EXPECT_GT(m.health(k, 1)->currentHp, 99.0f);
    }
}

}  // namespace
}  // namespace sk::test
