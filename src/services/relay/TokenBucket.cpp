// Token bucket refill and take.
#include "services/relay/TokenBucket.h"

#include <algorithm>

namespace sk {

// The first call refills nothing, since lastMs_ starts at -1; at 30 per second, 100 ms give back
// three tokens.
bool TokenBucket::take(double nowMs) {
    if (lastMs_ >= 0 && nowMs > lastMs_)
        tokens_ = std::min(limit_.burst, tokens_ + (nowMs - lastMs_) * limit_.ratePerSecond / 1000.0);
    lastMs_ = std::max(lastMs_, nowMs);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

}  // namespace sk
