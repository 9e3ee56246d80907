// Token buckets per address, kept bounded: full buckets carry no state worth keeping and are dropped first.
#include "services/accounts/RateLimiter.h"

#include <algorithm>
#include <vector>

namespace sk::accounts {

RateLimiter::RateLimiter(double perSecond, double burst, size_t maxAddresses)
    : perSecond_(perSecond), burst_(std::max(burst, 1.0)), maxAddresses_(std::max<size_t>(maxAddresses, 1)) {}

bool RateLimiter::allow(std::string_view address, int64_t nowMs) {
    if (perSecond_ <= 0) return true;
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(std::string(address));
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxAddresses_) prune(nowMs);
        it = buckets_.emplace(std::string(address), Bucket{burst_, nowMs}).first;
    }
    Bucket& b = it->second;
    if (nowMs > b.lastMs) {
        b.tokens = std::min(burst_, b.tokens + perSecond_ * static_cast<double>(nowMs - b.lastMs) / 1000.0);
        b.lastMs = nowMs;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

size_t RateLimiter::trackedAddresses() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::prune(int64_t nowMs) {
    // Buckets that would be full by now are the same as no bucket.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double refilled =
            it->second.tokens + perSecond_ * static_cast<double>(nowMs - it->second.lastMs) / 1000.0;
        it = refilled >= burst_ ? buckets_.erase(it) : std::next(it);
    }
    // Under a flood from more addresses than we keep, forget the fullest half rather than grow.
    if (buckets_.size() >= maxAddresses_) {
        std::vector<std::pair<double, std::string>> order;
        order.reserve(buckets_.size());
        for (const auto& [addr, b] : buckets_)
            order.emplace_back(-b.tokens, addr);
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < order.size() / 2 + 1 && i < order.size(); ++i)
            buckets_.erase(order[i].second);
    }
}

}  // namespace sk::accounts
