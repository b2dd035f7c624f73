// The PostgreSQL store's own behaviour: migrations, an unreachable database, and several nodes over one
// database. (What every store does is tested for both stores by the server's store tests.)

#include "server/TokenCache.h"
#include "server/postgres/PgSchema.h"
#include "server/postgres/PgStore.h"
#include "tests/postgres/RecordingListener.h"
#include "tests/support/TempPostgres.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace bl::server::pg {
namespace {

using namespace std::chrono_literals;

// One server for the whole program; each test takes a database of its own.
test::TempPostgres& Server() {
    // Started on first use and kept until the program exits, so a test that stops it must start it
    // again for the tests that follow.
    static test::TempPostgres server;
    return server;
}

// Makes an empty database and returns its URL, or an empty string when the server cannot be
// reached. The counter lasts as long as the program, so names run t1, t2, t3 and no two tests
// share tables.
std::string FreshDatabase() {
    static int count = 0;
    const std::string name = "t" + std::to_string(++count);
    PgStatus status;
    auto admin = PgConnection::Open(Server().Url(), status);
    EXPECT_TRUE(admin) << status.message;
    if (!admin) {
        return {};
    }
    // CREATE DATABASE takes no bound parameters, so the name has to be quoted into the statement's
    // text.
    const std::string create = "CREATE DATABASE " + QuoteIdentifier(admin->Raw(), name);
    EXPECT_TRUE(admin->ExecScript(status, create.c_str())) << status.message;
    const std::string& url = Server().Url();
    // The database is the last part of the URL's path: what follows the last slash is replaced by
    // the new name.
    return url.substr(0, url.rfind('/') + 1) + name;
}

// Turns a store call that answers through a callback into one that blocks for its result. T has to
// be named by the caller, since it cannot be deduced from a lambda.
template <typename T>
StoreResult<T> Wait(const std::function<void(Completion<T>)>& call) {
    // Shared with the callback, so that an answer arriving after the wait has timed out still
    // finds a promise to set, though this function has returned.
    auto promise = std::make_shared<std::promise<StoreResult<T>>>();
    std::future<StoreResult<T>> future = promise->get_future();
    call([promise](StoreResult<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "the store did not answer within 30 s";
        return StoreResult<T>::Failure("no answer");
    }
    return future.get();
}

StoreResult<PlayerRecord> Create(Store& store, const std::string& id, Millis now = 1766730813000) {
    return Wait<PlayerRecord>([&](Completion<PlayerRecord> done) {
        // The token hash is the id's last character 32 times, so "p2" gets 32 times '2'. Tests
        // that look a player up by token rebuild it that way, and two ids with the same ending
        // would collide within one database.
        store.CreatePlayer(NewPlayer{id, "Captain " + id, std::string(32, static_cast<char>(id.back())), now},
                           std::move(done));
    });
}

StoreResult<ScoreOutcome> Submit(Store& store, PlayerKey player, int64_t score, const std::string& key,
                                 Millis now = 1766730813000) {
    return Wait<ScoreOutcome>([&](Completion<ScoreOutcome> done) {
        store.SubmitScore(ScoreWrite{player, "Highscore", score, key, std::nullopt, now, nullptr},
                          std::move(done));
    });
}

// Polls for what another thread brings about: 200 tries 25 ms apart, about 5 s, then one last
// look. The condition may run many times, so it should only read.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(25ms);
    }
    return condition();
}

class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a machine without a
        // working server reports the server's error rather than a string of failed connections.
        ASSERT_TRUE(Server().Ok()) << Server().Error();
        _url = FreshDatabase();
    }
    std::string _url;
};

