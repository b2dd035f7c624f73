// The store contract, run against every store (StoreFactories): what a write leaves, what it answers,
// what the listener hears, and what survives a restart.

#include "StoreFactories.h"
#include "TestSupport.h"
#include "engine/services/wire/Wire.h"
#include "server/Secrets.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace bl::server::test {
namespace {

// Monday 2026-12-21 00:00 UTC, and a moment in that week.
constexpr Millis kMonday = 1797811200000;
// In milliseconds, like Millis: 604800 s * 1000 = 604800000.
constexpr Millis kWeek = 7 * 24 * 3600 * 1000LL;

// Gives each test a started store in a fresh folder, with helpers that turn the asynchronous
// writes into plain calls. The store may be stopped, reopened or replaced during a test, while the
// folder and the listener stay the same throughout.
class StoreTest : public ::testing::TestWithParam<StoreFactory> {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitSecrets());
        // Checks the premise of the week tests: a moment just after kMonday must belong to a week
        // that starts at kMonday.
        ASSERT_EQ(wire::WeekStart(kMonday + 1000), kMonday);
        Open();
    }
    // The pointer is null if opening failed. A test may have stopped the store already, so Stop
    // has to bear being called twice.
    void TearDown() override {
        if (store) {
            store->Stop();
        }
    }

    // The listener is attached before Start, so no change can slip past it. The same listener is
    // used on a reopen, so its lines run on from before.
    void Open() {
        store = GetParam().open(folder.String());
        ASSERT_TRUE(store);
        store->SetListener(&listener);
        std::string why;
        ASSERT_TRUE(store->Start(why)) << why;
    }

    // The old store is stopped and destroyed before the new one opens the same place, so what is
    // read afterwards comes from storage and not from the old object's memory.
    void Reopen() {
        store->Stop();
        store.reset();
        Open();
    }

    // A fault is recorded as a test failure and an empty record is returned, so the caller goes on
    // without an exception.
    PlayerRecord Create(const std::string& token, Millis created = kMonday) {
        NewPlayer player{NewPlayerId(), NewPlayerName(), HashToken(token), created};
        StoreResult<PlayerRecord> result = Await<PlayerRecord>(
            [&](Completion<PlayerRecord> done) { store->CreatePlayer(player, std::move(done)); });
        EXPECT_TRUE(result.Ok()) << result.fault.message;
        return result.value.value_or(PlayerRecord{});
    }

    ScoreOutcome Submit(PlayerKey player, int64_t score, const std::string& key, Millis now,
                        bool verified = false) {
        // The rank callback puts the best score where the overall rank belongs. That makes the
        // ranks traceable: a test can tell from allRank which outcome they were worked out for.
        ScoreWrite write{player, "Highscore", score, key, std::nullopt, now, [](const ScoreOutcome& o) {
                             return SubmitRanks{o.best, 1, 2, 3};
                         }};
        write.verified = verified;
        StoreResult<ScoreOutcome> result = Await<ScoreOutcome>(
            [&](Completion<ScoreOutcome> done) { store->SubmitScore(std::move(write), std::move(done)); });
        EXPECT_TRUE(result.Ok()) << result.fault.message;
        return result.value.value_or(ScoreOutcome{});
    }

    // Members are destroyed in reverse order: the store goes first, then the listener it points
    // to, and the folder with the database last.
    TempFolder folder;
    RecordingListener listener;
    std::unique_ptr<Store> store;
};

