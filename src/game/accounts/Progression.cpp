/*
 * Converts a level with its experience into one running total and back, clamping bad input instead
 * of failing.
 */
#include "game/accounts/Progression.h"

#include <algorithm>
#include <cmath>

namespace sk {

double TotalExperience(int32_t level, double experience, double baseExp) {
    const int32_t l = std::clamp(level, int32_t{1}, kMaxAccountLevel);
    double total = 0;
    for (int32_t i = 1; i < l; ++i)
        total += baseExp * i;
    if (std::isfinite(experience) && experience > 0) total += experience;
    return total;
}

LevelAndExperience LevelFromTotal(double total, double baseExp) {
    LevelAndExperience r;
    r.experience = std::isfinite(total) && total > 0 ? total : 0;
    if (!(baseExp > 0) || !std::isfinite(baseExp)) return r;
    // With baseExp 1.5, a total of 6.5 pays 1.5 and 3, leaving 2, below the 4.5 of level 3: level
    // 3 with 2.
    while (r.level < kMaxAccountLevel && baseExp * r.level <= r.experience) {
        r.experience -= baseExp * r.level;
        ++r.level;
    }
    return r;
}

}  // namespace sk
