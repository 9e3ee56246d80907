// Health, damage and death across clients: kills seen alike everywhere, team points, late and refused
// hits, friendly fire, falls, the hazard, the respawn countdown and the corpse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/GameComponents.h"
#include "game/player/KillPlayerIfTouch.h"
#include "platform/core/Content.h"
#include "platform/store/PlayerPrefs.h"
#include "support/game/MatchFixture.h"

namespace sk::test {
namespace {

// Plays hits, falls, hazards and team changes through small matches of several clients and checks
// what each of them ends up with: health, kills, deaths, scores and corpses. Each client holds its
// own copy of each character, so health(viewer, player) and copy(viewer, player) name the viewer
// first, and equal indices mean the owner's copy. A test spawns characters, causes damage on one
// client and steps the whole cluster until a condition holds, or for a fixed number of steps when
// nothing is meant to happen. Direct calls into one client's objects are made under a World::Scope
// of that world. The last three tests need no match and look at the corpse's countdown alone.
const LinkConditions kLossy{30, 10, 20};

// How many corpses a client holds.
int corpses(World& w) {
    // A corpse is recognised by its RagdollController, so one whose countdown has ended and
    // dropped that component is no longer counted, even while its object is still in the world.
    return static_cast<int>(w.findObjectsOfType<RagdollController>().size());
}

// Takes one victim through 100 - 60 = 40, then 40 - 40 = 0, then one more point that kills, and
// follows the death up to the respawn. The steps depend on each other: each hit is sent after the
// owner's copy has shown the one before.
TEST(PlayerDamageMatch, AKillIsSeenAlikeOnThreeClientsAndTheVictimRespawnsWithFullHealth) {
    Match m({3, "TDM", kLossy});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    m.spawn(2, "Zombie");
    m.hit(0, 1, 60);
    // Waits on the owner's copy, then reads the three copies at that same moment, so a copy
    // lagging behind the owner's would fail the loop below.
    ASSERT_TRUE(m.stepUntil([&] { return m.health(1, 1)->currentHp == 40; }));
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(m.health(k, 1)->currentHp, 40) << "client " << k;
    // Exactly the remaining health leaves the player standing at 0; the next hit kills.
    m.hit(0, 1, 40);
    // The exact comparison with 0 works because 100, 60 and 40 are whole numbers that a float
    // holds without rounding.
    ASSERT_TRUE(m.stepUntil([&] { return m.health(1, 1)->currentHp == 0; }));
    EXPECT_FALSE(m.health(1, 1)->weKilled);
    m.hit(0, 1, 1);
    ASSERT_TRUE(m.stepUntil(
        [&] { return m.playerInt(0, MatchKeys::Kills) == 1 && m.playerInt(1, MatchKeys::Deaths) == 1; }));
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(0, 1) && !m.copy(1, 1) && !m.copy(2, 1); }))
        << "the owner removes the dead character everywhere";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(corpses(m.world(k)), 1) << "one corpse on client " << k;
    EXPECT_EQ(m.playerInt(2, MatchKeys::Kills), 0) << "a bystander is credited nothing";
    EXPECT_EQ(m.playerInt(1, MatchKeys::Kills), 0);
    EXPECT_EQ(m.playerInt(0, MatchKeys::Deaths), 0);
    // The score is awaited on client 2, which took no part in the kill, so the wait includes the
    // value's way to a bystander.
    ASSERT_TRUE(m.stepUntil([&] { return m.roomInt(2, MatchKeys::Team1Score) == 1; }));
    EXPECT_EQ(m.roomInt(0, MatchKeys::Team2Score), 0);
    EXPECT_EQ(Authentication::MyAccount.in(m.world(0)).kills, 1);
    EXPECT_EQ(Authentication::MyAccount.in(m.world(1)).deaths, 1);
    EXPECT_FLOAT_EQ(GameResources::instance.in(m.world(0))->expGained, 0.5f);
    EXPECT_TRUE(m.world(0).log().contains("popup: +0.5 exp"));
    EXPECT_TRUE(m.world(0).log().contains("PlayerDamage: 'P0' killed 'P1'"));
    // The whole feed is compared, so a second notification for the same kill would fail here as
    // well as a missing one.
    EXPECT_EQ(m.feed(0), std::vector<std::string>{"AddKillNotification P1"});
    EXPECT_TRUE(m.feed(1).empty()) << "a death by another player is not a fall";
    EXPECT_TRUE(m.feed(2).empty());
    {
        World::Scope s(m.world(1));
        EXPECT_EQ(m.world(1).system<PlayerPrefs>().getInt("Deaths"), 1)
            << "the local corpse counts the death in the store";
        EXPECT_EQ(RagdollController::Deaths.in(m.world(1)), 0) << "the count it read before";
    }

    // After the countdown the victim's client spawns a fresh character at its team's point.
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(0, 1) && m.copy(1, 1) && m.copy(2, 1); }, kCountdown + 3));
    // Fetched anew because the earlier character was removed with its components; a PlayerDamage
    // pointer kept from before the death must not be used here.
    PlayerDamage* fresh = m.health(1, 1);
    EXPECT_FLOAT_EQ(fresh->currentHp, 100);
    EXPECT_FALSE(fresh->weKilled);
    EXPECT_TRUE(m.copy(1, 1)->IsSpawnProtected);
    EXPECT_NEAR(Vec3::Distance(m.copy(1, 1)->transform()->position(), kTeam2Spawn), 0, 1e-3f);
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 1) << "the respawn counts nothing more";
    // Checked after the respawn, so that a death handled twice anywhere between the killing hit
    // and the new character would show as a count of 2.
    EXPECT_EQ(m.world(1).log().count("died"), 1u);
}

