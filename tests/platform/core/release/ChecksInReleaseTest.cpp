// Misuse that is a bug stops the process in a release build too (this file is compiled with NDEBUG,
// where assert() would let the call run on into undefined behaviour).
#include <gtest/gtest.h>

#ifndef NDEBUG
#error "this test must be built with NDEBUG, as a release build is"
#endif

#include "platform/core/Result.h"

namespace sk {
namespace {

Result<int> failed() {
    return fail("no such map");
}
Result<int> good() {
    return 7;
}

TEST(ChecksInRelease, MisusedResultsAndStatusesStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)failed().value(), "value\\(\\) of a failed Result");
    EXPECT_DEATH(
        {
            const Result<int> r = failed();
            (void)*r;
        },
        "value\\(\\) of a failed Result");
    EXPECT_DEATH((void)good().error(), "error\\(\\) of a good Result");
    EXPECT_DEATH((void)Status::success().error(), "error\\(\\) of a good Status");
    EXPECT_EQ(good().value(), 7);
    EXPECT_EQ(failed().error(), "no such map");
}

}  // namespace
}  // namespace sk
