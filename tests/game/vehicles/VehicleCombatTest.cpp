// Vehicle weapons and ramming across clients over a poor link: a cannon shell exists once on every
// client and damages once, machine-gun bullets are replayed harmlessly by the other clients, and
// ramming hurts an enemy once per contact and never a team-mate (everybody is an enemy in "DM").
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "VehicleMatch.h"
#include "game/weapons/Bullet.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"

namespace sk::test {
namespace {

// Turns client i's chase camera toward a point each frame, as the driver's mouse would.
void aimAt(VehicleMatch& m, int i, const Vector3& target) {
    VehicleDetector* d = m.detector(i);
    // The direction runs from the detector's transform, not from the car's, so the aim is right
    // for the view ray. Normalising makes dir.y the sine of the pitch, which asin below relies on.
    const Vector3 dir = Vec3::Normalize(target - d->transform()->position());
    // x is the pitch and y the yaw, both in degrees. Looking up is a negative pitch, hence the
    // minus: a target 45 degrees above gives dir.y = 0.707 and x = -45. A level target along +X
    // gives atan2(1, 0), so y = 90.
    d->x = -std::asin(dir.y) * Mathf::Rad2Deg;
    d->y = std::atan2(dir.x, dir.z) * Mathf::Rad2Deg;
}

TEST(VehicleCombat, ACannonShellExistsOnceEverywhereAndDamagesOnce) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int shooter = m.carOf("Soldier");
    const int target = m.carOf("Zombie");
    m.enter(1, shooter);
    m.seconds(1.5);
    m.input(1).tap("2");
    m.step(2);
    ASSERT_EQ(m.car(1, shooter)->CurrentWeapon, 1) << "the cannon";
    // Keyed by view id, so one shell sampled over many frames still counts once, while a second
    // networked shell would bring a new id and make the set's size 2.
    std::map<int, std::set<int>> shellsSeen;  // client -> view ids of shells
    // A shell is short-lived, so a look at the end would miss it; this is called after the steps
    // to record it in flight. Objects without a NetworkView are passed over, as they have no id to
    // compare.
    auto watch = [&] {
        for (int k = 0; k < m.size(); ++k)
            for (GameObject* o : m.world(k).findGameObjectsWithTag("Untagged"))
                if (o->name == "CarShell")
                    if (auto* v = o->GetComponent<NetworkView>()) shellsSeen[k].insert(v->viewID);
    };
    m.input(1).mouseDown(0);
    // The button stays down until the first shot is counted, for at most 150 frames. The aim is
    // renewed before each step because it depends on where the camera is at that moment.
    for (int f = 0; f < 150 && m.car(1, shooter)->shotsFired == 0; ++f) {
        aimAt(m, 1, m.car(1, target)->transform()->position() + Vec3::up * 1.6f);
        m.step();
        watch();
    }
    // Released before another step runs, so the cannon cannot fire again; the exact counts below
    // depend on a single shot.
    m.input(1).mouseUp(0);
    ASSERT_EQ(m.car(1, shooter)->shotsFired, 1);
    // Sampling goes on inside the condition, so a shell that reaches a client late is still
    // recorded. The wait ends when no client's copy of the target is at its full 500 any more.
    ASSERT_TRUE(m.stepUntil([&] {
        watch();
        for (int k = 0; k < m.size(); ++k)
            if (m.damage(k, target)->Health >= 500) return false;
        return true;
    })) << "the shell reaches the car";
    // Time for a late duplicate to show itself, either as a second shell or as a second loss of
    // health, before the final values are read.
    m.seconds(3);
    watch();
    const float health = m.damage(0, target)->Health;
    EXPECT_GE(health, 400) << "one explosion's worth";
    for (int k = 0; k < m.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(shellsSeen[k].size(), 1u) << "one networked shell";
        EXPECT_FLOAT_EQ(m.damage(k, target)->Health, health);
        for (GameObject* o : m.world(k).findGameObjectsWithTag("Untagged"))
            EXPECT_NE(o->name, "CarShell") << "the spent shell is removed everywhere";
    }
    EXPECT_EQ(m.roomObjects(), 4u + 2u + 1u)
        << "four cars, two helicopters and one character: no shell left in the room";
}

TEST(VehicleCombat, MachineGunBulletsAreReplayedHarmlesslyByTheOtherClients) {
    VehicleMatch m;
    m.spawn(1, "Soldier");
    const int shooter = m.carOf("Soldier");
    const int target = m.carOf("Zombie");
    m.enter(1, shooter);
    m.seconds(1.5);
    m.input(1).mouseDown(0);
    // Counts sightings, not bullets: one bullet alive for three frames adds three. That is why the
    // check below asks for more than zero and no exact number.
    int replayedOn2 = 0;
    bool seenShooting = false;
    for (int f = 0; f < 75; ++f) {
        aimAt(m, 1, m.car(1, target)->transform()->position() + Vec3::up * 1.6f);
        m.step();
        // Latched, because a single frame with the flag set is enough and the last frame of the
        // loop may not have it.
        seenShooting = seenShooting || m.car(2, shooter)->IsShooting;
        for (GameObject* o : m.world(2).findGameObjectsWithTag("Untagged"))
            if (o->name == "Bullet" && o->GetComponent<Bullet>() && !o->GetComponent<Bullet>()->doDamage)
                ++replayedOn2;
    }
    m.input(1).mouseUp(0);
    // Lets the last bullets land and the health settle on all clients before it is compared.
    m.seconds(3);
    EXPECT_TRUE(seenShooting) << "the stream carries the burst";
    EXPECT_GT(replayedOn2, 0) << "look-alike bullets on another client";
    const int shots = m.car(1, shooter)->shotsFired;
    ASSERT_GT(shots, 5);
    const float health = m.damage(0, target)->Health;
    EXPECT_LT(health, 500);
    // At most 20 health may go per shot fired: 10 shots allow no less than 300. If a replaying
    // client's bullets also hurt, 10 hits could cost 400 and break the bound.
    EXPECT_GE(health, 500 - 20.0f * shots) << "only the shooter's own bullets hurt";
    for (int k = 0; k < m.size(); ++k)
        EXPECT_FLOAT_EQ(m.damage(k, target)->Health, health) << k;
}

// One ramming scenario: the match mode, the team of the victim in front of a Soldier's car, and
// whether the contact must hurt him.
struct RamCase {
    const char* mode;
    const char* victimTeam;
    bool hurt;
};

TEST(VehicleCombat, RammingAtTenHurtsEnemiesOnceAndNeverTeamMates) {
    // The last two rows have the same teams and differ in mode alone, so they show that sharing a
    // team protects in "TDM" but not in "DM".
    for (const RamCase& k :
         {RamCase{"TDM", "Zombie", true}, RamCase{"TDM", "Soldier", false}, RamCase{"DM", "Soldier", true}}) {
        SCOPED_TRACE(testing::Message() << k.mode << " " << k.victimTeam);
        // A new match for each row, so deaths and kills from one row cannot leak into the next.
        VehicleMatch m({3, k.mode});
        m.spawn(1, "Soldier");
        m.spawn(2, k.victimTeam);
        const int id = m.carOf("Soldier");
        m.enter(1, id);
        m.seconds(1.5);
        VehicleBehaviour* car = m.car(1, id);
        // The victim stands 30 units ahead of the car.
        const Vector3 spot = car->transform()->position() + car->transform()->forward() * 30.0f;
        m.player(2, 2)->transform()->setPosition(Vector3(spot.x, 0.05f, spot.z));
        m.input(1).setAxis("Vertical", 1);
        // The throttle is let go once the car reaches 10, so that the impact is near the speed for
        // which the 250 damage below is expected, well above the victim's 100 health.
        ASSERT_TRUE(m.stepUntil([&] { return car->controller->forwardSpeed() >= 10; }));
        m.input(1).setAxis("Vertical", 0);
        m.seconds(4);
        // Read on client 0, which neither drives nor is hit, so the result must have crossed the
        // network. Both start at 0, so a player who is not found counts as having none.
        int32_t deaths = 0, kills = 0;
        if (const NetPlayer* p = m.net(0).findPlayer(m.net(2).localActor()))
            p->get(MatchKeys::Deaths, deaths);
        if (const NetPlayer* p = m.net(0).findPlayer(m.net(1).localActor())) p->get(MatchKeys::Kills, kills);
        if (k.hurt) {
            EXPECT_EQ(deaths, 1) << "250 damage at 10 u/s kills, once";
            EXPECT_EQ(kills, 1);
        } else {
            EXPECT_EQ(deaths, 0);
            ASSERT_NE(m.player(2, 2), nullptr);
            // Full health is asked for as well as no death, so that even a small loss from a
            // team-mate's car fails.
            EXPECT_FLOAT_EQ(m.player(2, 2)->GetComponent<PlayerDamage>()->currentHp, 100);
        }
    }
}

}  // namespace
}  // namespace sk::test

