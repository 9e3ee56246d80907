// A token bucket: `ratePerSecond` sustained, `burst` at once. Time comes from the caller (milliseconds).
#pragma once

namespace sk {

struct RateLimit {
    double ratePerSecond = 30;
    double burst = 60;
};

class TokenBucket {
public:
    TokenBucket() = default;
    explicit TokenBucket(RateLimit limit) : limit_(limit), tokens_(limit.burst) {}
    // Takes one token; false when the bucket is empty.
    bool take(double nowMs);

private:
    RateLimit limit_;
    double tokens_ = 0;
    double lastMs_ = -1;
};

}  // namespace sk