// Guards the team score against lost updates: if both killers read 0 and each wrote back 1, the
// score would stay at 1 although two enemies died. Clients 0 and 2 share a team, so both kills
// must add to Team1Score.
TEST(PlayerDamageMatch, TwoKillsInTheSameTickRaiseTheTeamScoreByTwo) {
    Match m({4, "TDM", kLossy});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    m.spawn(3, "Zombie");
    m.hit(0, 1, 500);
    m.hit(2, 3, 500);
    // Each killer's own count is awaited first, which separates a kill that was never credited
    // from a score that was added up wrongly.
    ASSERT_TRUE(m.stepUntil(
        [&] { return m.playerInt(0, MatchKeys::Kills) == 1 && m.playerInt(2, MatchKeys::Kills) == 1; }));
    // Waits until the four clients agree, since the new score reaches each of them over its own
    // lossy link.
    ASSERT_TRUE(m.stepUntil([&] {
        for (int k = 0; k < 4; ++k)
            if (m.roomInt(k, MatchKeys::Team1Score) != 2) return false;
        return true;
    })) << "score seen by client 0: "
        << m.roomInt(0, MatchKeys::Team1Score);
    // Steps on after the score is right, so that an increment applied a second time has time to
    // arrive and push it to 3.
    m.step(30);
    EXPECT_EQ(m.roomInt(1, MatchKeys::Team1Score), 2) << "and not more";
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 1);
    EXPECT_EQ(m.playerInt(3, MatchKeys::Deaths), 1);
}

// The link has a fixed 40 ms delay with no jitter or loss, so the hit sent first also arrives
// first and the order of the two hits is the same on each run.
TEST(PlayerDamageMatch, AHitThatArrivesAfterTheDeathIsIgnored) {
    Match m({3, "DM", {40, 0, 0}});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    // Client 2 lands a hit before it hears of client 0's killing one: on the victim's copies the late
    // hit finds a dead character and changes nothing.
    m.hit(0, 1, 150);
    // 50 would not kill a character with full health, so a kill credited to client 2 could come
    // only from this hit being counted on top of the first.
    m.hit(2, 1, 50);
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(0, 1) && !m.copy(2, 1) && !m.copy(1, 1); }));
    // Leaves time for a second death or a second corpse to appear before the counts are read.
    m.step(20);
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 1) << "the victim dies once";
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills), 1);
    EXPECT_EQ(m.playerInt(2, MatchKeys::Kills), 0);
    EXPECT_EQ(m.world(1).log().count("died"), 1u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(corpses(m.world(k)), 1) << "client " << k;
}

