#pragma once
// The server's counters for /metrics, in Prometheus's text format: requests by route and status, request
// latency histograms by route, the store's commit batch sizes, the rank index's size. Lock-free counters;
// any thread may record.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace bl::server {

enum class Route {
    Health,
    Players,
    PlayersMe,
    Board,
    Scores,
    Achievements,
    Unlock,
    Events,
    EventsDelete,
    Metrics,
    AdminLevels,
    AdminLevelsJson,
    Site,
    Unknown,
    Count
};

std::string_view RouteName(Route route);

class Metrics {
public:
    void RecordRequest(Route route, int status, double seconds);
    void RecordBatch(std::size_t writes);
    /// A replay that came with a score was checked: it verified the score or it did not.
    void RecordReplayCheck(bool verified);

    /// The exposition text; `rankEntries` and `players` are the index's current sizes.
    std::string Render(int64_t rankEntries, int64_t players) const;

private:
    static constexpr std::array<int, 14> kStatuses{200, 201, 202, 204, 304, 400, 401,
                                                   404, 405, 413, 422, 429, 500, 503};
    static constexpr std::array<double, 12> kLatencyBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                           0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    static constexpr std::array<double, 10> kBatchBounds{1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    static constexpr std::size_t kRoutes = static_cast<std::size_t>(Route::Count);

    struct RouteCounters {
        std::array<std::atomic<uint64_t>, kStatuses.size() + 1> byStatus{}; // the last: any other status
        std::array<std::atomic<uint64_t>, kLatencyBounds.size() + 1> latency{};
        std::atomic<uint64_t> latencyMicros{0};
    };

    std::array<RouteCounters, kRoutes> _routes{};
    std::array<std::atomic<uint64_t>, kBatchBounds.size() + 1> _batches{};
    std::atomic<uint64_t> _batchWrites{0};
    std::array<std::atomic<uint64_t>, 2> _replayChecks{}; // not verified, verified
};

} // namespace bl::server
