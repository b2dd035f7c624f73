// A reload of the rank index that fails after a resync: tried again with backoff, logged once, and rank
// answers refused with 503 while the index is known stale. The fault is the store's: its snapshot fails.

#include "TestSupport.h"
#include "server/Api.h"
#include "server/IndexReloader.h"
#include "server/RankIndex.h"
#include "server/Secrets.h"
#include "server/SqliteStore.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace bl::server::test {
namespace {

using namespace std::chrono_literals;

// Drives the rank index, its reloader and the API together over a real SQLite store whose snapshot
// can be made to fail. A resync raised on the index reaches the reloader through the resync
// handler, and the reloader then loads from the store until a load succeeds. While the index is
// stale, requests for ranks must be refused. Clearing the store's fault must be enough for
// recovery, with no second resync. The order of setup matters: the index listens before the first
// write and is built once before the API is used.
constexpr Millis kNow = 1798113600000;

// A SQLite store whose LoadSnapshot fails while `failing` is set; everything else passes through.
class FlakySnapshotStore final : public Store {
public:
    explicit FlakySnapshotStore(std::string path) : _inner(std::move(path)) {}

    // Atomic, because the test flips it while a reload may be reading it on another thread.
    std::atomic<bool> failing{false};
    std::atomic<int> snapshots{0};

    std::string_view Kind() const override { return _inner.Kind(); }
    bool Start(std::string& why) override { return _inner.Start(why); }
    void Stop() override { _inner.Stop(); }
    void SetListener(ChangeListener* listener) override { _inner.SetListener(listener); }
    void SetBatchObserver(std::function<void(std::size_t)> observer) override {
        _inner.SetBatchObserver(std::move(observer));
    }
    void CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) override {
        _inner.CreatePlayer(std::move(player), std::move(done));
    }
    void DeletePlayer(PlayerDeletion deletion, Completion<Done> done) override {
        _inner.DeletePlayer(std::move(deletion), std::move(done));
    }
    void SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) override {
        _inner.SubmitScore(std::move(write), std::move(done));
    }
    void UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) override {
        _inner.UnlockAchievement(std::move(write), std::move(done));
    }
    void AddEvents(EventsWrite write, Completion<int64_t> done) override {
        _inner.AddEvents(std::move(write), std::move(done));
    }
    void DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) override {
        _inner.DeleteEvents(std::move(deletion), std::move(done));
    }
    bool Healthy() override { return _inner.Healthy(); }
    StoreResult<std::optional<PlayerRecord>> FindPlayerByToken(const TokenHash& hash) override {
        return _inner.FindPlayerByToken(hash);
    }
    StoreResult<std::vector<UnlockRecord>> Unlocks(PlayerKey player) override {
        return _inner.Unlocks(player);
    }
    StoreResult<Done> ForEachEvent(const std::vector<std::string>& names,
                                   const std::function<void(const StoredEvent&)>& visit) override {
        return _inner.ForEachEvent(names, visit);
    }
    // Counts the attempt before looking at the flag, so failed loads are counted too and the test
    // can wait for retries. On failure the sink has received nothing.
    StoreResult<Done> LoadSnapshot(SnapshotSink& sink, Millis now) override {
        ++snapshots;
        if (failing) {
            return StoreResult<Done>::Failure("the database cannot be reached");
        }
        return _inner.LoadSnapshot(sink, now);
    }

private:
    SqliteStore _inner;
};

// Polls up to 400 times with 10 ms between, so a condition that stays false costs at least 4 s.
// The check after the loop catches a change made during the last sleep.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