// Either hit kills alone, since 150 is more than the full 100. What is tested is that the clients
// settle on a single killer even where their own copy first took another client's hit.
TEST(PlayerDamageMatch, TwoKillingHitsInFlightAtOnceCreditOneKillerOnEveryClient) {
    Match m({4, "DM", {40, 10, 0}});
    for (int i = 0; i < 4; ++i)
        m.spawn(i, "Soldier");
    // Clients 0 and 2 each land a killing hit before either hears of the other's; each of their own
    // copies takes its own hit first, but the victim's owner saw one of them first and says so.
    m.hit(0, 1, 150);
    m.hit(2, 1, 150);
    ASSERT_TRUE(
        m.stepUntil([&] { return !m.copy(0, 1) && !m.copy(2, 1) && !m.copy(1, 1) && !m.copy(3, 1); }));
    m.step(20);
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 1);
    // The sum is checked instead of a name because the 10 ms jitter may let either hit reach the
    // owner first; 1 + 0 and 0 + 1 are both right, 2 means a double credit and 0 a lost one.
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills) + m.playerInt(2, MatchKeys::Kills), 1) << "one killer";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(corpses(m.world(k)), 1) << "client " << k;
}

TEST(PlayerDamageMatch, AHitTheShooterStillSawAsProtectedIsCreditedWhenItKilledOnTheOwnersCopy) {
    // The owner's protection ends first on his own copy; the shooter's copy learns it a tick later.
    Match m({2, "DM", {60, 0, 0}});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier", /*protect=*/true);
    // The limit of 6 seconds leaves one second beyond the 5 that the protection lasts. The wait
    // ends at the first step on which the owner's copy is unprotected, which opens the short
    // window this test needs.
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(1, 1)->IsSpawnProtected; }, 6));
    // A precondition and not the result: if the 60 ms delay no longer kept the shooter's copy
    // behind, the hit below would be an ordinary one and the test would prove nothing.
    ASSERT_TRUE(m.copy(0, 1)->IsSpawnProtected) << "the shooter's copy still shows the protection";
    m.hit(0, 1, 150);
    // The death comes first and the kill after it, as the shooter's own copy could not tell that
    // the hit would count and has to learn it from the owner.
    ASSERT_TRUE(m.stepUntil([&] { return m.playerInt(1, MatchKeys::Deaths) == 1; }));
    ASSERT_TRUE(m.stepUntil([&] { return m.playerInt(0, MatchKeys::Kills) == 1; }))
        << "the death the owner counted is the kill the shooter counts";
}

// Runs the same 25 point hit for each pairing of mode and teams. The third case repeats the teams
// of the first in another mode, so the different result must come from the mode.
TEST(PlayerDamageMatch, FriendlyFireIsOffInTeamModeAndOnInDeathMatch) {
    struct Case {
        const char* mode;
        const char* shooterTeam;
        const char* victimTeam;
        bool hurts;
    };
    const Case cases[] = {
        {"TDM", "Soldier", "Soldier", false},
        {"TDM", "Soldier", "Zombie", true},
        {"DM", "Soldier", "Soldier", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.mode, " ", c.shooterTeam, " on ", c.victimTeam));
        // A new match for each case, so that health, teams and the hit marker's fade start afresh.
        Match m({2, c.mode});
        m.spawn(0, c.shooterTeam);
        m.spawn(1, c.victimTeam);
        m.step(3);
        // Read on the shooter's copy of the victim before the hit is made, because the hit is
        // first applied to that copy.
        EXPECT_EQ(m.health(0, 1)->disableDamage, !c.hurts);
        m.hit(0, 1, 25);
        m.step(20);
        // A hit that counts leaves 100 - 25 = 75 on the owner's copy, and a friendly one leaves
        // the full 100.
        EXPECT_FLOAT_EQ(m.health(1, 1)->currentHp, c.hurts ? 75 : 100);
        EXPECT_EQ(m.health(0, 1)->fadeValue > 0, c.hurts) << "the hit marker shows only a hit that counts";
    }
}

TEST(PlayerDamageMatch, SpawnProtectionKeepsDamageOut) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier", /*protect=*/true);
    m.hit(0, 1, 50);
    m.step(20);
    EXPECT_FLOAT_EQ(m.health(1, 1)->currentHp, 100);
    // The owner's timer runs out after 5 seconds and the stream tells the others.
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(0, 1)->IsSpawnProtected; }, 6));
    // Sent once the shooter's copy has also lost its protection; the owner's copy turns earlier
    // than that by the time the stream needs.
    m.hit(0, 1, 50);
    // 100 - 50 = 50 also shows that the first hit was dropped and not kept for later, which would
    // have brought the health to 0.
    ASSERT_TRUE(m.stepUntil([&] { return m.health(1, 1)->currentHp == 50; }));
}

