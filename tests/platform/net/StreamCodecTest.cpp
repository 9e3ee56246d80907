// The change-only stream codec: quantisation bounds of positions and rotations, texts, and a stream of
// states read back through lost, repeated ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/net/StreamCodec.h"

namespace sk {
namespace {

using namespace streamcodec;

// Checks the codec from single values up to whole streams. The helpers below encode one coordinate
// or rotation and decode it again, while the stream tests pass a Sample through a StreamWriter and
// a StreamReader, tick by tick. Sample lists its fields in one template, visited in a fixed order.
// Writer and reader both keep state between calls, so ticks have to be written in order, and an
// empty result means there is nothing to send. The lowest bit of a tick's first byte marks a full
// state, which the tests use to decide when the reader must match exactly.
struct Sample {
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    bool flag = false;
    std::string name;
    std::string weapon;
    template <class V>
    void fields(V& v) {
        v.position("position", position);
        v.rotation("rotation", rotation);
        v.flag("flag", flag);
        v.text("name", name);
        v.text("weapon", weapon);
    }
};

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal gtest
// check. The result starts as NaN, so a decoder that never wrote it would fail the caller's
// comparison.
float coordinateBack(float x) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(putCoordinate(b, x)) << x;
    const uint8_t* p = b.data();
    float out = NAN;
    std::string error;
    EXPECT_TRUE(getCoordinate(p, b.data() + b.size(), out, error)) << error;
    // The reader must consume exactly the bytes written; stopping short or running over would
    // shift every slot that follows in a stream.
    EXPECT_EQ(p, b.data() + b.size());
    return out;
}

// Also reports the encoded size when asked. The result starts as all zeros, which is no rotation,
// so an unwritten one fails the length check.
Quaternion rotationBack(const Quaternion& q, size_t* size = nullptr) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(putRotation(b, q));
    if (size) *size = b.size();
    const uint8_t* p = b.data();
    Quaternion out{0, 0, 0, 0};
    std::string error;
    EXPECT_TRUE(getRotation(p, b.data() + b.size(), out, error)) << error;
    EXPECT_EQ(p, b.data() + b.size());
    return out;
}

TEST(StreamCodec, PositionsComeBackWithinAQuarterMillimetre) {
    const float xs[] = {0,           0.000124f, -0.000126f,  1,       -1,        3.1234567f,
                        -2.7654321f, 127.9999f, -500.00049f, 4095.5f, 65535.25f, -99999.0f};
    // Rounding to steps of 0.00025 is off by at most half a step, 0.000125. The second term allows
    // for float precision: near 99999 neighbouring floats are about 0.008 apart, and the term
    // gives about 0.01 there.
    for (float x : xs)
        EXPECT_LE(std::fabs(coordinateBack(x) - x), 0.000125f + std::fabs(x) * 1e-7f) << x;
    std::vector<uint8_t> b;
    // The same buffer takes all refused values and must stay empty, so a refusal may not leave
    // half a slot behind.
    for (float bad : {NAN, INFINITY, -INFINITY, 2.0e6f})
        EXPECT_FALSE(putCoordinate(b, bad)) << bad;
    EXPECT_TRUE(b.empty());
}

TEST(StreamCodec, RotationsComeBackWithinAHundredthOfADegree) {
    struct Case {
        Quaternion q;
        size_t bytes;
    };
    // Turns about the y axis alone must fit in 3 bytes, and all others take 7. The sizes are
    // checked so that the short form is not lost unnoticed.
    const Case cases[] = {
        {Quat::identity, 3},
        {Quat::Euler(0, 90, 0), 3},
        {Quat::Euler(0, 179.999f, 0), 3},
        {Quat::Euler(0, -45.3f, 0), 3},
        {Quaternion{-1, 0, 0, 0}, 3},  // the same turn as the identity
        {Quat::Euler(30, 0, 0), 7},
        {Quat::Euler(-89.9f, 12, 0), 7},
        {Quat::Euler(10, 20, 30), 7},
        {Quat::Euler(0, 0, 180), 7},
        {Quaternion{0.5f, 0.5f, 0.5f, 0.5f}, 7},
        {Quaternion{2, 0, 0, 0}, 3},  // not of unit length: taken as its direction
    };
    for (const auto& c : cases) {
        size_t size = 0;
        const Quaternion back = rotationBack(c.q, &size);
        // Compared with the normalised input, because {2, 0, 0, 0} comes back as the unit
        // quaternion of the same direction.
        EXPECT_LT(Quat::Angle(back, Quat::Normalize(c.q)), 0.01f) << Quat::EulerAngles(c.q).x;
        EXPECT_EQ(size, c.bytes);
        EXPECT_NEAR(glm::length(back), 1.0f, 1e-5f);
    }
    // The fixed seed repeats the same rotations on each run. Four normally distributed parts,
    // normalised, spread evenly over all rotations, so no axis is favoured.
    std::mt19937 rng(7);
    std::normal_distribution<float> n;
    float worst = 0;
    for (int i = 0; i < 20000; ++i) {
        const Quaternion q = Quat::Normalize(Quaternion{n(rng), n(rng), n(rng), n(rng)});
        // Only the largest error is kept, which gives one check after the loop instead of 20000.
        worst = std::max(worst, Quat::Angle(rotationBack(q), q));
    }
    EXPECT_LT(worst, 0.01f);
    std::vector<uint8_t> b;
    // An all-zero quaternion has no direction to normalise to, so it is refused like one with NaN,
    // and neither may write a byte.
    EXPECT_FALSE(putRotation(b, Quaternion{0, 0, 0, 0}));
    EXPECT_FALSE(putRotation(b, Quaternion{NAN, 0, 0, 1}));
    EXPECT_TRUE(b.empty());
}

