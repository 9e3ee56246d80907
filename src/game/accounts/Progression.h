// Experience totals and levels: level n is left once the experience inside it passes baseExp x n, and
// level 50 is the last.
#pragma once

#include <cstdint>

namespace sk {

inline constexpr int32_t kMaxAccountLevel = 50;

struct LevelAndExperience {
    int32_t level = 1;
    double experience = 0;  // inside the level
};

// The whole experience an account gathered: baseExp x i for every finished level i, plus what it holds
// inside its level. Levels outside 1..50 and negative experience count as their nearest valid value.
double TotalExperience(int32_t level, double experience, double baseExp);

// A total back into level and experience: from level 1, take baseExp x level while it fits in what is
// left. Stops at level 50 (the rest stays inside level 50); a total that is not a number or below 0
// reads 0, and a baseExp that is not positive gives level 1 with the whole total.
LevelAndExperience LevelFromTotal(double total, double baseExp);

}  // namespace sk