// What LoadSnapshot delivers, as sorted text lines.
class SnapshotLines final : public SnapshotSink {
public:
    // The name is left out because it is generated and would make the expected lines
    // unpredictable.
    void OnPlayer(PlayerKey player, std::string_view) override {
        lines.push_back("player " + std::to_string(player));
    }
    // A line reads "best 1 week 5 at 1797811200400", with " verified" at the end only for a proven
    // score.
    void OnBest(const BestRecord& b) override {
        lines.push_back("best " + std::to_string(b.player) + (b.week ? " week " : " all ") +
                        std::to_string(b.score) + " at " + std::to_string(b.reachedAt) +
                        (b.verified ? " verified" : ""));
    }
    void OnUnlock(PlayerKey player, std::string_view a) override {
        lines.push_back("unlock " + std::to_string(player) + " " + std::string(a));
    }
    // Tests compare the content and not the order of delivery. Sorting as text puts "best" before
    // "player" before "unlock", and "all" before "week" for the same player, which is the order
    // the expected lists are written in.
    std::vector<std::string> Sorted() {
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    std::vector<std::string> lines;
};

TEST_P(StoreTest, PlayerIsFoundByTokenHashUntilDeleted) {
    const PlayerRecord alice = Create("alice-token-0123456789abcdef");
    const PlayerRecord bob = Create("bob-token-0123456789abcdef");
    EXPECT_LT(alice.key, bob.key);
    const auto found = store->FindPlayerByToken(HashToken("alice-token-0123456789abcdef"));
    ASSERT_TRUE(found.Ok());
    // There are two layers: the outer value says that the lookup worked, the inner one whether a
    // player was found. An unknown token is therefore a success with an empty inner value, not a
    // fault.
    ASSERT_TRUE(found.value->has_value());
    EXPECT_EQ((*found.value)->id, alice.id);
    EXPECT_EQ((*found.value)->name, alice.name);
    EXPECT_EQ((*found.value)->created, kMonday);
    EXPECT_FALSE(store->FindPlayerByToken(HashToken("forged-token-0123456789abcd")).value->has_value());

    Submit(alice.key, 4, "k1", kMonday + 10);
    ASSERT_TRUE(Await<UnlockOutcome>([&](Completion<UnlockOutcome> done) {
                    store->UnlockAchievement({alice.key, "Tipsy", "u1", kMonday + 20}, std::move(done));
                }).Ok());
    // Alice has a score and an unlock by now, so the checks below show that deletion takes these
    // along with the token, and that Bob is left alone.
    ASSERT_TRUE(Await<Done>([&](Completion<Done> done) {
                    store->DeletePlayer({alice.key, {NewReceipt(), kMonday + 30}}, std::move(done));
                }).Ok());
    EXPECT_FALSE(store->FindPlayerByToken(HashToken("alice-token-0123456789abcdef")).value->has_value());
    EXPECT_TRUE(store->Unlocks(alice.key).value->empty());
    SnapshotLines snapshot;
    ASSERT_TRUE(store->LoadSnapshot(snapshot, kMonday + 40).Ok());
    EXPECT_EQ(snapshot.Sorted(), std::vector<std::string>{"player " + std::to_string(bob.key)});
    // A write for the deleted player changes nothing.
    EXPECT_TRUE(Submit(alice.key, 9, "k2", kMonday + 50).playerGone);
    const std::vector<std::string> lines = listener.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "deleted " + std::to_string(alice.key)), 1);
}

TEST_P(StoreTest, SubmissionKeepsTheBestAndARepeatedKeyAnswersTheFirstAnswer) {
    const PlayerRecord p = Create("player-token-0123456789abcd");
    const std::string k = std::to_string(p.key);
    struct Step {
        int64_t score;
        std::string key;
        Millis at;
        int64_t best;
        bool improved;
        bool repeated;
    };
    // The scores fall in one week, so the week best moves together with the overall best. In the
    // last row 9 would beat the 5 reached by "d", yet the answer is best 3 and improved, exactly
    // as "a" was answered the first time.
    const std::vector<Step> steps{
        {3, "a", kMonday + 100, 3, true, false},
        {2, "b", kMonday + 200, 3, false, false},
        {3, "c", kMonday + 300, 3, false, false}, // equal: the first time it was reached stays
        {5, "d", kMonday + 400, 5, true, false},
        {9, "a", kMonday + 500, 3, true, true}, // the first key again: its first answer, nothing changed
    };
    for (const Step& step : steps) {
        const ScoreOutcome outcome = Submit(p.key, step.score, step.key, step.at);
        EXPECT_EQ(outcome.best, step.best) << step.key;
        EXPECT_EQ(outcome.improved, step.improved) << step.key;
        EXPECT_EQ(outcome.repeated, step.repeated) << step.key;
        // The ranks stored with the key come back with the repeat.
        EXPECT_EQ(outcome.ranks.allRank, step.best) << step.key;
    }
    // Only the 3 of "a" and the 5 of "d" are reported, each as an overall and then a week best.
    // The lower, the equal and the repeated submission stay silent, or a listener would count
    // changes that never happened.
    EXPECT_EQ(listener.Lines(),
              (std::vector<std::string>{"created " + k + " " + p.name, "best " + k + " Highscore all 3",
                                        "best " + k + " Highscore week 3", "best " + k + " Highscore all 5",
                                        "best " + k + " Highscore week 5"}));
    SnapshotLines snapshot;
    ASSERT_TRUE(store->LoadSnapshot(snapshot, kMonday + 600).Ok());
    EXPECT_EQ(snapshot.Sorted(),
              (std::vector<std::string>{"best " + k + " all 5 at " + std::to_string(kMonday + 400),
                                        "best " + k + " week 5 at " + std::to_string(kMonday + 400),
                                        "player " + k}));
}