// A shot that lands after the round clock ran out on the victim's client kills nobody there, so the
// round's deaths and kills stay equal however late the last shot flies.
TEST(PlayerDamageMatch, NobodyDiesOnceTheRoundIsOver) {
    Match m({2, "TDM", kLossy});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    {
        World::Scope s(m.world(1));
        // Set on the victim's client alone, so the two clients disagree about the round while the
        // shot is in flight.
        m.rmm(1).roundEnded = true;  // its clock ran out first
    }
    m.hit(0, 1, 150);
    // Nothing is expected to change, so there is no condition to wait for; the hundred steps give
    // the shot ample time to arrive and be handled.
    m.step(100);
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 0);
    PlayerDamage* victim = m.health(1, 1);
    // This must be an ASSERT, since the next line reads through the pointer and a killed victim
    // would leave it null.
    ASSERT_NE(victim, nullptr) << "the victim's character is gone: he died";
    EXPECT_FALSE(victim->weKilled);
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills), 0);
    EXPECT_EQ(m.roomInt(0, MatchKeys::Team1Score), 0);
    // The shooter's client, still in its round, sees the victim die only on the owner's word.
    ASSERT_NE(m.health(0, 1), nullptr);
    EXPECT_FALSE(m.health(0, 1)->weKilled);
}

TEST(PlayerDamageMatch, RefusedDamageCallsAreLoggedAndChangeNothing) {
    Match m({3, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    // NaN makes every ordered comparison false, so a test such as damage < 0 would let it through,
    // and subtracting it would turn the health into NaN for good.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        // Client 2 forges a hit naming client 0 as the damager.
        World::Scope s(m.world(2));
        m.copy(2, 1)->GetComponent<NetworkView>()->RPC("DoDamage", RpcTarget::All, 500.f,
                                                       m.net(0).localPlayer());
        // Taking away -20 would add health, so a negative amount has to be refused as well as a
        // forged damager.
        m.copy(2, 1)->GetComponent<NetworkView>()->RPC("DoDamage", RpcTarget::All, -20.f,
                                                       m.net(2).localPlayer());
        m.copy(2, 1)->GetComponent<NetworkView>()->RPC("DoDamage", RpcTarget::All, nan,
                                                       m.net(2).localPlayer());
    }
    m.step(30);
    // 100 on each copy shows that the calls were refused everywhere they arrived, as the RPC goes
    // to all clients and not just to the owner.
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(m.health(k, 1)->currentHp, 100) << "client " << k;
    EXPECT_TRUE(m.world(1).log().contains("refused: a damager may only be", LogLevel::Warning));
    EXPECT_TRUE(m.world(1).log().contains("refused: the damage must be", LogLevel::Warning));
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills), 0);
    // The victim's own client may name anybody (a vehicle driver reports being run over that way).
    {
        World::Scope s(m.world(1));
        // Run in the victim's own world, where naming another player as the damager is accepted:
        // 100 - 20 = 80 then shows up on client 0.
        m.health(1, 1)->TotalDamage(20, m.net(0).localPlayer());
    }
    ASSERT_TRUE(m.stepUntil([&] { return m.health(0, 1)->currentHp == 80; }));
}

// The rule is strictly more than one second: 0.5 and exactly 1.0 leave 100, and 1.5 lets the fall
// of 30 through and leaves 70.
TEST(PlayerDamageMatch, FallDamageNeedsASecondSinceTheSpawnOrTheLastVehicle) {
    struct Case {
        float sinceVehicle;
        float hpAfter;
    };
    const Case cases[] = {{0.5f, 100}, {1.0f, 100}, {1.5f, 70}};
    // One match serves the three cases, so health set by one case has to be put back before the
    // next.
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceVehicle);
        PlayerNetworkController* mine = m.copy(0, 0);
        PlayerDamage* pd = m.health(0, 0);
        pd->currentHp = 100;
        // Set straight before the call with no step between, so the timer cannot move on and the
        // boundary case is tested at exactly 1.0.
        mine->vehicleTransitionTimer = c.sinceVehicle;
        {
            World::Scope s(m.world(0));
            pd->ApplyFallDamage(30);
            m.health(0, 1)->ApplyFallDamage(30);  // another player's copy never takes a fall here
        }
        m.step(10);
        EXPECT_FLOAT_EQ(pd->currentHp, c.hpAfter);
        EXPECT_FLOAT_EQ(m.health(1, 0)->currentHp, c.hpAfter) << "the fall reaches every copy";
        EXPECT_FLOAT_EQ(m.health(1, 1)->currentHp, 100);
        // Puts back client 1's copy by hand; the assignment to pd->currentHp at the top of the
        // loop changes the owner's copy alone.
        m.health(1, 0)->currentHp = 100;
    }
}

