// Requests per address: a token bucket per address, refilled at a steady rate up to a burst.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sk::accounts {

class RateLimiter {
public:
    // perSecond <= 0 turns the limit off.
    RateLimiter(double perSecond, double burst, size_t maxAddresses = 100000);

    // Takes one request from the address's bucket at nowMs; false when the bucket is empty.
    bool allow(std::string_view address, int64_t nowMs);
    size_t trackedAddresses() const;

private:
    struct Bucket {
        double tokens = 0;
        int64_t lastMs = 0;
    };
    void prune(int64_t nowMs);

    double perSecond_;
    double burst_;
    size_t maxAddresses_;
    std::unordered_map<std::string, Bucket> buckets_;
    mutable std::mutex mutex_;
};

}  // namespace sk::accounts
