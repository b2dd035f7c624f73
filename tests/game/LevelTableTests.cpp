/*
 * Checks the built level layouts against a table of expected figures, one row per level. Each
 * layout is a list of cell codes, which ComputeFigures reduces to counts, the last bottle's cell
 * and the tightest gap.
 */
#include "game/LevelTable.h"

#include <gtest/gtest.h>

namespace bl::game {
namespace {

TEST(LevelTable, EveryRowMatchesItsPublishedFigures) {
    struct Expected {
        int cells, wine, water, empty, lastCell;
    };
    const Expected expected[kLevelCount] = {
        {200, 35, 15, 150, 196}, {200, 35, 15, 150, 196}, {200, 35, 15, 150, 196}, {165, 35, 15, 115, 164},
        {180, 35, 15, 130, 179}, {251, 49, 21, 181, 250}, {240, 49, 21, 170, 239}, {228, 49, 21, 158, 227},
        {256, 49, 21, 186, 252}, {242, 49, 21, 172, 241}, {332, 70, 30, 232, 331}, {360, 70, 30, 260, 356},
        {360, 70, 30, 260, 356}, {346, 70, 30, 246, 345}, {546, 105, 45, 396, 542}, {50, 1, 49, 0, 49},
    };
    const auto table = BuildLevelLayoutArrays();
    ASSERT_EQ(table.size(), 16u);
    for (int i = 0; i < kLevelCount; ++i) {
        const LevelFigures f = ComputeFigures(table[static_cast<size_t>(i)]);
        const Expected& e = expected[i];
        EXPECT_EQ(f.cells, e.cells) << "level index " << i;
        EXPECT_EQ(f.wine, e.wine) << "level index " << i;
        EXPECT_EQ(f.water, e.water) << "level index " << i;
        // Cells without a bottle: in the first row 200 - (35 + 15) = 150.
        EXPECT_EQ(f.cells - f.bottles, e.empty) << "level index " << i;
        // Indexes count from 0, so 196 of 200 cells leaves three empty ones, 197 to 199, after the
        // last bottle.
        EXPECT_EQ(f.lastBottleCell, e.lastCell) << "level index " << i;
        for (int32_t code : table[static_cast<size_t>(i)]) {
            ASSERT_TRUE(code == 0 || code == 1 || code == 2);
        }
    }
    // The first three levels keep three empty cells between all bottles; the last has none.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ComputeFigures(table[static_cast<size_t>(i)]).tightestGap, 3);
    }
    // Here 50 bottles fill 50 cells.
    EXPECT_EQ(ComputeFigures(table[15]).tightestGap, 0);
    EXPECT_EQ(table[15].back(), 1);
}

} // namespace
} // namespace bl::game
