/*
 * Creates a world and checks that one step counts one frame.
 */
#include <gtest/gtest.h>
#include "platform/core/World.h"
TEST(Smoke, WorldSteps) { sk::World w; w.step(0.02f); EXPECT_EQ(w.time().frameCount, 1); }
