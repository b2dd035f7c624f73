/*
 * Refills a caller's bucket for the time passed since its last request, then takes one token or
 * returns the wait. Callers are hashed onto shards with a lock each, so different shards do not
 * block one another.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bl::server {

RateLimiter::RateLimiter(double perSecond, double burst)
    : _perSecond(perSecond), _burst(std::max(1.0, burst)) {}

int64_t RateLimiter::Take(std::string_view caller, double nowSeconds) {
    if (_perSecond <= 0) {
        return 0;
    }
    Shard& shard = _shards[std::hash<std::string_view>{}(caller) % kShards];
    std::lock_guard lock(shard.mutex);
    // Forget callers whose buckets have filled up again, so that memory follows the active callers only.
    if (shard.buckets.size() > kSweepAbove && nowSeconds - shard.lastSweep > 1.0) {
        shard.lastSweep = nowSeconds;
        // A full bucket equals a newly made one, so dropping it changes no answer.
        std::erase_if(shard.buckets, [&](const auto& entry) {
            return entry.second.tokens + (nowSeconds - entry.second.updated) * _perSecond >= _burst;
        });
    }
    auto [it, added] = shard.buckets.try_emplace(std::string(caller), Bucket{_burst, nowSeconds});
    Bucket& bucket = it->second;
    bucket.tokens = std::min(_burst, bucket.tokens + std::max(0.0, nowSeconds - bucket.updated) * _perSecond);
    bucket.updated = nowSeconds;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return 0;
    }
    // With 0.25 tokens at 0.5 per second, 0.75 / 0.5 = 1.5 rounds up to 2.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1.0 - bucket.tokens) / _perSecond)));
}

} // namespace bl::server