TEST(StreamCodec, MalformedSlotsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool (*read)(const uint8_t*&, const uint8_t*, std::string&);
        const char* reason;
    };
    // The three lambdas capture nothing, so they convert to the plain function pointer in Case and
    // give readers of different types one signature.
    auto rotation = [](const uint8_t*& p, const uint8_t* e, std::string& err) {
        Quaternion q;
        return getRotation(p, e, q, err);
    };
    auto coordinate = [](const uint8_t*& p, const uint8_t* e, std::string& err) {
        float x;
        return getCoordinate(p, e, x, err);
    };
    auto text = [](const uint8_t*& p, const uint8_t* e, std::string& err) {
        std::string s;
        return getText(p, e, s, err);
    };
    // Each row breaks one thing. The cut rotations are one byte short of their 3 and 7 bytes,
    // while the unknown kind has all 7, so its length cannot be what gets it refused.
    const Case cases[] = {
        {"rotation cut", {0, 1}, rotation, "cut"},
        {"smallest three cut", {2, 0, 0, 0, 0, 0}, rotation, "cut"},
        {"rotation kind", {5, 0, 0, 0, 0, 0, 0}, rotation, "unknown"},
        {"coordinate cut", {0x80}, coordinate, "cut or malformed"},
        {"coordinate far out", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, coordinate, "out of range"},
        {"text cut", {5, 'a', 'b'}, text, "cut"},
        {"text too long", {0x81, 0x10}, text, "at most 1024"},
    };
    for (const auto& c : cases) {
        const uint8_t* p = c.bytes.data();
        std::string error;
        EXPECT_FALSE(c.read(p, c.bytes.data() + c.bytes.size(), error)) << c.what;
        // Looks for a part of the message, so its wording may change around the reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// A stream of changing states through a lossy channel: after every tick that arrives, each field the
// reader holds is one the writer sent; after a full state, the reader holds the writer's state.
TEST(StreamCodec, AReaderBehindLostTicksCatchesUpAtTheNextFullState) {
    StreamWriter<Sample> writer;
    StreamReader<Sample> reader;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    Sample s;
    s.name = "P1";
    s.weapon = "AK47";
    int arrived = 0, lost = 0, silent = 0;
    Sample lastFullSent;
    bool checkedAfterFull = false;
    for (int tick = 0; tick < 2000; ++tick) {
        // The periods 7, 11, 13, 97 and 333 share no factor, so fields change in shifting
        // combinations. All change together at tick 0, and ticks 1 to 6 change nothing, which
        // gives the writer silent ticks.
        if (tick % 7 == 0) s.position.x += 0.3f * (u(rng) - 0.5f);
        if (tick % 11 == 0) s.position.z -= 0.2f;
        if (tick % 13 == 0) s.rotation = Quat::Euler(u(rng) * 40 - 20, u(rng) * 360, 0);
        if (tick % 97 == 0) s.weapon = s.weapon == "AK47" ? "Knife" : "AK47";
        if (tick % 333 == 0) s.flag = !s.flag;
        // Called on each tick, before the loss is drawn, so the writer never learns which ticks
        // went missing.
        const ByteArray bytes = writer.write(s);
        if (bytes.empty()) {
            ++silent;
            continue;
        }
        const bool full = bytes[0] & 1;
        if (u(rng) < 0.3f) {  // heavy loss
            ++lost;
            continue;
        }
        std::string error;
        ASSERT_TRUE(reader.read(bytes, error)) << error;
        ++arrived;
        // Only a full state allows this comparison: after any other tick the reader may still miss
        // a change that was lost earlier.
        if (full) {
            ASSERT_TRUE(reader.complete());
            const Sample& r = reader.state();
            // An error of 0.000125 on each of three axes makes a distance of about 0.00022, well
            // inside this bound.
            EXPECT_LE(Vec3::Distance(r.position, s.position), 0.0005f) << tick;
            EXPECT_LT(Quat::Angle(r.rotation, s.rotation), 0.01f) << tick;
            EXPECT_EQ(r.flag, s.flag) << tick;
            EXPECT_EQ(r.name, s.name) << tick;
            EXPECT_EQ(r.weapon, s.weapon) << tick;
            checkedAfterFull = true;
        }
    }
    // These last checks make sure the run really had full states, losses and silent ticks; without
    // them the loop could pass having compared nothing.
    EXPECT_TRUE(checkedAfterFull);
    EXPECT_GT(lost, 0);
    EXPECT_GT(silent, 0) << "ticks without a change send nothing";

    // Without loss the reader matches after every tick, full or not.
    StreamWriter<Sample> w2;
    StreamReader<Sample> r2;
    for (int tick = 0; tick < 200; ++tick) {
        // Runs from 0 to 0.16 and then jumps back, so the position changes on each tick in both
        // small and larger steps.
        s.position.y = 0.01f * static_cast<float>(tick % 17);
        if (tick % 19 == 0) s.name = "P" + std::to_string(tick);
        const ByteArray bytes = w2.write(s);
        std::string error;
        // An empty tick is not passed to the reader, yet the checks below still apply: silence has
        // to mean that its state is already right.
        if (!bytes.empty()) {
            ASSERT_TRUE(r2.read(bytes, error)) << error;
        }
        ASSERT_TRUE(r2.complete());
        EXPECT_LE(Vec3::Distance(r2.state().position, s.position), 0.0005f) << tick;
        EXPECT_EQ(r2.state().name, s.name) << tick;
    }
}

// Every cut and every flipped bit of real ticks: read or refused, and a refused tick changes nothing.
TEST(StreamCodec, MangledTicksAreReadWholeOrRefusedWithoutChange) {
    StreamWriter<Sample> writer;
    Sample s;
    s.name = "Bot7";
    s.weapon = "Sniper";
    s.rotation = Quat::Euler(12, 200, 0);
    std::vector<ByteArray> ticks;
    for (int tick = 0; tick < 25; ++tick) {
        // Moves on each tick while the weapon changes at tick 4, so the ticks to be mangled
        // include moves and a changed text besides the full state.
        s.position = {0.5f * static_cast<float>(tick), 1, -3};
        if (tick == 4) s.weapon = "Knife";
        if (auto b = writer.write(s); !b.empty()) ticks.push_back(b);
    }
    // Holds the state after the first tick only. Each mangled tick is read by a fresh copy of it,
    // so no result depends on an earlier one.
    StreamReader<Sample> base;
    std::string error;
    ASSERT_TRUE(base.read(ticks.front(), error)) << error;
    // Compares floats exactly on purpose: a refused tick must leave the very same values, not
    // close ones.
    auto same = [](const Sample& a, const Sample& b) {
        return a.position == b.position && a.rotation == b.rotation && a.flag == b.flag && a.name == b.name &&
               a.weapon == b.weapon;
    };
    int refused = 0, read = 0;
    for (const ByteArray& t : ticks) {
        std::vector<ByteArray> mangled;
        // Cuts run from zero bytes to one byte short of the whole. With the flips below, a tick of
        // 10 bytes gives 10 cuts and 80 flips.
        for (size_t n = 0; n < t.size(); ++n)
            mangled.emplace_back(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
        for (size_t i = 0; i < t.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                ByteArray m = t;
                m[i] ^= static_cast<uint8_t>(1 << bit);
                mangled.push_back(m);
            }
        for (const ByteArray& m : mangled) {
            StreamReader<Sample> r = base;
            std::string why;
            if (r.read(m, why)) {
                ++read;
                // A flipped bit may still form a valid tick with other values, so a tick that is
                // read need only give a finite position and a unit rotation.
                EXPECT_TRUE(std::isfinite(r.state().position.x) && std::isfinite(r.state().rotation.w));
                EXPECT_NEAR(glm::length(r.state().rotation), 1.0f, 1e-4f);
            } else {
                ++refused;
                EXPECT_FALSE(why.empty());
                EXPECT_TRUE(same(r.state(), base.state())) << why;
            }
        }
    }
    // Both outcomes have to occur, or one of the two branches above was never tested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(StreamCodec, TextsTravelOnlyWhenTheyChangeAndOnFullStates) {
    StreamWriter<Sample> writer;
    Sample s;
    s.name = "LongPlayerNameThatWouldCost";
    s.weapon = "AK47";
    const std::string name = s.name;
    // Searches the raw bytes, which works because texts travel unchanged; the long name makes a
    // chance match practically impossible.
    auto carries = [](const ByteArray& b, const std::string& t) {
        return std::search(b.begin(), b.end(), t.begin(), t.end()) != b.end();
    };
    int withName = 0;
    for (int tick = 0; tick < 10 * kFullStateTicks; ++tick) {
        s.position.x = 0.1f * static_cast<float>(tick);  // always moving
        const ByteArray b = writer.write(s);
        ASSERT_FALSE(b.empty());
        const bool full = b[0] & 1;
        const bool named = carries(b, name);
        withName += named;
        // The first tick and its repeats carry it, then only the full states.
        if (tick > kRepeatTicks) {
            EXPECT_EQ(named, full) << tick;
        }
    }
    // Tick 0 and the kRepeatTicks after it carry the name, which is kRepeatTicks + 1. The run
    // spans ten full-state periods, so nine later full states bring the sum to kRepeatTicks + 10.
    EXPECT_EQ(withName, kRepeatTicks + 10);
}

}  // namespace
}  // namespace sk
