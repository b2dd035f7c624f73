#pragma once
// The level funnel of /admin/levels: per level, from the consented levelStart and levelEnd events, how
// many plays started, finished, were busted or failed, and the median percentage of the ended ones.

#include "server/Store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bl::server {

inline constexpr int kFunnelLevels = 16;

struct LevelCounts {
    int level = 0; // 1 to 16, as players see them
    int64_t started = 0;
    int64_t finished = 0;
    int64_t busted = 0;
    int64_t failed = 0;
    std::optional<double> medianPercent;
};

/// Counts `events` (levelStart/levelEnd; others and events with bad fields are skipped).
class FunnelBuilder {
public:
    FunnelBuilder();
    void Add(const StoredEvent& event);
    std::vector<LevelCounts> Finish();

private:
    std::vector<LevelCounts> _levels;
    std::vector<std::vector<int>> _percents;
};

std::string FunnelJson(const std::vector<LevelCounts>& levels);
/// A page with the funnel as a table and a bar chart drawn as inline SVG; no script at all.
std::string FunnelHtml(const std::vector<LevelCounts>& levels);

} // namespace bl::server
