// Replication of player characters: the stream's values and order, refused ticks, remote copies seen by
// a late joiner, hit boxes on the remote copies, weapon shot relays and vehicle seats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/player/HitBox.h"
#include "game/player/SpawnProtection.h"
#include "platform/anim/AnimationState.h"
#include "platform/core/Message.h"
#include "platform/net/NetStream.h"
#include "platform/net/StreamCodec.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RaycastHit.h"
#include "support/game/MatchFixture.h"

namespace sk::test {
namespace {

// One tick of the owner's copy: its bytes, or none when it wrote nothing.
std::optional<ByteArray> writeTick(Match& m, int client, PlayerNetworkController* owner) {
    // Calls the owner's serializer directly, past the network, so a test can hold single ticks,
    // cut them or leave them undelivered.
    NetStream out;
    World::Scope s(m.world(client));
    owner->OnSerializeNetworkView(out, true);
    // An empty stream means there was nothing to send, which the callers tell apart from a tick
    // with content.
    if (out.count() == 0) return std::nullopt;
    // A tick is one value, a single byte array; the get below would throw on any other kind.
    EXPECT_EQ(out.count(), 1u);
    EXPECT_EQ(kindOf(out.values()[0]), NetKind::ByteArray);
    return std::get<ByteArray>(out.values()[0]);
}

void readTick(Match& m, int client, PlayerNetworkController* remote, const ByteArray& tick) {
    // Wraps the bytes in a new stream for each call, so reading always begins at the first value.
    NetStream in({NetValue(tick)}, 0);
    World::Scope s(m.world(client));
    remote->OnSerializeNetworkView(in, false);
}

bool carries(const ByteArray& tick, const std::string& text) {
    // Searches the raw bytes, which works because the stream holds its texts as plain characters.
    // It shows that a text is somewhere in the tick, not in which field.
    return std::search(tick.begin(), tick.end(), text.begin(), text.end()) != tick.end();
}

// Follows one owner through the life of the stream: everything is sent first, then nothing while
// he stands still, then single changes, and at last a full state again. Positions may differ by up
// to a millimetre and angles by 0.05 degrees, because the stream rounds them.
TEST(PlayerStream, TicksCarryOnlyWhatChangedAndRemoteCopiesLandWithinAMillimetre) {
    Match m({2, "TDM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    PlayerNetworkController* owner = m.copy(0, 0);
    PlayerNetworkController* remote = m.copy(1, 0);
    // Uneven numbers on purpose: round ones could survive the stream's rounding exactly and hide
    // an error in it.
    owner->transform()->setPosition({3.1234567f, 1.0004f, -2.7654321f});
    owner->transform()->setRotation(Quat::Euler(0, 93.37f, 0));
    owner->lookTarget->localRotation = Quat::Euler(-17.3f, 0, 0);
    auto* anim = owner->GetComponent<CharacterAnimation>();
    anim->animationSyncHelper = "RunForward";
    anim->animationForHands = "Reload";
    anim->activeWeapon = "AK47";
    anim->animationType = "Running";

    // Until nothing is left to repeat, then silence.
    int written = 0;
    std::optional<ByteArray> tick;
    // The tick is written before the count is tested, so the loop ends either with an empty tick,
    // which is silence, or with an eleventh tick in hand, which the check below reports as a
    // character that never falls silent.
    while ((tick = writeTick(m, 0, owner)) && written < 10) {
        readTick(m, 1, remote, *tick);
        ++written;
    }
    EXPECT_FALSE(tick) << "a character standing still sends nothing";
    // Compares the received targets and not the remote transform, which eases towards them over
    // several frames.
    EXPECT_LT(Vec3::Distance(remote->correctPlayerPos, owner->transform()->position()), 0.001f);
    EXPECT_LT(Quat::Angle(remote->correctPlayerRot, owner->transform()->rotation()), 0.05f);
    EXPECT_LT(Vec3::Distance(remote->lookTargetPos, owner->lookTarget->position()), 0.001f);
    EXPECT_LT(Quat::Angle(remote->lookTargetRot, owner->lookTarget->rotation()), 0.05f);
    EXPECT_EQ(remote->PlayerName, "P0");
    EXPECT_EQ(remote->playerTeam, "Soldier");
    EXPECT_EQ(remote->currentAnimation, "RunForward");
    EXPECT_EQ(remote->blendedAnimation, "Reload");
    EXPECT_EQ(remote->currentWeaponName, "AK47");
    EXPECT_EQ(remote->animType, "Running");
    EXPECT_FALSE(remote->IsSpawnProtected);
    EXPECT_EQ(remote->refusedTicks, 0);

    // A new weapon: the tick carries it, and not the texts that stayed.
    anim->activeWeapon = "Knife";
    // The remote copy has read each tick up to here, so a tick with just the changed field is
    // enough for it to keep the other texts.
    tick = writeTick(m, 0, owner);
    ASSERT_TRUE(tick);
    EXPECT_TRUE(carries(*tick, "Knife"));
    EXPECT_FALSE(carries(*tick, "RunForward"));
    EXPECT_FALSE(carries(*tick, "Soldier"));
    readTick(m, 1, remote, *tick);
    EXPECT_EQ(remote->currentWeaponName, "Knife");

    // Walking on the level: a few bytes a tick (of two ticks in a row, at most one is a full state).
    for (int i = 0; i < 10 && writeTick(m, 0, owner); ++i) {
    }
    size_t smallest = SIZE_MAX;
    for (float x : {3.25f, 3.5f}) {
        // The height stays the same while x and z change. With x = 3.5, z is -2.5 - 3.5 = -6.0,
        // the position expected below.
        owner->transform()->setPosition({x, 1.0004f, -2.5f - x});
        tick = writeTick(m, 0, owner);
        ASSERT_TRUE(tick);
        // Keeps the smaller of the two sizes, so a full state that happens to fall on one of them
        // does not spoil the measurement.
        smallest = std::min(smallest, tick->size());
        readTick(m, 1, remote, *tick);
    }
    EXPECT_LE(smallest, 8u);
    EXPECT_LT(Vec3::Distance(remote->correctPlayerPos, Vector3(3.5f, 1.0004f, -6.0f)), 0.001f);
    EXPECT_LT(Vec3::Distance(remote->lookTargetPos, owner->lookTarget->position()), 0.001f);

    // Within a second of ticks, the whole state comes again, texts included.
    bool full = false;
    // One tick more than the full-state interval, so wherever the cycle stands now, a full state
    // falls inside the loop.
    for (int i = 0; i < streamcodec::kFullStateTicks + 1 && !full; ++i)
        if (auto t = writeTick(m, 0, owner)) full = carries(*t, "Soldier") && carries(*t, "RunForward");
    EXPECT_TRUE(full);
}

// Feeds a remote copy broken ticks that must leave it as it was, then gives a new copy a partial
// tick before a full one to show that it waits for a whole state.
TEST(PlayerStream, MalformedTicksChangeNothingAndPartialTicksWaitForAWholeState) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    PlayerNetworkController* owner = m.copy(0, 0);
    PlayerNetworkController* remote = m.copy(1, 0);
    owner->transform()->setPosition({1, 2, 3});
    std::optional<ByteArray> good;
    // The player's name does not change, so a tick that carries it is taken as a full state. The
    // cap of 40 keeps a missing full state from looping for ever.
    for (int i = 0; i < 40 && !good; ++i)  // up to a full state
        if (auto t = writeTick(m, 0, owner); t && carries(*t, "P0")) good = t;
    ASSERT_TRUE(good);
    // One byte too few and one byte too many: both must be refused, so a tick has to be used up
    // exactly, and a reader that stopped early or ran past the end would be caught.
    auto cut = *good;
    cut.pop_back();
    auto longer = *good;
    longer.push_back(0);
    const std::vector<std::pair<const char*, NetValue>> bad = {
        {"not bytes", NetValue(std::string("here"))},
        {"empty", NetValue(ByteArray{})},
        {"cut", NetValue(cut)},
        {"bytes left over", NetValue(longer)},
        {"a field this object lacks", NetValue(ByteArray{0x80, 0x80, 0x40, 0})},
        {"a full state lacking fields", NetValue(ByteArray{0x03, 0, 0})},
        {"an overlong field list", NetValue(ByteArray{0x82, 0x00, 0})},
        {"a rotation of an unknown kind", NetValue(ByteArray{0x10, 9, 0, 0})},
        {"a flag that is neither 0 nor 1", NetValue(ByteArray{0x80, 0x04, 7})},
    };
    // Stays active until the test ends; the block further down that writes as client 0 opens its
    // own scope inside it.
    World::Scope s(m.world(1));
    // Taken before the bad ticks, since a refused tick must not leave even the fields that were
    // read before its error.
    const Vector3 before = remote->correctPlayerPos;
    const std::string nameBefore = remote->PlayerName;
    for (auto& [name, value] : bad) {
        NetStream in({value}, 0);
        remote->OnSerializeNetworkView(in, false);
        EXPECT_EQ(remote->correctPlayerPos, before) << name;
        EXPECT_EQ(remote->PlayerName, nameBefore) << name;
    }
    // Each bad tick is counted exactly once, which also shows that none of them was quietly
    // accepted without changing anything.
    EXPECT_EQ(remote->refusedTicks, static_cast<int>(bad.size()));
    EXPECT_TRUE(m.world(1).log().contains("refused", LogLevel::Warning));

    // A copy that missed the full state keeps the ticks it gets but shows them only once it is whole.
    PlayerNetworkController fresh;
    // This controller is built on its own without a game object, so reading a tick must not depend
    // on one.
    ASSERT_FALSE(fresh.streamComplete());
    // The move gives the owner something to send, as a character standing still would write
    // nothing but its full states.
    owner->transform()->setPosition({5, 2, 3});
    std::optional<ByteArray> partial;
    {
        World::Scope o(m.world(0));
        NetStream out;
        owner->OnSerializeNetworkView(out, true);
        ASSERT_EQ(out.count(), 1u);
        partial = std::get<ByteArray>(out.values()[0]);
    }
    // Makes sure the tick really is partial; a full state here would complete the new copy at once
    // and the checks below would test something else.
    ASSERT_FALSE(carries(*partial, "P0"));
    NetStream in1({NetValue(*partial)}, 0);
    fresh.OnSerializeNetworkView(in1, false);
    EXPECT_FALSE(fresh.streamComplete());
    // The tick said x = 5, yet the copy still holds its starting point, because showing half a
    // state would put a nameless character on the map.
    EXPECT_EQ(fresh.correctPlayerPos, Vector3(0, -100, 0)) << "a part of a state is not shown";
    NetStream in2({NetValue(*good)}, 0);
    fresh.OnSerializeNetworkView(in2, false);
    EXPECT_TRUE(fresh.streamComplete());
    // The full state was recorded before the move, so after reading it the copy is at x = 1: a
    // whole state replaces what the partial tick had left.
    EXPECT_LT(Vec3::Distance(fresh.correctPlayerPos, {1, 2, 3}), 0.001f);
    EXPECT_EQ(fresh.PlayerName, "P0");
    EXPECT_EQ(fresh.refusedTicks, 0);
}

// Owners walk, turn, look up and down and switch weapons and animations over a link that delays,
// reorders and drops ticks; every remote copy ends where its owner is, within the quantisation.
TEST(PlayerReplication, RemoteCopiesMatchTheirOwnersAfterARoughLink) {
    // With up to 30 ms of jitter on a 40 ms delay, ticks written close together can overtake one
    // another, and 15 in 100 are lost.
    Match m({3, "TDM", {40, 30, 15}});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    m.spawn(2, "Soldier");
    const char* weapons[] = {"AK47", "Knife"};
    const char* moves[] = {"idle", "Walk", "RunForward"};
    for (int frame = 0; frame < 400; ++frame) {
        for (int i = 0; i < 3; ++i) {
            PlayerNetworkController* owner = m.copy(i, i);
            const float t = static_cast<float>(frame) * 0.02f;
            // Each player rests for 50 frames and walks for 100, shifted by his index: player 0
            // stands still in frames 0 to 49 and walks from 50 to 149, while player 1 rests from
            // 100 to 149. The stream thus has to cope with starts and stops at different times.
            const bool walking = (frame / 50 + i) % 3 != 0;
            if (walking)
                owner->transform()->setPosition(
                    {10.0f * i + 3 * std::sin(t + i), 0.25f * std::sin(2 * t), -4 + 3 * std::cos(t * 1.3f)});
            owner->transform()->setRotation(Quat::Euler(0, 37.0f * t + 90.0f * i, 0));
            owner->lookTarget->localRotation = Quat::Euler(30 * std::sin(t * 0.7f + i), 0, 0);
            auto* anim = owner->GetComponent<CharacterAnimation>();
            // The periods differ by player and from those of the animations: player 0 changes
            // weapon every 23 frames and player 1 every 24, while player 0's animation changes
            // every 31. Changes therefore fall sometimes into the same tick and sometimes into
            // separate ones.
            anim->activeWeapon = weapons[(frame / (23 + i)) % 2];
            anim->animationSyncHelper = moves[(frame / (31 + 3 * i)) % 3];
            anim->animationType = walking ? "Walking" : "Idle";
        }
        // One step for each change of the owners, so their state is new in nearly every tick the
        // network sees.
        m.step();
    }
    // The owners stop; the remote copies catch up (a full state every second mends any loss).
    m.step(100);
    for (int viewer = 0; viewer < 3; ++viewer)
        for (int i = 0; i < 3; ++i) {
            // The owner's own copy receives no stream, so its received fields are not compared.
            if (viewer == i) continue;
            PlayerNetworkController* owner = m.copy(i, i);
            PlayerNetworkController* remote = m.copy(viewer, i);
            ASSERT_NE(remote, nullptr);
            SCOPED_TRACE(str("P", viewer, " sees P", i));
            auto* anim = owner->GetComponent<CharacterAnimation>();
            EXPECT_LT(Vec3::Distance(remote->correctPlayerPos, owner->transform()->position()), 0.001f);
            EXPECT_LT(Quat::Angle(remote->correctPlayerRot, owner->transform()->rotation()), 0.05f);
            EXPECT_LT(Vec3::Distance(remote->lookTargetPos, owner->lookTarget->position()), 0.001f);
            EXPECT_LT(Quat::Angle(remote->lookTargetRot, owner->lookTarget->rotation()), 0.05f);
            EXPECT_EQ(remote->currentWeaponName, anim->activeWeapon);
            EXPECT_EQ(remote->currentAnimation, anim->animationSyncHelper);
            EXPECT_EQ(remote->animType, anim->animationType);
            EXPECT_EQ(remote->playerTeam, i == 1 ? "Zombie" : "Soldier");
            // Late, lost and reordered ticks are part of a normal link and must not be counted as
            // malformed ones.
            EXPECT_EQ(remote->refusedTicks, 0);
        }
}

TEST(PlayerReplication, ALateJoinerSeesRemotePlayersWhereTheyAreWithTheirTeams) {
    Match m({2, "TDM", {30, 10, 10}});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    // Both characters leave their spawn points before the third client joins, so a joiner who knew
    // the spawn positions alone would show them in the wrong place.
    m.copy(0, 0)->transform()->setPosition({6, 0, 3});
    m.copy(1, 1)->transform()->setPosition({-4, 0, 30});
    m.step(10);
    const int late = m.lateJoin();
    // Here the transforms themselves are compared, not the received targets, so the easing has to
    // finish too; hence 5 centimetres of tolerance instead of a millimetre.
    ASSERT_TRUE(m.stepUntil([&] {
        auto *a = m.copy(late, 0), *b = m.copy(late, 1);
        return a && b && Vec3::Distance(a->transform()->position(), {6, 0, 3}) < 0.05f &&
               Vec3::Distance(b->transform()->position(), {-4, 0, 30}) < 0.05f;
    })) << "the remote copies ease to where their owners are";
    EXPECT_EQ(m.copy(late, 0)->playerTeam, "Soldier");
    EXPECT_EQ(m.copy(late, 1)->playerTeam, "Zombie");
    EXPECT_EQ(m.copy(late, 0)->gameObject()->name, "P0");
    // Tags tell the two kinds of copy apart: the character is Remote on the joiner's client and
    // Player on its owner's.
    EXPECT_EQ(m.copy(late, 1)->gameObject()->tag, "Remote");
    EXPECT_EQ(m.copy(0, 0)->gameObject()->tag, "Player");
}

TEST(PlayerReplication, ARemoteCopyBeforeItsFirstTickEasesTowardsTheHoldingPoint) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier", /*protect=*/true);
    // Built without a match object behind it, so it shows the values a copy holds before any tick:
    // the holding point far below the map, and protected until the owner says otherwise.
    PlayerNetworkController fresh;
    EXPECT_EQ(fresh.correctPlayerPos, Vector3(0, -100, 0));
    EXPECT_TRUE(fresh.IsSpawnProtected);
    EXPECT_TRUE(m.copy(1, 0)->IsSpawnProtected) << "the stream carries the owner's protection";
}

// Shoots a real ray at the head on the shooter's client, sends the damage up from the collider
// that was hit and follows the sum to the owner.
TEST(PlayerHitBoxes, ABulletOnTheHeadAddsTheBonusAndTheOwnersBodyTakesNoHits) {
    Match m({2, "TDM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    // The ray is cast in client 0's world, so his copy of the victim must first have arrived at
    // the spawn point.
    ASSERT_TRUE(m.stepUntil(
        [&] { return Vec3::Distance(m.copy(0, 1)->transform()->position(), kTeam2Spawn) < 1e-3f; }));
    // Five units behind the spawn point and 1.7 above it, so a ray straight forward meets the
    // head.
    const Vector3 from = kTeam2Spawn + Vector3{0, 1.7f, -5};
    {
        World::Scope s(m.world(0));
        RaycastHit hit;
        // The physics has to take over the current transforms first, or the ray would test the
        // colliders where they were before.
        m.world(0).system<Physics>().syncTransforms();
        ASSERT_TRUE(m.world(0).system<Physics>().raycast(from, Vec3::forward, hit, 20));
        ASSERT_NE(hit.collider->GetComponent<HitBox>(), nullptr);
        // The message starts at the head and travels up through its parents, which is how the hit
        // box gets to add its bonus before the damage reaches the character.
        hit.collider->gameObject()->SendMessageUpwards("ApplyDamage", 20.f,
                                                       SendMessageOptions::DontRequireReceiver);
    }
    // The next line expects 50, so the bonus is 30: 100 - 20 - 30 = 50. Without the hit box the
    // health would stop at 80.
    ASSERT_TRUE(m.stepUntil([&] { return m.health(1, 1)->currentHp == 100 - 20 - kHeadBonus; }));
    EXPECT_FLOAT_EQ(m.health(0, 1)->currentHp, 50);
    {
        World::Scope s(m.world(1));
        // The same ray from the same place finds nothing in the victim's own world, which keeps
        // his shots from striking his own head.
        EXPECT_FALSE(m.world(1).system<Physics>().raycast(from, Vec3::forward, 20))
            << "the owner's own head collider is gone";
    }
}

// Follows weapon messages from the owner to the weapon his remote copy shows, and checks that a
// name outside the known relays is refused with a warning.
TEST(PlayerReplication, WeaponRelaysReachTheShownWeaponAndUnknownNamesAreIgnored) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    // Client 1's copy of player 0 shows a third-person weapon that records what it is told.
    PlayerNetworkController* remote = m.copy(1, 0);
    GameObject* weapons = m.world(1).createObject("Weapons", remote->transform());
    GameObject* gun = m.world(1).createObject("AK47", weapons->transform());
    std::vector<std::string> heard;
    struct Recorder : Component {
        std::vector<std::string>* out = nullptr;
        void Awake() override {
            // Explode is listened for as well; if the relay passed on the unknown name, it would
            // turn up in the record and fail the comparison.
            for (const char* n :
                 {"syncMachineGun", "syncShotGun", "syncGrenadeLauncher", "syncKnife", "Explode"})
                onMessage(n, [this, n](const MessageArg& a) {
                    // Stays 0 when a message brings no number, which is why the knife is expected
                    // as "syncKnife 0".
                    float v = 0;
                    messageArgAs(a, v);
                    out->push_back(str(n, " ", v));
                });
        }
    };
    // The list is set after the component is added. That is early enough, because the handlers
    // read the pointer when a message comes and not when they are registered.
    gun->AddComponent<Recorder>()->out = &heard;
    remote->thirdPersonWeapons = weapons->transform();
    m.copy(0, 0)->GetComponent<CharacterAnimation>()->activeWeapon = "AK47";
    // The relays go to the weapon currently shown, so the shots may be sent only once the remote
    // copy has switched to this one.
    ASSERT_TRUE(m.stepUntil([&] { return remote->currentActiveWeapon.get() == gun; }));
    {
        World::Scope s(m.world(0));
        PlayerNetworkController* owner = m.copy(0, 0);
        owner->syncShotGun(7);
        owner->syncMachineGun(1.5f);
        owner->syncKnife();
        // Calls the RPC by hand with a name the owner's own methods used above would not send.
        owner->GetComponent<NetworkView>()->RPC("SyncWeaponsRPC", RpcTarget::Others, std::string("Explode"),
                                                1.f);
    }
    m.step(10);
    // The full list is compared, which covers the order of the three relays and their values, and
    // the absence of a fourth.
    EXPECT_EQ(heard, (std::vector<std::string>{"syncShotGun 7", "syncMachineGun 1.5", "syncKnife 0"}));
    EXPECT_TRUE(m.world(1).log().contains("which is no weapon relay", LogLevel::Warning));
}

TEST(PlayerReplication, VehicleSeatsHideTheBodyAndTeleportShowsItAgain) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Soldier");
    PlayerNetworkController* owner = m.copy(0, 0);
    {
        World::Scope s(m.world(0));
        // Any networked object serves as the vehicle here: the character's own view id is one.
        owner->GetComponent<NetworkView>()->RPC("SetOnVehicle", RpcTarget::AllBuffered,
                                                int32_t(m.copy(0, 1)->GetComponent<NetworkView>()->viewID));
    }
    // Waits on the remote client, where the call arrives last, before looking at both copies.
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(1, 0)->CurrentVehicle.get() != nullptr; }));
    for (int k = 0; k < 2; ++k) {
        // The body is hidden through its renderer and the object stays active, so it can still be
        // found and switched on again.
        auto* body = m.copy(k, 0)->transform()->Find("Body");
        EXPECT_FALSE(body->gameObject()->GetComponent<Renderer>()->enabled()) << "client " << k;
    }
    // The head is switched off as an object, unlike the body, so its collider goes with it and no
    // ray can hit it.
    EXPECT_FALSE(m.copy(1, 0)->transform()->Find("Body/Head")->gameObject()->activeSelf())
        << "the remote copy's hit box is out of reach in a vehicle";
    {
        World::Scope s(m.world(0));
        // There is no separate call for leaving: the teleport puts the character down and clears
        // the vehicle on each copy.
        owner->GetComponent<NetworkView>()->RPC("TeleportPosition", RpcTarget::AllBuffered, Vector3{2, 0, 2});
    }
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(1, 0)->CurrentVehicle.get() == nullptr; }));
    EXPECT_TRUE(m.copy(1, 0)->transform()->Find("Body")->gameObject()->GetComponent<Renderer>()->enabled());
    EXPECT_TRUE(m.copy(1, 0)->transform()->Find("Body/Head")->gameObject()->activeSelf());
}