// The writer sends a batch's statements together: the answers come back in order, and the first failure
// stops the rest, leaves the connection usable and says which statement it was.
TEST_F(PgStoreTest, APipelineAnswersInOrderAndStopsAtItsFirstFailure) {
    PgStatus status;
    std::unique_ptr<PgConnection> db = PgConnection::Open(_url, status);
    ASSERT_TRUE(db) << status.message;
    ASSERT_TRUE(db->ExecScript(status, "CREATE TABLE t (x BIGINT PRIMARY KEY)")) << status.message;
    // Starts at a value that is no statement's index, so the 2 expected below must have been
    // written by the pipeline.
    std::size_t failedAt = 99;
    const std::optional<std::vector<PgResult>> ran =
        db->Pipeline(status,
                     {{"BEGIN", {}},
                      {"INSERT INTO t VALUES ($1)", {int64_t{1}}},
                      {"SELECT x * 10 FROM t WHERE x = $1", {int64_t{1}}},
                      {"COMMIT", {}}},
                     failedAt);
    ASSERT_TRUE(ran) << status.message;
    ASSERT_EQ(ran->size(), 4u);
    // BEGIN and COMMIT have results of their own, which puts the SELECT at index 2. It sees the
    // row inserted just before it: 1 * 10 = 10.
    EXPECT_EQ((*ran)[2].Int(0, 0), 10);

    // The first pipeline committed x = 1, so index 1 (x = 2) succeeds, index 2 repeats the key and
    // fails, and the insert of 3 and the COMMIT are not carried out.
    const std::optional<std::vector<PgResult>> failed =
        db->Pipeline(status,
                     {{"BEGIN", {}},
                      {"INSERT INTO t VALUES ($1)", {int64_t{2}}},
                      {"INSERT INTO t VALUES ($1)", {int64_t{1}}},
                      {"INSERT INTO t VALUES ($1)", {int64_t{3}}},
                      {"COMMIT", {}}},
                     failedAt);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failedAt, 2u);
    EXPECT_EQ(status.failure, PgFailure::Duplicate);
    // The failed transaction is still open, and PostgreSQL refuses other statements in it until it
    // is rolled back. The rollback also undoes x = 2, which leaves the one row counted below.
    ASSERT_TRUE(db->ExecScript(status, "ROLLBACK")) << status.message;
    const std::optional<PgResult> rows = db->Exec(status, "SELECT count(*) FROM t");
    ASSERT_TRUE(rows) << status.message;
    EXPECT_EQ(rows->Int(0, 0), 1);
}

TEST_F(PgStoreTest, MigrationsRunOnceEvenWhenNodesStartTogether) {
    std::vector<std::unique_ptr<PgStore>> stores;
    std::vector<std::thread> starts;
    std::vector<std::string> why(3);
    // char rather than bool: std::vector<bool> packs its elements into shared bytes, and threads
    // writing neighbouring flags would race. Both vectors have their full size before a thread
    // starts, so no element moves.
    std::vector<char> started(3, 0);
    // The stores are built first and started in a loop of their own, so that the three starts
    // overlap as closely as possible.
    for (int i = 0; i < 3; ++i) {
        stores.push_back(std::make_unique<PgStore>(_url));
    }
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value, because the loop goes on changing it while the thread
        // runs.
        starts.emplace_back([&, i] { started[i] = stores[i]->Start(why[i]) ? 1 : 0; });
    }
    for (std::thread& t : starts) {
        t.join();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(started[i]) << why[i];
    }
    PgStatus status;
    auto db = PgConnection::Open(_url, status);
    ASSERT_TRUE(db);
    auto versions = db->Exec(status, "SELECT count(*), max(version) FROM schema_migrations");
    ASSERT_TRUE(versions) << status.message;
    // Count and highest version must both equal SchemaVersion(): a migration recorded twice would
    // raise the count, and a skipped one would lower it.
    EXPECT_EQ(versions->Int(0, 0), SchemaVersion());
    EXPECT_EQ(versions->Int(0, 1), SchemaVersion());

    // A database that a newer build has migrated is left alone.
    ASSERT_TRUE(db->Exec(status, "INSERT INTO schema_migrations (version) VALUES ($1)", SchemaVersion() + 1));
    // The row added above puts the database one version ahead of this build. Start must refuse it
    // and say why, rather than run against tables it does not know.
    PgStore older(_url);
    std::string refused;
    EXPECT_FALSE(older.Start(refused));
    EXPECT_NE(refused.find("newer"), std::string::npos) << refused;
}