namespace sk::test {
namespace {

// Finds the first item with this texture in one client's display list, or null if it is not being
// drawn. The pointer refers into that list, so look the item up again after stepping.
const DrawItem* drawn(World& w, const std::string& texture) {
    for (const auto& i : w.system<Gui>().displayList().items())
        if (i.texture == texture) return &i;
    return nullptr;
}

// What the players see: the driver's crosshair, the shooter's hit mark at the screen centre, and the
// driver's overlay flashing when his car is hit; all fade away.
TEST(VehicleCombat, TheDriverSeesHisCrosshairAndHisCarHitAndTheShooterHisHitMark) {
    // Client 1 drives the car, client 2 shoots at it and client 0 is the bystander.
    VehicleMatch m;
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    const int id = m.carOf("Zombie");
    m.enter(1, id);
    m.seconds(1.5);
    const float W = static_cast<float>(m.world(1).system<Display>().width());
    const float H = static_cast<float>(m.world(1).system<Display>().height());
    const DrawItem* cross = drawn(m.world(1), "crosshair_vehicle");
    ASSERT_NE(cross, nullptr) << "the driver's crosshair";
    // With W = 1970 the expected x is 1000 - 16 = 984, and with H = 1050 the expected y is 500 +
    // 16 = 516. One pixel of tolerance absorbs rounding.
    EXPECT_NEAR(cross->rect.x, W / 1.97f - 16, 1);
    EXPECT_NEAR(cross->rect.y, H / 2.1f + 16, 1);
    EXPECT_EQ(drawn(m.world(2), "crosshair_vehicle"), nullptr) << "only the driver's";
    {
        // The hit is applied to client 2's own copy, so the driver's overlay appears only if the
        // hit travels to client 1.
        World::Scope scope(m.world(2));
        m.damage(2, id)->ApplyDamage(50, m.net(2).localPlayer());
    }
    // Both must be on screen at the same step; the lookups that follow run without another step
    // and can therefore use the items at once.
    ASSERT_TRUE(m.stepUntil(
        [&] { return drawn(m.world(1), "vehicle_hit_overlay") && drawn(m.world(2), "hit_mark"); }));
    const DrawItem* overlay = drawn(m.world(1), "vehicle_hit_overlay");
    EXPECT_FLOAT_EQ(overlay->rect.width, W);
    EXPECT_FLOAT_EQ(overlay->rect.height, H);
    const DrawItem* mark = drawn(m.world(2), "hit_mark");
    // The halving is done in integers: a width of 1281 gives 640 - 13 = 627. With a width of 26
    // the mark reaches 13 to each side of the centre.
    EXPECT_FLOAT_EQ(mark->rect.x, float(int(W) / 2 - 13));
    EXPECT_FLOAT_EQ(mark->rect.width, 26);
    EXPECT_EQ(drawn(m.world(0), "hit_mark"), nullptr) << "a bystander sees no hit mark";
    m.seconds(4);
    EXPECT_EQ(drawn(m.world(1), "vehicle_hit_overlay"), nullptr) << "faded";
    EXPECT_EQ(drawn(m.world(2), "hit_mark"), nullptr);
}

}  // namespace
}  // namespace sk::test