// Both kinds of copy start from the same template, and each then drops the parts meant for the
// other. The test compares the owner's copy and a remote copy of the same character side by side.
TEST(PlayerReplication, EachKindOfCopySwitchesOffWhatOnlyTheOtherNeeds) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    PlayerNetworkController* owner = m.copy(0, 0);
    PlayerNetworkController* remote = m.copy(1, 0);
    // Two steps give removed components time to be gone before the lists are read.
    m.step(2);
    // Compares type names as text, so it can look for parts whose classes this test does not
    // include.
    auto has = [](PlayerNetworkController* c, const char* type) {
        for (auto& comp : c->gameObject()->components())
            if (std::string(comp->typeName()) == type) return true;
        return false;
    };
    EXPECT_TRUE(owner->transform()->Find("Arms")->gameObject()->activeSelf());
    EXPECT_FALSE(owner->transform()->Find("ThirdPerson/Mesh")->gameObject()->activeSelf());
    EXPECT_TRUE(has(owner, "OwnerOnlyPart"));
    EXPECT_FALSE(has(owner, "RemoteOnlyPart"));
    EXPECT_EQ(owner->transform()->Find("ThirdPerson")->gameObject()->GetComponent<HeadLookController>(),
              nullptr);
    // Without its collider the owner's head can neither be hit nor get in the way, as damage is
    // worked out on the remote copies.
    EXPECT_EQ(owner->transform()->Find("Body/Head")->gameObject()->GetComponent<Collider>(), nullptr)
        << "the owner's own hit box collider is removed";

    EXPECT_FALSE(remote->transform()->Find("Arms")->gameObject()->activeSelf());
    EXPECT_TRUE(remote->transform()->Find("ThirdPerson/Mesh")->gameObject()->activeSelf());
    EXPECT_FALSE(has(remote, "OwnerOnlyPart"));
    EXPECT_TRUE(has(remote, "RemoteOnlyPart"));
    EXPECT_NE(remote->transform()->Find("ThirdPerson")->gameObject()->GetComponent<HeadLookController>(),
              nullptr);
    GameObject* head = remote->transform()->Find("Body/Head")->gameObject();
    ASSERT_NE(head->GetComponent<HitBox>(), nullptr);
    EXPECT_FLOAT_EQ(head->GetComponent<HitBox>()->maxDamage, kHeadBonus);
    // A trigger would not stop other bodies, so on remote copies the part is made solid.
    EXPECT_FALSE(head->GetComponent<Collider>()->isTrigger) << "a remote copy's body part is solid";
    ASSERT_EQ(remote->objectsToShiftOnEnterExitVehicle.size(), 1u);
    // The head is in this list because it has to be switched off and on again as the character
    // enters and leaves a vehicle.
    EXPECT_EQ(remote->objectsToShiftOnEnterExitVehicle[0].get(), head);
    EXPECT_EQ(remote->gameObject()->tag, "Remote");
    // The resource holder lists every character of this client, remote ones included.
    EXPECT_EQ(GameResources::instance.in(m.world(1))->PlayerActors.size(), 1u);
    // The second character belongs to client 1 itself, so its list now holds one remote copy and
    // one of its own.
    m.spawn(1, "Soldier");
    EXPECT_EQ(GameResources::instance.in(m.world(1))->PlayerActors.size(), 2u);
}

