#pragma once
// The sixteen levels: each a fixed row of cells along the bar, cell 0 first. A cell is empty (0), holds a
// wine bottle (1) or a water bottle (2). Constant data of the program.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bl::game {

inline constexpr int kLevelCount = 16;

enum CellCode : int32_t { kEmptyCell = 0, kWineCell = 1, kWaterCell = 2 };

/// The rows as digit strings, one character per cell.
extern const std::array<std::string_view, kLevelCount> kLevelRows;

/// Builds the level table: sixteen new arrays of cell codes, in level index order.
std::vector<std::vector<int32_t>> BuildLevelLayoutArrays();

/// Figures of one row that follow from its cells.
struct LevelFigures {
    int cells = 0;
    int wine = 0;
    int water = 0;
    int bottles = 0;
    int lastBottleCell = -1;
    /// The fewest empty cells between two consecutive bottles.
    int tightestGap = 0;
};
LevelFigures ComputeFigures(const std::vector<int32_t>& row);

} // namespace bl::game
