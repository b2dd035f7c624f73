/*
 * Checks how committed changes travel between nodes as text payloads, and how a node merges what
 * it hears with what it wrote itself. EncodeChanges turns a batch into one or more payloads that
 * DecodeChanges must read back without loss, or refuse when malformed. The ChangeRelay tests
 * follow one path: ReportLocal tells the listener of a local write at once, then OnPayload brings
 * in the notifications, the node's own included. The node name and batch number in a payload are
 * what tie a notification to the local write it confirms.
 */
#include "server/postgres/PgChanges.h"
#include "tests/postgres/RecordingListener.h"

#include <gtest/gtest.h>

namespace bl::server::pg {
namespace {

// The player goes in twice, as the change's subject and inside the record, because the decoder has
// to fill both. All-time rows leave weekStart at 0; weekly rows pass the start of their week.
Change Best(PlayerKey player, bool week, int64_t score, Millis reached, Millis weekStart = 0,
            bool verified = false) {
    return Change{Change::Kind::Best,
                  player,
                  {},
                  BestRecord{player, "Highscore", week, score, reached, weekStart, verified}};
}

TEST(PgChanges, PayloadsCarryEveryKindOfChangeAndSplitUnderTheLimit) {
    std::vector<Change> changes = {
        Change{Change::Kind::Created, 7, "Captain Gull 4821", {}},
        Best(7, false, 15, 1766730813120),
        Best(7, true, 3, 1766730813121, 1766361600000),
        Best(8, false, 15, 1766730813122, 0, true),
        Best(8, true, 15, 1766730813122, 1766361600000, true),
        Change{Change::Kind::Unlocked, 7, "BeattheGame", {}},
        Change{Change::Kind::Deleted, 9, {}, {}},
    };
    // Seven changes cover the kinds and flags; these 400 more make the batch too large for one
    // payload, so the split is really exercised.
    for (int i = 0; i < 400; ++i) {
        changes.push_back(Best(100 + i, false, i % 16, 1766730813000 + i));
    }
    const std::vector<std::string> payloads = EncodeChanges("node1", 42, changes);
    ASSERT_GT(payloads.size(), 1u);
    // Payloads are decoded one by one and joined in the order they were encoded, so comparing by
    // index also proves that the split neither reorders, drops nor repeats a change.
    std::vector<Change> decoded;
    for (const std::string& payload : payloads) {
        EXPECT_LT(payload.size(), kMaxPayloadBytes);
        const std::optional<ChangeMessage> message = DecodeChanges(payload);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->node, "node1");
        EXPECT_EQ(message->batch, 42u);
        decoded.insert(decoded.end(), message->changes.begin(), message->changes.end());
    }
    ASSERT_EQ(decoded.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(decoded[i].kind, changes[i].kind) << i;
        EXPECT_EQ(decoded[i].player, changes[i].player) << i;
        EXPECT_EQ(decoded[i].text, changes[i].text) << i;
        // Other kinds carry no record, so their best is left out of the comparison.
        if (changes[i].kind == Change::Kind::Best) {
            EXPECT_EQ(decoded[i].best.board, changes[i].best.board) << i;
            EXPECT_EQ(decoded[i].best.week, changes[i].best.week) << i;
            EXPECT_EQ(decoded[i].best.score, changes[i].best.score) << i;
            EXPECT_EQ(decoded[i].best.reachedAt, changes[i].best.reachedAt) << i;
            EXPECT_EQ(decoded[i].best.weekStart, changes[i].best.weekStart) << i;
            EXPECT_EQ(decoded[i].best.player, changes[i].player) << i;
            EXPECT_EQ(decoded[i].best.verified, changes[i].best.verified) << i;
        }
    }
}

TEST(PgChanges, PayloadsThisBuildDidNotWriteAreRefused) {
    // In turn: nothing, no header, no batch number, a batch that is not a number, too few fields,
    // an unknown kind, trailing text, a player that is not a number, and an unlock without a name.
    for (const char* payload : {"", "hello", "N node", "N node x", "N node 1\nB 7 0 15", "N node 1\nX 7",
                                "N node 1\nD 7 extra", "N node 1\nB x 0 1 2 3 Highscore", "N node 1\nU 7 "}) {
        EXPECT_FALSE(DecodeChanges(payload)) << payload;
    }
}

// Another node's older write of a row reaches this node after this node's own newer write of it: the
// older one must not win. Once this node's own notification is back, the other node's changes apply.
TEST(PgChanges, AnOtherNodesOlderChangeDoesNotOverwriteThisNodesNewerOne) {
    test::RecordingListener listener;
    ChangeRelay relay("here", &listener);
    relay.ReportLocal(5, Best(7, false, 12, 2000));
    // Player 7's score of 9 from time 1000 is older than the local 12 from 2000 and is dropped,
    // while player 8's row in the same payload passes: the guard works by row, not by payload.
    relay.OnPayload(EncodeChanges("there", 80, {Best(7, false, 9, 1000), Best(8, false, 3, 1000)})[0]);
    EXPECT_EQ(listener.Lines(), (std::vector<std::string>{"best 7 all 12 2000", "best 8 all 3 1000"}));

    // Batch 5 is the number given to ReportLocal, so this payload ends the guard on player 7's
    // row.
    relay.OnPayload(EncodeChanges("here", 5, {Best(7, false, 12, 2000)})[0]);
    EXPECT_EQ(relay.Guarded(), 0u);
    relay.OnPayload(EncodeChanges("there", 81, {Best(7, false, 14, 3000)})[0]);
    EXPECT_EQ(listener.Lines().back(), "best 7 all 14 3000");
}

TEST(PgChanges, AChangeOfAPlayerThisNodeDeletedIsDroppedUntilTheDeletionIsBack) {
    test::RecordingListener listener;
    ChangeRelay relay("here", &listener);
    relay.ReportLocal(3, Change{Change::Kind::Deleted, 7, {}, {}});
    relay.OnPayload(
        EncodeChanges("there", 9,
                      {Best(7, true, 4, 1000, 500), Change{Change::Kind::Unlocked, 7, "Tipsy", {}},
                       Change{Change::Kind::Deleted, 7, {}, {}}})[0]);
    // The first line comes from ReportLocal, the second from the other node's own deletion, which
    // still passes. The best and the unlock sent before it are dropped, or a deleted player would
    // reappear.
    EXPECT_EQ(listener.Lines(), (std::vector<std::string>{"deleted 7", "deleted 7"}));
}

TEST(PgChanges, ThisNodesOwnNotificationsAreNotReportedTwice) {
    test::RecordingListener listener;
    ChangeRelay relay("here", &listener);
    relay.ReportLocal(1, Change{Change::Kind::Created, 7, "Captain Gull 4821", {}});
    // Same node and batch as the local report, so it confirms that report and adds no second line.
    relay.OnPayload(EncodeChanges("here", 1, {Change{Change::Kind::Created, 7, "Captain Gull 4821", {}}})[0]);
    EXPECT_EQ(listener.Lines(), (std::vector<std::string>{"created 7 Captain Gull 4821"}));
}

} // namespace
} // namespace bl::server::pg