TEST_P(StoreTest, AVerifiedSubmissionProvesAnEqualBestAndNothingElseReplacesIt) {
    const PlayerRecord p = Create("player-token-0123456789abcd");
    const std::string k = std::to_string(p.key);
    struct Step {
        int64_t score;
        bool verified;
        std::string key;
        bool improved;
    };
    // Proof counts only at an equal or higher score. Step "b" is an improvement although the
    // number stays 4, because it adds the proof and moves the time the best was reached.
    const std::vector<Step> steps{
        {4, false, "a", true},  // a best without proof is kept
        {4, true, "b", true},   // the same score proven: the best is now verified, reached now
        {4, false, "c", false}, // unproven again changes nothing
        {3, true, "d", false},  // a lower proven score changes nothing
    };
    // Step i is sent at 100 * (i + 1) ms, so "b" (i = 1) falls at +200, the time expected in the
    // snapshot.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ScoreOutcome outcome = Submit(p.key, steps[i].score, steps[i].key,
                                            kMonday + 100 * static_cast<Millis>(i + 1), steps[i].verified);
        EXPECT_EQ(outcome.best, 4) << steps[i].key;
        EXPECT_EQ(outcome.improved, steps[i].improved) << steps[i].key;
    }
    const std::vector<std::string> expected{
        "best " + k + " all 4 at " + std::to_string(kMonday + 200) + " verified",
        "best " + k + " week 4 at " + std::to_string(kMonday + 200) + " verified", "player " + k};
    SnapshotLines snapshot;
    ASSERT_TRUE(store->LoadSnapshot(snapshot, kMonday + 600).Ok());
    EXPECT_EQ(snapshot.Sorted(), expected);
    // The same lines must come back from storage, which shows that the proof and its time are
    // saved and not just held in memory.
    Reopen();
    SnapshotLines reopened;
    ASSERT_TRUE(store->LoadSnapshot(reopened, kMonday + 600).Ok());
    EXPECT_EQ(reopened.Sorted(), expected);
}

TEST_P(StoreTest, WeekBestStartsAgainWhenTheWeekTurns) {
    const PlayerRecord p = Create("player-token-0123456789abcd");
    Submit(p.key, 7, "a", kMonday + 100);
    // The best and the improved flag speak of the overall best, so 2 against 7 improves nothing.
    // It is still the first score of the new week, and the listener hears it as the week best.
    const ScoreOutcome next = Submit(p.key, 2, "b", kMonday + kWeek + 100);
    EXPECT_EQ(next.best, 7);
    EXPECT_FALSE(next.improved);
    const std::string k = std::to_string(p.key);
    EXPECT_EQ(listener.Lines().back(), "best " + k + " Highscore week 2");
    SnapshotLines thisWeek;
    // The time passed in decides which week counts: the 7 keeps its place as overall best from the
    // first week, but only the 2 is a week best now.
    ASSERT_TRUE(store->LoadSnapshot(thisWeek, kMonday + kWeek + 200).Ok());
    EXPECT_EQ(thisWeek.Sorted(),
              (std::vector<std::string>{"best " + k + " all 7 at " + std::to_string(kMonday + 100),
                                        "best " + k + " week 2 at " + std::to_string(kMonday + kWeek + 100),
                                        "player " + k}));
    // A week later still, nobody has a week best.
    SnapshotLines later;
    // Two weeks and 1 ms on, the 2 has expired as well. What is left is the player and the overall
    // best.
    ASSERT_TRUE(store->LoadSnapshot(later, kMonday + 2 * kWeek + 1).Ok());
    EXPECT_EQ(later.Sorted().size(), 2u);
}

