// The rank index: its order, its positions against a plain sorted model, the week's turn, deletions and
// the achievement shares.

#include "engine/services/wire/Wire.h"
#include "server/RankIndex.h"
#include "server/RankedSet.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace bl::server::test {
namespace {

// Checks the ordered set of entries by itself, then the index that is fed by the same change calls
// a store would make. The set is compared with a plain sorted model through random changes. The
// index tests report players, bests and unlocks, then read totals, rows and standings back at a
// chosen time. Time is passed in with each read, so a week can end without any waiting. The order
// of the reports matters, since a later best replaces the player's earlier one.
constexpr Millis kMonday = 1797811200000;
// 604800000 ms. kMonday + kWeek is the first moment of the next week, and one millisecond less is
// still in the old one.
constexpr Millis kWeek = 7 * 24 * 3600 * 1000LL;

TEST(RankedSet, PositionsAndSlicesMatchASortedModelThroughRandomInsertsAndErases) {
    // A fixed seed gives the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(7);
    RankedSet set;
    // Tuples compare field by field in ascending order. Negating the score puts the highest first,
    // while time and player stay ascending.
    std::set<std::tuple<int64_t, Millis, PlayerKey>> model; // (-score, time, player) sorts as ranks do
    std::vector<RankEntry> present;
    auto check = [&] {
        ASSERT_EQ(set.Size(), model.size());
        // Asks for five more entries than exist, so the slice must also stop cleanly at the end.
        const std::vector<RankEntry> all = set.Slice(0, model.size() + 5);
        ASSERT_EQ(all.size(), model.size());
        std::size_t i = 0;
        for (const auto& [negScore, at, player] : model) {
            ASSERT_EQ(all[i], (RankEntry{-negScore, at, player})) << i;
            ++i;
        }
    };
    for (int step = 0; step < 20000; ++step) {
        // Two of three steps insert, so about 6,700 entries remain at the end. There are only 16
        // scores and 50 times, or 800 pairs, so many entries tie on both and the player decides.
        if (present.empty() || random() % 3 != 0) {
            const RankEntry entry{static_cast<int64_t>(random() % 16), static_cast<Millis>(random() % 50),
                                  static_cast<PlayerKey>(random() % 100000)};
            // The model refuses an entry equal in all three fields, and the set must report the
            // same. Only added entries go into the list, which therefore holds no duplicates.
            const bool added = model.insert({-entry.score, entry.reachedAt, entry.player}).second;
            ASSERT_EQ(set.Insert(entry), added);
            if (added) {
                present.push_back(entry);
            }
        } else {
            const std::size_t pick = random() % present.size();
            const RankEntry entry = present[pick];
            // Fills the gap with the last element instead of shifting the rest. The list loses its
            // order, which does no harm here.
            present[pick] = present.back();
            present.pop_back();
            const auto it = model.find({-entry.score, entry.reachedAt, entry.player});
            // The distance is the number of entries ranked above, so positions count from 0. It
            // has to be taken before the entry is erased from the model.
            const auto expected = static_cast<std::size_t>(std::distance(model.begin(), it));
            ASSERT_EQ(set.PositionOf(entry), expected);
            model.erase(it);
            ASSERT_TRUE(set.Erase(entry));
            ASSERT_FALSE(set.Erase(entry));
            ASSERT_FALSE(set.PositionOf(entry).has_value());
        }
        if (step % 5000 == 0) {
            check();
        }
    }
    check();
    // The removals have left this list unsorted, so Assign must bring it into rank order to match
    // the set that grew step by step.
    std::vector<RankEntry> bulk = present;
    RankedSet assigned;
    assigned.Assign(bulk);
    EXPECT_EQ(assigned.Slice(0, bulk.size()), set.Slice(0, bulk.size()));
    EXPECT_EQ(assigned.Slice(17, 5), set.Slice(17, 5));
}

TEST(RankedSet, HigherScoreThenEarlierTimeThenLowerPlayerRanksFirst) {
    struct Case {
        RankEntry above, below;
    };
    // In the first two cases the lower entry would win on the later fields: 4 at time 100 is
    // earlier and has the lower player, yet 5 at time 900 ranks above it.
    const Case cases[] = {
        {{5, 900, 9}, {4, 100, 1}}, // the score decides first
        {{5, 100, 9}, {5, 200, 1}}, // then who reached it first
        {{5, 100, 1}, {5, 100, 2}}, // then the player
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RanksAbove(c.above, c.below));
        EXPECT_FALSE(RanksAbove(c.below, c.above));
    }
}

class RankIndexTest : public ::testing::Test {
protected:
    // Reports a best as the store would. A weekly best carries the start of the week that `at`
    // falls in; an all-time best carries 0.
    void Best(PlayerKey player, int64_t score, Millis at, bool week = false, bool verified = true) {
        index.OnBestChanged({player, "Highscore", week, score, at, week ? wire::WeekStart(at) : 0, verified});
    }
    RankIndex index;
};

