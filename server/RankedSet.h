#pragma once
// An order-statistic set of leaderboard entries: sorted (higher score first, then the earlier time, then
// the lower player key), with the position of any entry and the entry at any position in O(sqrt n) steps
// over short blocks and O(log n) within one. Not thread-safe; RankIndex guards it.

#include "server/Store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bl::server {

struct RankEntry {
    int64_t score = 0;
    Millis reachedAt = 0;
    PlayerKey player = 0;

    bool operator==(const RankEntry&) const = default;
};

/// True when `a` ranks above `b`.
inline bool RanksAbove(const RankEntry& a, const RankEntry& b) {
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.reachedAt != b.reachedAt) {
        return a.reachedAt < b.reachedAt;
    }
    return a.player < b.player;
}

class RankedSet {
public:
    std::size_t Size() const { return _size; }
    void Clear();

    /// Replaces the contents with `entries` (any order, no duplicates); O(n log n).
    void Assign(std::vector<RankEntry> entries);
    /// False when the entry is there already.
    bool Insert(const RankEntry& entry);
    /// False when the entry is not there.
    bool Erase(const RankEntry& entry);

    /// The 0-based position of `entry`, or nullopt when it is not in the set.
    std::optional<std::size_t> PositionOf(const RankEntry& entry) const;
    /// The entries at positions [first, first + count), fewer at the end of the set.
    std::vector<RankEntry> Slice(std::size_t first, std::size_t count) const;

private:
    // Blocks hold between 1 and kMaxBlock entries each; together they are the sorted sequence.
    static constexpr std::size_t kMaxBlock = 1024;

    std::size_t BlockFor(const RankEntry& entry) const;

    std::vector<std::vector<RankEntry>> _blocks;
    std::size_t _size = 0;
};

} // namespace bl::server