TEST_F(PgStoreTest, AWriteIsAnsweredOnlyOnceCommittedAndARepeatedKeyChangesNothing) {
    PgStore store(_url);
    std::string why;
    ASSERT_TRUE(store.Start(why)) << why;
    const StoreResult<PlayerRecord> player = Create(store, "p1");
    ASSERT_TRUE(player.Ok()) << player.fault.message;
    const StoreResult<ScoreOutcome> first = Submit(store, player.value->key, 4, "k1");
    ASSERT_TRUE(first.Ok()) << first.fault.message;
    EXPECT_TRUE(first.value->improved);

    // Committed: a connection of its own sees it.
    PgStatus status;
    auto db = PgConnection::Open(_url, status);
    ASSERT_TRUE(db);
    auto best = db->Exec(status, "SELECT all_score FROM bests WHERE player = $1", player.value->key);
    ASSERT_TRUE(best && best->Rows() == 1) << status.message;
    EXPECT_EQ(best->Int(0, 0), 4);

    // The key is the first submission's but the score is higher. The answer has to be the stored
    // one, best 4, and the 9 must not reach the row, which is read again below.
    const StoreResult<ScoreOutcome> again = Submit(store, player.value->key, 9, "k1");
    ASSERT_TRUE(again.Ok());
    EXPECT_TRUE(again.value->repeated);
    EXPECT_EQ(again.value->best, 4);
    best = db->Exec(status, "SELECT all_score FROM bests WHERE player = $1", player.value->key);
    EXPECT_EQ(best->Int(0, 0), 4);
}

// Submissions queued together run in one call; a key sent twice, in one batch or two, answers its first
// answer both times and is stored once.
TEST_F(PgStoreTest, AKeySentTwiceInQuickSuccessionAnswersTheSameAndIsStoredOnce) {
    PgStore store(_url);
    std::string why;
    ASSERT_TRUE(store.Start(why)) << why;
    const StoreResult<PlayerRecord> player = Create(store, "p4");
    ASSERT_TRUE(player.Ok());
    constexpr int kKeys = 60;
    std::vector<std::future<StoreResult<ScoreOutcome>>> answers;
    // Keys come in pairs: 0 and 1 both send "k0", 2 and 3 send "k1", up to "k59", 120 submissions
    // in all. None is waited for here, so they pile up and are handled in batches.
    for (int i = 0; i < 2 * kKeys; ++i) {
        auto promise = std::make_shared<std::promise<StoreResult<ScoreOutcome>>>();
        answers.push_back(promise->get_future());
        const int key = i / 2;
        // Here the ranks come from a function given with the write. It answers with the key's own
        // number, so a rank found later shows which submission it belongs to.
        store.SubmitScore(ScoreWrite{player.value->key, "Highscore", key % 16, "k" + std::to_string(key),
                                     std::nullopt, 1766730813000 + i,
                                     [key](const ScoreOutcome&) {
                                         return SubmitRanks{key, 1, key, 1};
                                     }},
                          [promise](StoreResult<ScoreOutcome> r) { promise->set_value(std::move(r)); });
    }
    for (int key = 0; key < kKeys; ++key) {
        ASSERT_EQ(answers[2 * key].wait_for(30s), std::future_status::ready);
        ASSERT_EQ(answers[2 * key + 1].wait_for(30s), std::future_status::ready);
        // A future gives its result up once, so both answers of a pair are taken into locals
        // before they are compared.
        const StoreResult<ScoreOutcome> first = answers[2 * key].get();
        const StoreResult<ScoreOutcome> second = answers[2 * key + 1].get();
        ASSERT_TRUE(first.Ok() && second.Ok());
        // The copy sent first must be the one that counts, and the second must be the repeat, so
        // the store has to keep the order in which submissions were queued.
        EXPECT_FALSE(first.value->repeated) << key;
        EXPECT_TRUE(second.value->repeated) << key;
        EXPECT_EQ(second.value->best, first.value->best) << key;
        EXPECT_EQ(second.value->improved, first.value->improved) << key;
        EXPECT_EQ(second.value->ranks.allRank, key) << key;
    }
    PgStatus status;
    auto db = PgConnection::Open(_url, status);
    ASSERT_TRUE(db);
    auto stored = db->Exec(status, "SELECT count(*), max(all_rank) FROM submissions");
    ASSERT_TRUE(stored) << status.message;
    // 60 rows for 120 submissions. The ranks ran from 0 to 59, so the highest one stored is 59.
    EXPECT_EQ(stored->Int(0, 0), kKeys);
    EXPECT_EQ(stored->Int(0, 1), kKeys - 1);
}

