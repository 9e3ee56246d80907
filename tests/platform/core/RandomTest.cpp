// The per-world random generator: ranges and repeatability.
#include <gtest/gtest.h>

#include <set>

#include "platform/core/Random.h"

namespace sk {
namespace {

// Checks the bounds of integer, float and sphere draws over many rounds from a fixed seed, then
// that equal seeds repeat the same raw sequence.
TEST(RandomTest, IntRangeExcludesTopFloatRangeIncludesEnds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        seen.insert(v);
        float f = r.Range(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
        Vector3 s = r.insideUnitSphere();
        ASSERT_LE(glm::dot(s, s), 1.0f + 1e-6f);
    }
    EXPECT_EQ(seen.size(), 3u);
    // An empty or reversed integer range gives back its first argument.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomTest, SameSeedSameSequenceOtherSeedOtherSequence) {
    Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint64_t x = a.next();
        EXPECT_EQ(x, b.next());
        // One differing draw is enough, since single values may coincide.
        differs |= x != c.next();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace sk