TEST_P(StoreTest, UnlockIsNewOnceAndKeepsTheFirstTime) {
    const PlayerRecord p = Create("player-token-0123456789abcd");
    // The unlocks share one key, and "Wasted" is still stored after "Tipsy". What makes an unlock
    // a repeat is the player and the achievement, not the key. A fault makes value() throw and so
    // fails the test.
    auto unlock = [&](const std::string& id, Millis at) {
        return Await<UnlockOutcome>([&](Completion<UnlockOutcome> done) {
                   store->UnlockAchievement({p.key, id, "key", at}, std::move(done));
               })
            .value.value();
    };
    const UnlockOutcome first = unlock("Tipsy", kMonday + 1);
    const UnlockOutcome again = unlock("Tipsy", kMonday + 2);
    EXPECT_TRUE(first.newly);
    EXPECT_FALSE(again.newly);
    // The repeat answers the stored time, +1, and not its own, +2.
    EXPECT_EQ(again.unlockedAt, kMonday + 1);
    unlock("Wasted", kMonday + 3);
    std::vector<UnlockRecord> unlocks = store->Unlocks(p.key).value.value();
    ASSERT_EQ(unlocks.size(), 2u);
    // The store's order is not part of what is tested, so the records are sorted before they are
    // read by position.
    std::sort(unlocks.begin(), unlocks.end(), [](auto& a, auto& b) { return a.achievement < b.achievement; });
    EXPECT_EQ(unlocks[0].achievement, "Tipsy");
    EXPECT_EQ(unlocks[0].unlockedAt, kMonday + 1);
    const std::vector<std::string> lines = listener.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "unlocked " + std::to_string(p.key) + " Tipsy"), 1);
}

TEST_P(StoreTest, EventsAreStoredAndDeletedByAnalyticsId) {
    // Answers the number of events stored, as erase below answers the number removed.
    auto add = [&](const std::string& id, std::vector<StoredEvent> events) {
        return Await<int64_t>([&](Completion<int64_t> done) {
                   store->AddEvents({id, std::move(events), kMonday}, std::move(done));
               })
            .value.value();
    };
    auto erase = [&](const std::string& id) {
        return Await<int64_t>([&](Completion<int64_t> done) {
                   store->DeleteEvents({id, {NewReceipt(), kMonday}}, std::move(done));
               })
            .value.value();
    };
    EXPECT_EQ(add("a_one", {{"levelStart", 1, R"({"level":1})"},
                            {"levelEnd", 2, R"({"level":1})"},
                            {"sessionStart", 3, "{}"}}),
              3);
    EXPECT_EQ(add("a_two", {{"levelStart", 4, R"({"level":2})"}}), 1);
    EXPECT_EQ(erase("a_one"), 3);
    // Deleting again, or for an id that never sent anything, is a success with a count of 0 and
    // not a fault.
    EXPECT_EQ(erase("a_one"), 0);
    EXPECT_EQ(erase("a_unknown"), 0);
    std::vector<std::string> seen;
    // The events of "a_one" are gone by now, so only the levelStart of "a_two" matches the two
    // names asked for, with its JSON text unchanged.
    ASSERT_TRUE(store
                    ->ForEachEvent({"levelStart", "levelEnd"},
                                   [&](const StoredEvent& e) { seen.push_back(e.name + " " + e.fieldsJson); })
                    .Ok());
    EXPECT_EQ(seen, std::vector<std::string>{R"(levelStart {"level":2})"});
}