TEST_F(PgStoreTest, AnUnreachableDatabaseFailsWritesAndReadsAtOnceAndTheStoreReconnects) {
    PgStore store(_url);
    test::RecordingListener listener;
    store.SetListener(&listener);
    std::string why;
    ASSERT_TRUE(store.Start(why)) << why;
    const StoreResult<PlayerRecord> player = Create(store, "p2");
    ASSERT_TRUE(player.Ok());

    ASSERT_TRUE(Server().Stop());
    // One clock covers the write, the read and the health check. The limit of 15 s is below the 30
    // s of Wait, so a call that merely hangs until Wait gives up fails the test too.
    const auto before = std::chrono::steady_clock::now();
    const StoreResult<ScoreOutcome> refused = Submit(store, player.value->key, 7, "k2");
    EXPECT_FALSE(refused.Ok());
    // The token hash that Create made for "p2". The player exists, so the lookup must report a
    // failure and not an empty result.
    EXPECT_FALSE(store.FindPlayerByToken(std::string(32, '2')).Ok());
    EXPECT_FALSE(store.Healthy());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);

    ASSERT_TRUE(Server().Start());
    EXPECT_TRUE(Eventually([&] { return store.Healthy(); }));
    // The refused score is sent again under the same key, as a client would retry it. Whichever
    // way the first attempt ended, the score counts once and the best is 7.
    const StoreResult<ScoreOutcome> accepted = Submit(store, player.value->key, 7, "k2");
    ASSERT_TRUE(accepted.Ok()) << accepted.fault.message;
    EXPECT_EQ(accepted.value->best, 7);
    EXPECT_TRUE(accepted.value->improved);
    // The notification connection came back too, and the index was asked to catch up.
    EXPECT_TRUE(Eventually([&] { return listener.Heard("resync"); }));

    // A restart while the store is idle costs no write: the first one after it reconnects and goes on.
    ASSERT_TRUE(Server().Stop());
    ASSERT_TRUE(Server().Start());
    const StoreResult<ScoreOutcome> afterRestart = Submit(store, player.value->key, 9, "k3");
    ASSERT_TRUE(afterRestart.Ok()) << afterRestart.fault.message;
    EXPECT_EQ(afterRestart.value->best, 9);
}