// The owner's names are set by hand and awaited on the remote copy, which turns them into clips,
// speeds, layers and a visible weapon.
TEST(PlayerReplication, RemoteCopiesPlayTheReceivedAnimationsAndWeapon) {
    Match m({2, "DM"});
    m.spawn(0, "Soldier");
    auto* chooser = m.copy(0, 0)->GetComponent<CharacterAnimation>();
    chooser->setEnabled(false);  // the names are set by hand here, not chosen from the movement
    chooser->animationSyncHelper = "RunForward";
    chooser->animationType = "Running";
    chooser->animationForHands = "Reload";
    chooser->activeWeapon = "Knife";
    PlayerNetworkController* remote = m.copy(1, 0);
    auto* anim = remote->headLookController->GetComponent<Animation>();
    // Both clips must play at once, the legs' run and the arms' reload, which is possible because
    // they lie on different layers.
    ASSERT_TRUE(m.stepUntil([&] { return anim->IsPlaying("RunForward") && anim->IsPlaying("Reload"); }));
    AnimationState* run = anim->state("RunForward");
    // The speed follows the received animation type and not the clip: Running gives 1.5 here, and
    // Crouch gives 0.5 further down.
    EXPECT_FLOAT_EQ(run->speed, 1.5f);
    EXPECT_EQ(run->layer, 1);
    EXPECT_EQ(run->wrapMode, WrapMode::Loop);
    AnimationState* reload = anim->state("Reload");
    // A higher layer than the run's, so the reload wins for the arms it is restricted to while the
    // run goes on below.
    EXPECT_EQ(reload->layer, 4);
    EXPECT_TRUE(reload->restricted()) << "the upper-body clip moves only the arms";
    EXPECT_EQ(remote->mixedAnimations, std::vector<std::string>{"Reload"});
    EXPECT_TRUE(remote->thirdPersonWeapons->Find("Knife")->gameObject()->activeSelf());
    EXPECT_FALSE(remote->thirdPersonWeapons->Find("AK47")->gameObject()->activeSelf());
    EXPECT_EQ(remote->currentActiveWeapon->name, "Knife");

    // Back and forth: the arm restriction is set up once per clip; an unknown clip is skipped.
    chooser->animationForHands = "Null";
    chooser->animationSyncHelper = "NoSuchClip";
    // Waits until the change has arrived before going back, or the stream might never send the
    // state in between and the restriction would not be asked for a second time.
    ASSERT_TRUE(m.stepUntil([&] { return remote->currentBlendedAnimation == "Null"; }));
    chooser->animationForHands = "Reload";
    chooser->animationType = "Crouch";
    chooser->animationSyncHelper = "Walk";
    ASSERT_TRUE(
        m.stepUntil([&] { return anim->IsPlaying("Walk") && remote->currentBlendedAnimation == "Reload"; }));
    EXPECT_FLOAT_EQ(anim->state("Walk")->speed, 0.5f);
    // Still one entry after Reload was started twice; without that record the arm restriction
    // would be added to the clip again on each reload.
    EXPECT_EQ(remote->mixedAnimations, std::vector<std::string>{"Reload"});
}

