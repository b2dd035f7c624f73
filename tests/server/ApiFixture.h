#pragma once
// An Api over a real SQLite store in a temporary folder, a rank index and a clock the test moves; Call
// sends one request through the handlers (no socket) and waits for its answer.

#include "TestSupport.h"
#include "server/Api.h"
#include "server/RankIndex.h"
#include "server/ReplayChecks.h"
#include "server/Secrets.h"
#include "server/SqliteStore.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace bl::server::test {

// Thursday 2026-12-24 12:00 UTC.
inline constexpr Millis kTestNow = 1798113600000;

// Stands in for the replay workers (their own tests play real runs): the replay "proof" verifies,
// "junk" is not a replay, anything else does not verify; while `full`, the queue refuses.
class FakeReplayChecks final : public ReplayChecks {
public:
    bool Check(std::string replay, int64_t, ReplayCheckDone done) override {
        if (full) {
            return false;
        }
        const ReplayCheckVerdict verdict = replay == "proof"  ? ReplayCheckVerdict::Verified
                                           : replay == "junk" ? ReplayCheckVerdict::NotAReplay
                                                              : ReplayCheckVerdict::NotVerified;
        done({verdict, "checked"});
        return true;
    }
    std::atomic<bool> full{false};
};

class ApiFixture : public ::testing::Test {
protected:
    void SetUp() override { Build(ApiOptions{}); }
    void TearDown() override { Teardown(); }

    void Build(ApiOptions options, std::optional<Site> site = std::nullopt) {
        Teardown();
        ASSERT_TRUE(InitSecrets());
        store = std::make_unique<SqliteStore>(folder.String() + "/api.db");
        store->SetListener(&index);
        std::string why;
        ASSERT_TRUE(store->Start(why)) << why;
        ASSERT_TRUE(index.Rebuild(*store, now.load(), why)) << why;
        options.version = "test";
        options.replays = &checks;
        api = std::make_unique<Api>(
            *store, index, metrics, [this] { return now.load(); }, options, std::move(site));
    }

    void Teardown() {
        api.reset();
        if (store) {
            store->Stop();
            store.reset();
        }
    }

    struct Sent {
        std::string method;
        std::string target;
        std::string body;
        std::string authorization;
        std::string origin;
        std::string peer = "192.0.2.1";
    };

    Response Call(const Sent& sent) {
        Request request;
        request.method = sent.method;
        request.target = sent.target;
        request.body = sent.body;
        request.authorization = sent.authorization;
        request.origin = sent.origin;
        request.peer = sent.peer;
        auto promise = std::make_shared<std::promise<Response>>();
        std::future<Response> future = promise->get_future();
        api->Handle(request, [promise](Response response) { promise->set_value(std::move(response)); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    Response Call(std::string method, std::string target, std::string body = {}, std::string token = {}) {
        return Call(Sent{std::move(method), std::move(target), std::move(body),
                         token.empty() ? "" : "Bearer " + token});
    }

    static nlohmann::json Json(const Response& response) {
        return nlohmann::json::parse(response.body, nullptr, false);
    }

    struct Player {
        std::string id, token, name;
    };

    Player NewPlayer() {
        const Response created = Call("POST", "/v1/players");
        EXPECT_EQ(created.status, 201) << created.body;
        const nlohmann::json body = Json(created);
        return Player{body.value("player", ""), body.value("token", ""), body.value("name", "")};
    }

    /// A score with a replay that verifies it, or with `replay` ("" for none).
    Response SubmitScore(const Player& player, int score, const std::string& key,
                         const std::string& replay = "proof") {
        nlohmann::json body{{"score", score}, {"key", key}};
        if (!replay.empty()) {
            body["replay"] = replay;
        }
        return Call("POST", "/v1/leaderboards/Highscore/scores", body.dump(), player.token);
    }

    TempFolder folder;
    FakeReplayChecks checks;
    std::atomic<Millis> now{kTestNow};
    RankIndex index;
    Metrics metrics;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<Api> api;
};

} // namespace bl::server::test