TEST(IndexReloader, AFailedReloadIsRetriedWithBackoffLoggedOnceAndRanksAnswer503Meanwhile) {
    ASSERT_TRUE(InitSecrets());
    TempFolder folder;
    FlakySnapshotStore store(folder.String() + "/flaky.db");
    RankIndex index;
    Metrics metrics;
    // Registered before any write, so that the index hears of the player and the score created
    // below.
    store.SetListener(&index);
    std::string why;
    ASSERT_TRUE(store.Start(why)) << why;
    // The first build is made directly, with the fault still off, so the test starts from an index
    // that is not stale and nothing has been logged yet.
    ASSERT_TRUE(index.Rebuild(store, kNow, why)) << why;
    // The mutex and the log are declared before the reloader, whose callback refers to them.
    // Locals are destroyed in reverse order, so both outlive it.
    std::mutex logMutex;
    std::vector<std::string> log;
    // Delays of 5 ms and 20 ms fit several tries well inside the 4 s that Eventually allows.
    IndexReloader reloader(
        index, store, [] { return kNow; },
        [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        },
        IndexReloader::Backoff{5ms, 20ms});
    // The handler refers to the reloader, which is destroyed before the index, so no resync may be
    // raised once the reloader is gone.
    index.SetResyncHandler([&] { reloader.Request(); });
    Api api(
        store, index, metrics, [] { return kNow; }, ApiOptions{});
    // Turns the callback style of Handle into a plain call that waits for the answer. The promise
    // is shared, so the callback can be copied and can keep it alive by itself.
    const auto call = [&](std::string method, std::string target, std::string body, std::string token) {
        Request request;
        request.method = std::move(method);
        request.target = std::move(target);
        request.body = std::move(body);
        // With no token the header stays empty, rather than being "Bearer " with nothing after it.
        request.authorization = token.empty() ? "" : "Bearer " + token;
        request.peer = "192.0.2.1";
        auto promise = std::make_shared<std::promise<Response>>();
        std::future<Response> answer = promise->get_future();
        api.Handle(request, [promise](Response response) { promise->set_value(std::move(response)); });
        EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
        return answer.get();
    };
    // A reply without a token gives an empty string here; the first submit would then go out
    // without authorization and its status check would stop the test.
    const std::string token =
        nlohmann::json::parse(call("POST", "/v1/players", "", "").body).value("token", "");
    const auto submit = [&](const std::string& key) {
        return call("POST", "/v1/leaderboards/Highscore/scores", R"({"score":4,"key":")" + key + R"("})",
                    token);
    };
    ASSERT_EQ(submit("k1").status, 200);

    // The store asks for a resync and cannot deliver its snapshot: the index is known stale.
    store.failing = true;
    // Read after the fault is set and before the resync, so only loads that must fail are counted
    // from here. Waiting for three more means the first try and at least two retries: with 1 load
    // before, the count must reach 4.
    const int before = store.snapshots;
    index.OnResync();
    ASSERT_TRUE(Eventually([&] { return index.Stale() && store.snapshots >= before + 3; }));
    struct Case {
        std::string method, target;
        bool needsToken;
    };
    const Case ranked[] = {{"GET", "/v1/leaderboards/Highscore", false},
                           {"GET", "/v1/leaderboards/Highscore?span=week&around=me", true},
                           {"POST", "/v1/leaderboards/Highscore/scores", true}};
    // The refused score is 5, above the stored 4, so that a refusal which still wrote it would
    // show in the player's row later.
    for (const Case& c : ranked) {
        const Response refused =
            call(c.method, c.target, c.method == "POST" ? R"({"score":5,"key":"k2"})" : "",
                 c.needsToken ? token : "");
        EXPECT_EQ(refused.status, 503) << c.target;
        EXPECT_NE(refused.body.find("unavailable"), std::string::npos) << refused.body;
    }
    // What does not answer ranks still works.
    EXPECT_EQ(call("GET", "/v1/players/me", "", token).status, 200);

    // The store is back: the next try reloads, the ranks answer again, and nothing was lost.
    store.failing = false;
    // No new request is made here: the reloader has to recover through its own pending retry.
    ASSERT_TRUE(Eventually([&] { return !index.Stale(); }));
    // (The score came without a replay: it is the player's own, unranked best.)
    const Response board = call("GET", "/v1/leaderboards/Highscore?around=me", "", token);
    ASSERT_EQ(board.status, 200) << board.body;
    // Still 4: the score from before the fault survived the reload, and the refused 5 was not
    // kept.
    EXPECT_EQ(nlohmann::json::parse(board.body)["me"].value("score", 0), 4);
    EXPECT_EQ(submit("k2").status, 200);
    // Stopped before the log is counted, so that the reloader adds no line during the checks.
    reloader.Stop();
    std::lock_guard lock(logMutex);
    // Three or more failed loads and one success must give two lines: one for the first failure,
    // one for the recovery.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("cannot reload the leaderboards"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], "the leaderboards are reloaded");
    store.Stop();
}

} // namespace
} // namespace bl::server::test