// A barrier lets a character pass when physics ignores the collision between the two. The test
// reads that on a client which does not own the character.
TEST(PlayerReplication, ACharacterPassesOnlyItsOwnTeamsSpawnBarriersInTeamModeAndAllInDeathMatch) {
    struct Case {
        const char* mode;
        bool passesSoldierBarrier, passesZombieBarrier;
    };
    for (const Case& c : {Case{"TDM", true, false}, Case{"DM", true, true}}) {
        SCOPED_TRACE(c.mode);
        Match m({2, c.mode});
        // Filled on client 1 alone and in the order of the team list, so [0] is the Soldier
        // barrier and [1] the Zombie one.
        std::vector<Collider*> barriers;
        // The barriers are placed in both worlds before the spawn, so they are already there when
        // the character's copies are set up.
        for (int k = 0; k < 2; ++k) {
            World::Scope s(m.world(k));
            for (const char* team : {"Soldier", "Zombie"}) {
                GameObject* b = m.world(k).createObject(str(team, "Barrier"));
                b->AddComponent<BoxCollider>();
                b->AddComponent<SpawnProtection>()->Team = team;
                if (k == 1) barriers.push_back(b->GetComponent<Collider>());
            }
        }
        m.spawn(0, "Soldier");
        m.step(2);
        // Client 1's copy of player 0 decides from player 0's team.
        Collider* body = m.copy(1, 0)->GetComponent<Collider>();
        World::Scope s(m.world(1));
        EXPECT_EQ(m.world(1).system<Physics>().ignoringCollision(*barriers[0], *body),
                  c.passesSoldierBarrier);
        EXPECT_EQ(m.world(1).system<Physics>().ignoringCollision(*barriers[1], *body), c.passesZombieBarrier);
        // The two flags add up as numbers: 1 + 0 = 1 collider in team mode and 1 + 1 = 2 in death
        // match.
        EXPECT_EQ(m.copy(1, 0)->ProtectionColliders.size(),
                  size_t(c.passesSoldierBarrier + c.passesZombieBarrier));
    }
}

// Team change and hit happen in the same frame, with no step between them, so the damage reaches a
// character that is already on its way out.
TEST(PlayerReplication, AHitDuringATeamChangeDoesNotStopTheCharactersRemoval) {
    Match m({2, "TDM"});
    m.spawn(0, "Soldier");
    m.spawn(1, "Zombie");
    {
        World::Scope s(m.world(1));
        m.rmm(1).SwapTeams("Soldier");
        // The character is hurt in the same frame: it is already leaving, its removal goes on.
        m.health(1, 1)->TotalDamage(10);
    }
    // The limit is one second because the removal was under way before the hit; a longer wait
    // could hide a removal that was stopped and begun again.
    ASSERT_TRUE(m.stepUntil([&] { return !m.copy(1, 1) && !m.copy(0, 1); }, 1));
    // The removal must also lead on to the usual countdown and a new character, with two seconds
    // to spare.
    ASSERT_TRUE(m.stepUntil([&] { return m.copy(1, 1) != nullptr; }, kCountdown + 2));
}

}  // namespace
}  // namespace sk::test
