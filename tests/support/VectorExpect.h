// Expectations on vectors, component by component.
#pragma once

#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace sk::test {

inline void expectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace sk::test
