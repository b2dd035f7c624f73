#pragma once
// Token buckets keyed by a caller (an address or a token hash), held in memory only. Each caller may
// make `burst` requests at once and `perSecond` more each second. Thread-safe.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bl::server {

class RateLimiter {
public:
    /// perSecond 0 turns the limit off.
    RateLimiter(double perSecond, double burst);

    /// 0 when the request may go ahead (and is counted); otherwise the whole seconds until it may.
    int64_t Take(std::string_view caller, double nowSeconds);

    bool Enabled() const { return _perSecond > 0; }

private:
    struct Bucket {
        double tokens = 0;
        double updated = 0;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
        double lastSweep = 0;
    };
    static constexpr std::size_t kShards = 16;
    static constexpr std::size_t kSweepAbove = 4096;

    double _perSecond;
    double _burst;
    std::array<Shard, kShards> _shards;
};

} // namespace bl::server
