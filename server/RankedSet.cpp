/*
 * Keeps the entries as one sorted sequence cut into consecutive non-empty blocks, so a change
 * moves entries within a block or two and a position is found by adding up block sizes. Lookups
 * and edits first pick a block by its last entry, then search inside it by binary search. Every
 * edit must keep three things true: blocks stay in rank order, none is left empty, and _size
 * equals the sum of their sizes.
 */
#include "server/RankedSet.h"

#include <algorithm>
#include <cassert>

namespace bl::server {

void RankedSet::Clear() {
    _blocks.clear();
    _size = 0;
}

void RankedSet::Assign(std::vector<RankEntry> entries) {
    Clear();
    std::sort(entries.begin(), entries.end(), RanksAbove);
    // Blocks start half full, so that inserts split rarely.
    const std::size_t fill = kMaxBlock / 2;
    // 1300 entries become blocks of 512, 512 and 276; an empty input makes no block at all.
    for (std::size_t i = 0; i < entries.size(); i += fill) {
        const std::size_t end = std::min(entries.size(), i + fill);
        _blocks.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(i),
                             entries.begin() + static_cast<std::ptrdiff_t>(end));
    }
    _size = entries.size();
}

// The first block whose last entry does not rank above `entry`; the last block when every block's does.
std::size_t RankedSet::BlockFor(const RankEntry& entry) const {
    assert(!_blocks.empty());
    const auto it =
        std::partition_point(_blocks.begin(), _blocks.end(), [&](const std::vector<RankEntry>& block) {
            return RanksAbove(block.back(), entry);
        });
    // An entry ranking below everything belongs at the end of the last block, so that block is
    // returned and Insert appends there.
    if (it == _blocks.end()) {
        return _blocks.size() - 1;
    }
    return static_cast<std::size_t>(it - _blocks.begin());
}

bool RankedSet::Insert(const RankEntry& entry) {
    if (_blocks.empty()) {
        _blocks.push_back({entry});
        _size = 1;
        return true;
    }
    const std::size_t b = BlockFor(entry);
    std::vector<RankEntry>& block = _blocks[b];
    const auto at = std::lower_bound(block.begin(), block.end(), entry, RanksAbove);
    if (at != block.end() && *at == entry) {
        return false;
    }
    block.insert(at, entry);
    ++_size;
    // A block reaching 1025 entries is split into 512 and 513. The upper part is copied out before
    // the resize drops it, and `block` may dangle once _blocks grows, so it is not used
    // afterwards.
    if (block.size() > kMaxBlock) {
        std::vector<RankEntry> upper(block.begin() + static_cast<std::ptrdiff_t>(kMaxBlock / 2), block.end());
        block.resize(kMaxBlock / 2);
        _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
    }
    return true;
}

bool RankedSet::Erase(const RankEntry& entry) {
    if (_blocks.empty()) {
        return false;
    }
    const std::size_t b = BlockFor(entry);
    std::vector<RankEntry>& block = _blocks[b];
    const auto at = std::lower_bound(block.begin(), block.end(), entry, RanksAbove);
    if (at == block.end() || !(*at == entry)) {
        return false;
    }
    block.erase(at);
    --_size;
    // An empty block has to go at once, because BlockFor calls back() on the blocks it probes.
    if (block.empty()) {
        _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(b));
    } else if (b + 1 < _blocks.size() && block.size() + _blocks[b + 1].size() <= kMaxBlock / 2) {
        // Merge small neighbours, so that the number of blocks stays near n / (kMaxBlock / 2).
        block.insert(block.end(), _blocks[b + 1].begin(), _blocks[b + 1].end());
        _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(b + 1));
    }
    return true;
}

std::optional<std::size_t> RankedSet::PositionOf(const RankEntry& entry) const {
    if (_blocks.empty()) {
        return std::nullopt;
    }
    const std::size_t b = BlockFor(entry);
    const std::vector<RankEntry>& block = _blocks[b];
    const auto at = std::lower_bound(block.begin(), block.end(), entry, RanksAbove);
    if (at == block.end() || !(*at == entry)) {
        return std::nullopt;
    }
    std::size_t position = static_cast<std::size_t>(at - block.begin());
    // With blocks of 512, 512 and 300, index 5 of the third gives 5 + 512 + 512 = 1029.
    for (std::size_t i = 0; i < b; ++i) {
        position += _blocks[i].size();
    }
    return position;
}

std::vector<RankEntry> RankedSet::Slice(std::size_t first, std::size_t count) const {
    std::vector<RankEntry> out;
    if (first >= _size || count == 0) {
        return out;
    }
    // The check above keeps this subtraction from wrapping, and a huge `count` reserves no more
    // than what is left.
    out.reserve(std::min(count, _size - first));
    std::size_t b = 0;
    while (b < _blocks.size() && first >= _blocks[b].size()) {
        first -= _blocks[b].size();
        ++b;
    }
    // Only the first block is entered partway; `first` is then reset so later blocks are read from
    // their start.
    for (; b < _blocks.size() && out.size() < count; ++b, first = 0) {
        const std::vector<RankEntry>& block = _blocks[b];
        for (std::size_t i = first; i < block.size() && out.size() < count; ++i) {
            out.push_back(block[i]);
        }
    }
    return out;
}

} // namespace bl::server