TEST_P(StoreTest, AcknowledgedWritesSurviveARestart) {
    const PlayerRecord p = Create("player-token-0123456789abcd");
    Submit(p.key, 6, "a", kMonday + 100);
    // No pause or flush comes before this: once a write has been answered, it must be in storage.
    Reopen();
    const auto found = store->FindPlayerByToken(HashToken("player-token-0123456789abcd"));
    ASSERT_TRUE(found.Ok() && found.value->has_value());
    // The key is remembered across the restart too.
    const ScoreOutcome repeat = Submit(p.key, 1, "a", kMonday + 200);
    EXPECT_TRUE(repeat.repeated);
    EXPECT_EQ(repeat.best, 6);
    // A second player gets a new key after the restart, never a reused one.
    EXPECT_GT(Create("second-token-0123456789abcd").key, p.key);
}

// Four threads send 50 scores each to one player. Every submission must complete exactly once
// without a fault, the observer must have seen every write, and the highest score must be what
// remains.
TEST_P(StoreTest, ConcurrentWritesEachCompleteOnceInBatches) {
    std::atomic<std::size_t> batches{0}, writes{0};
    // The fixture's store is already running, so it is replaced by one that gets its observer
    // before Start. That way the very first write is counted too.
    store->Stop();
    store = GetParam().open(folder.String());
    store->SetListener(&listener);
    store->SetBatchObserver([&](std::size_t n) {
        ++batches;
        writes += n;
    });
    std::string why;
    ASSERT_TRUE(store->Start(why)) << why;
    const PlayerRecord p = Create("player-token-0123456789abcd");
    constexpr int kThreads = 4, kEach = 50;
    // Atomic because completions may run on another thread than the one that reads the totals.
    std::atomic<int> completed{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // t * 50 + i runs from 0 to 199, so the remainder covers 0 to 15 and the highest
                // score is 15. The keys, "k0_0" to "k3_49", are all different, so no submission is
                // answered as a repeat.
                const int64_t score = (t * kEach + i) % 16;
                store->SubmitScore({p.key, "Highscore", score,
                                    "k" + std::to_string(t) + "_" + std::to_string(i), std::nullopt,
                                    kMonday + 1000 + t * kEach + i, nullptr},
                                   [&](StoreResult<ScoreOutcome> r) { ++(r.Ok() ? completed : failed); });
            }
        });
    }
    // Joining only means that the writes are handed over; their completions may still be due. The
    // totals are read after Stop for that reason.
    for (std::thread& thread : threads) {
        thread.join();
    }
    store->Stop(); // commits what is queued and completes everything
    EXPECT_EQ(completed.load(), kThreads * kEach);
    EXPECT_EQ(failed.load(), 0);
    // 4 * 50 submissions and the one that created the player: 201 writes.
    EXPECT_EQ(writes.load(), static_cast<std::size_t>(kThreads * kEach + 1));
    // How many writes share a batch depends on timing, so only the upper limit, one batch per
    // write, is checked.
    EXPECT_LE(batches.load(), writes.load());
    store.reset();
    Open();
    // A score of 0 cannot beat anything, so this submission just reads back the best that was
    // stored: 15.
    const ScoreOutcome best = Submit(p.key, 0, "last", kMonday + 5000);
    EXPECT_EQ(best.best, 15);
}

// After Stop a write must still call its completion, with a fault, so that a caller is not left
// waiting.
TEST_P(StoreTest, AStoppedStoreRefusesWritesAsFaults) {
    store->Stop();
    const StoreResult<PlayerRecord> result = Await<PlayerRecord>([&](Completion<PlayerRecord> done) {
        store->CreatePlayer({NewPlayerId(), "x", HashToken("t"), kMonday}, std::move(done));
    });
    EXPECT_FALSE(result.Ok());
    EXPECT_FALSE(store->Healthy());
}

// Runs every test above once per factory. The factory's name ends the test's name, as in
// "/sqlite", so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::ValuesIn(StoreFactories()),
                         [](const ::testing::TestParamInfo<StoreFactory>& param) {
                             return param.param.name;
                         });

} // namespace
} // namespace bl::server::test
