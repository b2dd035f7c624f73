/*
 * Counts requests, replay checks and store batches in atomics and writes them out as Prometheus
 * text. The Record methods put each observation in the one bucket it belongs to; Render adds the
 * buckets up into the running totals the format wants. Each bucket array has one slot more than
 * its bounds, for what lies beyond them. Render reads the counters one by one without a lock, so
 * its text may mix values from slightly different moments.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace bl::server {

// Paths are given as templates, with {board} or {id} in place of the real value, so that the
// number of label values stays fixed however many ids are requested. Count is a size and not a
// route, and shares the answer of Unknown.
std::string_view RouteName(Route route) {
    switch (route) {
    case Route::Health:
        return "/v1/health";
    case Route::Players:
        return "/v1/players";
    case Route::PlayersMe:
        return "/v1/players/me";
    case Route::Board:
        return "/v1/leaderboards/{board}";
    case Route::Scores:
        return "/v1/leaderboards/{board}/scores";
    case Route::Achievements:
        return "/v1/achievements";
    case Route::Unlock:
        return "/v1/achievements/{id}/unlock";
    case Route::Events:
        return "/v1/events";
    case Route::EventsDelete:
        return "/v1/events/{analytics_id}";
    case Route::Metrics:
        return "/metrics";
    case Route::AdminLevels:
        return "/admin/levels";
    case Route::AdminLevelsJson:
        return "/admin/levels.json";
    case Route::Site:
        return "site";
    case Route::Unknown:
    case Route::Count:
        break;
    }
    return "unknown";
}

// The route is used as an index unchecked, so it must be a real route, below Route::Count.
void Metrics::RecordRequest(Route route, int status, double seconds) {
    RouteCounters& counters = _routes[static_cast<std::size_t>(route)];
    std::size_t s = 0;
    // A status that is not listed runs off the end and lands in the extra slot: 403 ends at index
    // 14, which Render labels "other".
    while (s < kStatuses.size() && kStatuses[s] != status) {
        ++s;
    }
    // Relaxed order is enough: no other data depends on these counters, and the addition itself is
    // still atomic.
    counters.byStatus[s].fetch_add(1, std::memory_order_relaxed);
    std::size_t b = 0;
    // Bounds are inclusive, as the "le" label says: 0.003 s and exactly 0.005 s both go to the
    // 0.005 bucket, and 3 s goes past 2.5 into the last slot.
    while (b < kLatencyBounds.size() && seconds > kLatencyBounds[b]) {
        ++b;
    }
    counters.latency[b].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole microseconds so that it can be an integer atomic; 0.0123456 s adds
    // 12345.
    counters.latencyMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

void Metrics::RecordReplayCheck(bool verified) {
    _replayChecks[verified ? 1 : 0].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::RecordBatch(std::size_t writes) {
    std::size_t b = 0;
    // A batch of 5 writes goes to the bucket for 8, and one of 600 passes 512 into the last slot.
    while (b < kBatchBounds.size() && static_cast<double>(writes) > kBatchBounds[b]) {
        ++b;
    }
    _batches[b].fetch_add(1, std::memory_order_relaxed);
    _batchWrites.fetch_add(writes, std::memory_order_relaxed);
}

namespace {

// Writes bounds in their short form, such as 0.0025 and 1, where std::to_string would pad them to
// six decimals.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

std::string Metrics::Render(int64_t rankEntries, int64_t players) const {
    std::string out;
    out += "# HELP bottleline_requests_total Requests answered, by route and status.\n";
    out += "# TYPE bottleline_requests_total counter\n";
    for (std::size_t r = 0; r < kRoutes; ++r) {
        const std::string route(RouteName(static_cast<Route>(r)));
        for (std::size_t s = 0; s <= kStatuses.size(); ++s) {
            const uint64_t count = _routes[r].byStatus[s].load(std::memory_order_relaxed);
            // Pairs of route and status that have not occurred are left out, which keeps the text
            // short: there are 14 routes with 15 status slots each.
            if (count == 0) {
                continue;
            }
            const std::string status = s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
            out += "bottleline_requests_total{route=\"" + route + "\",status=\"" + status + "\"} " +
                   std::to_string(count) + "\n";
        }
    }
    out += "# HELP bottleline_request_duration_seconds Time from a request read to its answer, by route.\n";
    out += "# TYPE bottleline_request_duration_seconds histogram\n";
    for (std::size_t r = 0; r < kRoutes; ++r) {
        const std::string route(RouteName(static_cast<Route>(r)));
        uint64_t cumulative = 0;
        // A first pass just finds out whether the route has any requests, so that an idle route
        // does not write a whole histogram of zeros.
        for (std::size_t b = 0; b <= kLatencyBounds.size(); ++b) {
            cumulative += _routes[r].latency[b].load(std::memory_order_relaxed);
        }
        if (cumulative == 0) {
            continue;
        }
        // Starts again for the output, where each bucket includes all the smaller ones: 3 requests
        // in the first and 2 in the second are written as 3 and 5.
        cumulative = 0;
        for (std::size_t b = 0; b <= kLatencyBounds.size(); ++b) {
            cumulative += _routes[r].latency[b].load(std::memory_order_relaxed);
            const std::string le = b < kLatencyBounds.size() ? Number(kLatencyBounds[b]) : "+Inf";
            out += "bottleline_request_duration_seconds_bucket{route=\"" + route + "\",le=\"" + le + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        out += "bottleline_request_duration_seconds_sum{route=\"" + route + "\"} " +
               Number(static_cast<double>(_routes[r].latencyMicros.load(std::memory_order_relaxed)) / 1e6) +
               "\n";
        // Takes the running total rather than reading the counters again, so the count equals the
        // +Inf bucket even if requests arrive meanwhile.
        out += "bottleline_request_duration_seconds_count{route=\"" + route + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "# HELP bottleline_store_commit_batch_writes Writes per committed store batch.\n";
    out += "# TYPE bottleline_store_commit_batch_writes histogram\n";
    // Unlike the routes, this histogram is written even when it is all zeros.
    uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBatchBounds.size(); ++b) {
        cumulative += _batches[b].load(std::memory_order_relaxed);
        const std::string le = b < kBatchBounds.size() ? Number(kBatchBounds[b]) : "+Inf";
        out += "bottleline_store_commit_batch_writes_bucket{le=\"" + le + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "bottleline_store_commit_batch_writes_sum " +
           std::to_string(_batchWrites.load(std::memory_order_relaxed)) + "\n";
    out += "bottleline_store_commit_batch_writes_count " + std::to_string(cumulative) + "\n";
    out += "# HELP bottleline_replay_checks_total Replays sent with scores and re-simulated, by verdict.\n";
    out += "# TYPE bottleline_replay_checks_total counter\n";
    // Index 0 holds the failed checks and 1 the verified ones, as RecordReplayCheck stores them.
    out += "bottleline_replay_checks_total{verified=\"false\"} " +
           std::to_string(_replayChecks[0].load(std::memory_order_relaxed)) + "\n";
    out += "bottleline_replay_checks_total{verified=\"true\"} " +
           std::to_string(_replayChecks[1].load(std::memory_order_relaxed)) + "\n";
    // The last two are gauges passed in by the caller, since they can go down and are not counted
    // here.
    out += "# HELP bottleline_rank_index_entries Entries in the rank index, over every board and span.\n";
    out += "# TYPE bottleline_rank_index_entries gauge\n";
    out += "bottleline_rank_index_entries " + std::to_string(rankEntries) + "\n";
    out += "# HELP bottleline_players Players known to the rank index.\n";
    out += "# TYPE bottleline_players gauge\n";
    out += "bottleline_players " + std::to_string(players) + "\n";
    return out;
}

} // namespace bl::server
