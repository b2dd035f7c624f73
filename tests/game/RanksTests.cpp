/*
 * Checks how a score becomes a rounded percentage and which rank that percentage gives.
 */
#include "game/Ranks.h"

#include <gtest/gtest.h>

namespace bl::game {
namespace {

TEST(Ranks, PercentageRoundsAndRanksChangeAtTheirEdges) {
    struct Case {
        int32_t score, bottles, percent;
        int rank;
    };
    // The edges lie at 75, 90 and 100: 52 of 70 is 74.29, so 74 and rank 1, while 53 of 70 is
    // 75.71, so 76 and rank 2.
    const Case cases[] = {
        {25, 50, 50, 1},  {52, 70, 74, 1},   {53, 70, 76, 2},   {134, 150, 89, 2}, {135, 150, 90, 3},
        {99, 100, 99, 3}, {50, 50, 100, 4},  {47, 50, 94, 3},   {75, 100, 75, 2},  {149, 150, 99, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " of " << c.bottles);
        EXPECT_EQ(Percentage(c.score, c.bottles), c.percent);
        EXPECT_EQ(RankIndex(c.percent), c.rank);
    }
}

TEST(Ranks, HalvesRoundToEven) {
    // 100 / 8 × 1 = 12.5 and 100 / 8 × 3 = 37.5 are exact in single precision.
    EXPECT_EQ(Percentage(1, 8), 12);
    // Rounding halves up would give 38 here too; only 12.5 above tells the two rules apart, as it
    // would become 13.
    EXPECT_EQ(Percentage(3, 8), 38);
}

} // namespace
} // namespace bl::game