// The touch is reported by direct calls to touched, without physics, first on a client that does
// not own the character and then on the one that does.
TEST(PlayerDamageMatch, TheHazardKillsOnlyThroughTheCharactersOwnClientAndCreditsNobody) {
    Match m({3, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    m.spawn(2, "Soldier");
    GameObject* hazard0 = m.world(0).createObject("Lava");
    auto* lava0 = hazard0->AddComponent<KillPlayerIfTouch>();
    {
        // A bystander's client sees player 1 touch the lava: it reports nothing.
        World::Scope s(m.world(0));
        lava0->touched(*m.copy(0, 1)->gameObject());
    }
    m.step(20);
    // Makes sure the character still exists before its health is read on the next line.
    ASSERT_NE(m.health(1, 1), nullptr) << "a bystander's report killed the player";
    EXPECT_FLOAT_EQ(m.health(1, 1)->currentHp, 100);
    {
        GameObject* hazard1 = m.world(1).createObject("Lava");
        World::Scope s(m.world(1));
        hazard1->AddComponent<KillPlayerIfTouch>()->touched(*m.copy(1, 1)->gameObject());
    }
    ASSERT_TRUE(m.stepUntil([&] { return m.playerInt(1, MatchKeys::Deaths) == 1 && !m.copy(0, 1); }));
    m.step(10);
    // The victim's own kills are in the sum too, so dying in the lava must not count as killing
    // oneself.
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills) + m.playerInt(2, MatchKeys::Kills) +
                  m.playerInt(1, MatchKeys::Kills),
              0);
    EXPECT_FALSE(m.world(0).log().contains("killed"));
    // A fall is announced in the victim's own feed, while the two other feeds checked below stay
    // empty.
    EXPECT_EQ(m.feed(1), std::vector<std::string>{"PlayerFellDown P1"});
    EXPECT_TRUE(m.feed(0).empty());
    EXPECT_TRUE(m.feed(2).empty());
}

// Changing sides removes the character much as a death does, with a corpse and a countdown, but
// must leave the death count and both team scores untouched.
TEST(PlayerDamageMatch, ATeamChangeLeavesACorpseAndRespawnsWithoutADeath) {
    Match m({2, "TDM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    {
        World::Scope s(m.world(1));
        m.rmm(1).SwapTeams("Soldier");
    }
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(0, 1) && !m.copy(1, 1); }));
    EXPECT_EQ(corpses(m.world(0)), 1);
    // Waiting for client 0's copy covers the owner's as well, because a remote copy appears only
    // after the owner has spawned, so copy(1, 1) can be read next.
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(0, 1) != nullptr; }, kCountdown + 3));
    EXPECT_NEAR(Vec3::Distance(m.copy(1, 1)->transform()->position(), kTeam1Spawn), 0, 1e-3f);
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 0);
    EXPECT_EQ(m.roomInt(0, MatchKeys::Team1Score) + m.roomInt(0, MatchKeys::Team2Score), 0);
}

TEST(PlayerDamageMatch, AKillInsideAVehicleLeavesNoVisibleCorpse) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    {
        World::Scope s(m.world(1));
        m.health(1, 1)->TotalDamageWithoutRagdoll(10000);
    }
    // A corpse is still made on both clients, with its mesh switched off, so the countdown it
    // carries is there to bring the player back. The wait for exactly one also allows the index
    // [0] below.
    ASSERT_TRUE(m.stepUntil([&] { return corpses(m.world(0)) == 1 && corpses(m.world(1)) == 1; }));
    for (int k = 0; k < 2; ++k) {
        auto* mesh = m.world(k).findObjectsOfType<RagdollController>()[0]->transform()->Find("Mesh");
        ASSERT_NE(mesh, nullptr);
        EXPECT_FALSE(mesh->gameObject()->GetComponent<Renderer>()->enabled()) << "client " << k;
    }
    EXPECT_EQ(m.playerInt(1, MatchKeys::Deaths), 1);
    // No damager is named in the call, so the other player in the match gets no kill.
    EXPECT_EQ(m.playerInt(0, MatchKeys::Kills), 0);
}