TEST_F(RankIndexTest, RowsAndStandingsFollowTheBests) {
    index.OnPlayerCreated(1, "Captain Gull 1000");
    index.OnPlayerCreated(2, "Bosun Tide 2000");
    index.OnPlayerCreated(3, "Mate Reef 3000");
    Best(1, 3, kMonday + 10);
    Best(2, 5, kMonday + 20);
    Best(3, 3, kMonday + 5);
    const Millis now = kMonday + 100;
    EXPECT_EQ(index.Total("Highscore", false, now), 3);
    // Ranks count from 1 here, unlike the set's positions. The order is player 2 with 5, then
    // player 3 and player 1, both with 3.
    const std::vector<RankRow> rows = index.Rows("Highscore", false, 1, 10, now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Bosun Tide 2000");
    EXPECT_EQ(rows[1].name, "Mate Reef 3000"); // 3 reached before player 1 did
    EXPECT_EQ(rows[2].rank, 3);
    EXPECT_EQ(index.StandingOf("Highscore", false, 1, now).rank, 3);
    // Player 1 improves past everyone: the old entry leaves, the new one ranks first.
    Best(1, 9, kMonday + 50);
    EXPECT_EQ(index.StandingOf("Highscore", false, 1, now).rank, 1);
    EXPECT_EQ(index.Total("Highscore", false, now), 3);
    EXPECT_EQ(index.RowOf("Highscore", false, 1, now)->score, 9);
    index.OnPlayerDeleted(2);
    EXPECT_EQ(index.Total("Highscore", false, now), 2);
    EXPECT_FALSE(index.RowOf("Highscore", false, 2, now).has_value());
    // Rank 0 means the player has no place on the board.
    EXPECT_EQ(index.StandingOf("Highscore", false, 2, now).rank, 0);
    EXPECT_EQ(index.Players(), 2);
    EXPECT_EQ(index.Total("Nope", false, now), 0);
}

TEST_F(RankIndexTest, TheWeekIsEmptyOnceItEndsAndStartsAgainWithNewBests) {
    index.OnPlayerCreated(1, "A");
    index.OnPlayerCreated(2, "B");
    Best(1, 4, kMonday + 10, true);
    Best(2, 2, kMonday + 20, true);
    EXPECT_EQ(index.Total("Highscore", true, kMonday + kWeek - 1), 2);
    EXPECT_EQ(index.Total("Highscore", true, kMonday + kWeek), 0);
    EXPECT_EQ(index.StandingOf("Highscore", true, 1, kMonday + kWeek).of, 0);
    // Player 2's 1 is lower than the 2 of the week before, but it counts, because a new week's
    // best replaces an old week's whatever the scores.
    Best(2, 1, kMonday + kWeek + 5, true);
    EXPECT_EQ(index.Total("Highscore", true, kMonday + kWeek + 10), 1);
    EXPECT_EQ(index.StandingOf("Highscore", true, 2, kMonday + kWeek + 10).rank, 1);
    // A late report from the week before changes nothing.
    Best(1, 9, kMonday + 30, true);
    EXPECT_EQ(index.Total("Highscore", true, kMonday + kWeek + 10), 1);
}

TEST_F(RankIndexTest, AnUnverifiedBestIsOnlyItsPlayersOwnRow) {
    index.OnPlayerCreated(1, "A");
    index.OnPlayerCreated(2, "B");
    Best(1, 3, kMonday + 10);
    Best(2, 9, kMonday + 20, false, false);
    const Millis now = kMonday + 100;
    // Player 2's 9 is above player 1's 3, but it is unverified and so not counted in the total.
    EXPECT_EQ(index.Total("Highscore", false, now), 1);
    ASSERT_EQ(index.Rows("Highscore", false, 1, 10, now).size(), 1u);
    EXPECT_EQ(index.StandingOf("Highscore", false, 2, now).rank, 0);
    const std::optional<RankRow> own = index.RowOf("Highscore", false, 2, now);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->rank, 0);
    EXPECT_EQ(own->score, 9);
    EXPECT_FALSE(own->verified);
    // Proven, it ranks; a verified best that an unverified higher one replaces leaves the ranks.
    Best(2, 9, kMonday + 30);
    EXPECT_EQ(index.StandingOf("Highscore", false, 2, now).rank, 1);
    EXPECT_TRUE(index.RowOf("Highscore", false, 2, now)->verified);
    // Player 1's verified 3 gives way to an unverified 12, so player 1 leaves the ranks and only
    // player 2 is counted. Deleting player 2 next therefore empties the board.
    Best(1, 12, kMonday + 40, false, false);
    EXPECT_EQ(index.Total("Highscore", false, now), 1);
    index.OnPlayerDeleted(2);
    EXPECT_EQ(index.Total("Highscore", false, now), 0);
    // A server told to rank every best ranks it, and still says it is not verified.
    RankIndex all(true);
    all.OnPlayerCreated(1, "A");
    all.OnBestChanged({1, "Highscore", false, 9, kMonday + 20, 0, false});
    EXPECT_EQ(all.Total("Highscore", false, now), 1);
    EXPECT_EQ(all.RowOf("Highscore", false, 1, now)->rank, 1);
    EXPECT_FALSE(all.Rows("Highscore", false, 1, 10, now).front().verified);
}

TEST_F(RankIndexTest, HoldersCountEachPlayerOnceAndForgetDeletedPlayers) {
    index.OnPlayerCreated(1, "A");
    index.OnPlayerCreated(2, "B");
    index.OnUnlocked(1, "Tipsy");
    // The repeated unlock must not raise the count: players 1 and 2 make two holders, not three.
    index.OnUnlocked(1, "Tipsy");
    index.OnUnlocked(2, "Tipsy");
    index.OnUnlocked(2, "NotInTheCatalogue");
    EXPECT_EQ(index.Holders("Tipsy"), 2);
    index.OnPlayerDeleted(1);
    // The second deletion must change nothing, or the counts of holders and players would fall
    // below the one player left.
    index.OnPlayerDeleted(1);
    EXPECT_EQ(index.Holders("Tipsy"), 1);
    EXPECT_EQ(index.Players(), 1);
}

} // namespace
} // namespace bl::server::test