TEST_F(PgStoreTest, EveryNodeHearsTheChangesAnotherNodeCommits) {
    PgStore a(_url);
    PgStore b(_url);
    test::RecordingListener heardByA;
    test::RecordingListener heardByB;
    a.SetListener(&heardByA);
    b.SetListener(&heardByB);
    std::string why;
    // Both nodes are up before the first write, because B's record is compared from its very first
    // line.
    ASSERT_TRUE(a.Start(why)) << why;
    ASSERT_TRUE(b.Start(why)) << why;

    const StoreResult<PlayerRecord> player = Create(a, "p3");
    ASSERT_TRUE(player.Ok());
    const PlayerKey key = player.value->key;
    // A player's first score is the best of all time and of the week, so one submission is heard
    // as two lines.
    ASSERT_TRUE(Submit(a, key, 5, "k1", 1766730813000).Ok());
    ASSERT_TRUE(Wait<UnlockOutcome>([&](Completion<UnlockOutcome> done) {
                    a.UnlockAchievement(UnlockWrite{key, "Tipsy", "u1", 1766730814000}, std::move(done));
                }).Ok());
    const std::string k = std::to_string(key);
    // The unlock is the last change A made. Once B has heard it the earlier ones must be there
    // too, so the whole list can be compared without more waiting.
    EXPECT_TRUE(Eventually([&] { return heardByB.Heard("unlocked " + k + " Tipsy"); }));
    EXPECT_EQ(heardByB.Lines(),
              (std::vector<std::string>{"created " + k + " Captain p3", "best " + k + " all 5 1766730813000",
                                        "best " + k + " week 5 1766730813000", "unlocked " + k + " Tipsy"}));
    // Node B's write of the same player reaches node A; A's own writes were reported once, by A.
    ASSERT_TRUE(Submit(b, key, 8, "k2", 1766730815000).Ok());
    ASSERT_TRUE(Wait<Done>([&](Completion<Done> done) {
                    b.DeletePlayer(PlayerDeletion{key, Deletion{"r1", 1766730816000}}, std::move(done));
                }).Ok());
    // Again the last change is waited for. The exact list then also shows that A's notifications
    // of its own writes, which come back to it from the database, added no second copies.
    EXPECT_TRUE(Eventually([&] { return heardByA.Heard("deleted " + k); }));
    EXPECT_EQ(heardByA.Lines(),
              (std::vector<std::string>{"created " + k + " Captain p3", "best " + k + " all 5 1766730813000",
                                        "best " + k + " week 5 1766730813000", "unlocked " + k + " Tipsy",
                                        "best " + k + " all 8 1766730815000",
                                        "best " + k + " week 8 1766730815000", "deleted " + k}));
}

// The token cache of each node: the deleting node stops the token before it answers, the other node once
// it hears of the deletion (its cache would otherwise keep the player for ever), and a lookup between the
// two reads the database again rather than keeping what a deletion may have overtaken.
TEST_F(PgStoreTest, ADeletedPlayersTokenStopsPassingOnEveryNodesCache) {
    // The cache wraps the store behind the same interface, so from here on the test speaks to
    // Store and the PgStore below is reached through the cache.
    std::unique_ptr<Store> a = WithTokenCache(std::make_unique<PgStore>(_url));
    std::unique_ptr<Store> b = WithTokenCache(std::make_unique<PgStore>(_url));
    test::RecordingListener heardByB;
    b->SetListener(&heardByB);
    std::string why;
    ASSERT_TRUE(a->Start(why)) << why;
    ASSERT_TRUE(b->Start(why)) << why;

    const StoreResult<PlayerRecord> player = Create(*a, "p4");
    ASSERT_TRUE(player.Ok());
    // Matches the hash that Create derives from the id "p4".
    const TokenHash token(32, '4');
    // True when the token leads to the player created above. A lookup that fails is a test failure
    // of its own, so it cannot pass for a deleted player.
    const auto found = [&](Store& node) {
        const StoreResult<std::optional<PlayerRecord>> result = node.RecentPlayerByToken(token);
        EXPECT_TRUE(result.Ok());
        return result.Ok() && result.value->has_value() && (*result.value)->key == player.value->key;
    };
    // These lookups put the player into both caches. Without them the checks after the deletion
    // would find nothing cached and prove nothing about it.
    ASSERT_TRUE(found(*a));
    ASSERT_TRUE(found(*b));
    ASSERT_TRUE(Wait<Done>([&](Completion<Done> done) {
                    a->DeletePlayer(PlayerDeletion{player.value->key, Deletion{"r4", 1766730816000}},
                                    std::move(done));
                }).Ok());
    // No waiting on the deleting node: its cache must have let go by the time the deletion was
    // answered. The other node is given time to hear of it.
    EXPECT_FALSE(found(*a));
    EXPECT_TRUE(Eventually([&] { return !found(*b); }));
    // The listener behind the cache still hears everything.
    EXPECT_TRUE(heardByB.Heard("deleted " + std::to_string(player.value->key)));
    // Locals are destroyed in reverse order, so heardByB goes before the stores. Both are stopped
    // while it still exists.
    a->Stop();
    b->Stop();
}

} // namespace
} // namespace bl::server::pg