// A countdown that lowers its timer and then compares it with exactly 0 would step from 0 to -1
// and never end. This test starts at that edge and expects one respawn request.
TEST(RagdollCountdown, ACountdownThatStartsAtZeroStillEndsAndAsksForTheRespawn) {
    World w;
    World::Scope s(w);
    GameObject* network = w.createObject("Network");
    network->tag = "Network";
    // Stands in for the spawning object and counts the requests that reach the object tagged
    // Network.
    struct SpawnRecorder : Component {
        int spawns = 0;
        void Awake() override {
            onMessage("SpawnPlayer", [this](const MessageArg&) { ++spawns; });
        }
    };
    auto* rec = network->AddComponent<SpawnRecorder>();
    GameObject* corpse = w.createObject("Corpse");
    GameObject* cam = w.createObject("Cam", corpse->transform());
    auto* rc = corpse->AddComponent<RagdollController>();
    rc->cam = cam;
    rc->timer = 0;
    // The timer and the camera are set before this message, since it is what starts the countdown.
    corpse->SendMessage("RespawnAfter");
    // Just over one second in steps of 0.02, enough for one round of a countdown that goes by
    // seconds.
    w.run(1.1, 0.02f);
    EXPECT_EQ(rec->spawns, 1);
    EXPECT_EQ(corpse->GetComponent<RagdollController>(), nullptr) << "the countdown leaves the corpse";
    EXPECT_NE(w.find("Corpse"), nullptr) << "the corpse itself stays";
    EXPECT_EQ(w.find("Corpse/Cam"), nullptr);
    // Three more seconds would show a countdown that goes on asking after its end.
    w.run(3, 0.02f);
    EXPECT_EQ(rec->spawns, 1);
}

// The shipped corpse: the local one counts down and asks for the respawn, and every corpse, local or
// not, leaves the world a while later, so a long match does not pile them up (a 3-minute demo of 12
// bots once held 1900 of them).
TEST(RagdollTemplate, TheShippedCorpseRespawnsItsPlayerAndThenLeavesTheWorld) {
    auto content = std::make_shared<Content>();
    // The component types must be registered before the directory is loaded, because templates
    // name their components as text and are checked while loading.
    registerGameComponents(content->registry());
    ASSERT_TRUE(content->loadDirectory(Content::defaultDirectory()).ok());
    World w(World::Options{.content = content});
    w.log().setEchoLevel(LogLevel::Off);
    World::Scope s(w);
    GameObject* network = w.createObject("Network");
    network->tag = "Network";
    struct SpawnRecorder : Component {
        int spawns = 0;
        void Awake() override {
            onMessage("SpawnPlayer", [this](const MessageArg&) { ++spawns; });
        }
    };
    auto* rec = network->AddComponent<SpawnRecorder>();
    GameObject* mine = w.instantiate("playerCorpse");
    GameObject* other = w.instantiate("playerCorpse");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    mine->SendMessage("RespawnAfter");
    // Makes this corpse the remote one: it gets no RespawnAfter, so the single spawn counted below
    // comes from the other.
    other->SendMessage("clearCamera");
    // Read before the world runs, as the component is gone once the countdown has ended.
    const int countdown = mine->GetComponent<RagdollController>()->timer;
    w.run(countdown + 0.5, 0.02f);
    EXPECT_EQ(rec->spawns, 1) << "the countdown ran to its end first";
    // Of the two corpses one controller is left: the local one gave its up at the end of the
    // countdown, and the remote one still has its own.
    EXPECT_EQ(w.findObjectsOfType<RagdollController>().size(), 1u) << "the remote corpse is still there";
    w.run(15, 0.02f);
    EXPECT_TRUE(w.findObjectsOfType<RagdollController>().empty());
    // Looks for the objects by name because an empty list of controllers does not prove that the
    // corpses are gone; a corpse can outlive its controller.
    for (const auto& o : w.objects())
        EXPECT_NE(o->name, "playerCorpse");
    EXPECT_EQ(rec->spawns, 1);
}

TEST(RagdollTemplate, ACountdownBelowOneSecondIsReportedWhenTheTemplateLoads) {
    Content content;
    // Registers the one type the text uses, so that the load can fail on the timer's value and not
    // on an unknown component.
    content.registry().add<RagdollController>();
    const char* text =
        R"({"template": "corpse", "root": {"components": [{"type": "RagdollController", "timer": 0}]}})";
    Status s = content.loadText(text, "corpse.json");
    ASSERT_FALSE(s.ok());
    // The message has to name the field, so that whoever edits the template can find the wrong
    // value.
    EXPECT_NE(s.error().find("timer"), std::string::npos) << s.error();
}

}  // namespace
}  // namespace sk::test
