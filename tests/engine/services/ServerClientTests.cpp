// The game-services client and the analytics service against a fake bottleline-server: sign-in, the
// durable outbox (exactly once in effect, backoff, across restarts), analytics batches, opt-out and
// deletion. No sockets.
#include "FakeServer.h"
#include "ServicesTestSupport.h"
#include "engine/services/AnalyticsService.h"
#include "engine/services/GameServicesClient.h"
#include "engine/services/ServerGameServices.h"
#include "engine/services/ServicesServer.h"

#include <map>
#include <set>

namespace bl::test {
namespace {

using services::AnalyticsService;
using services::GameServicesClient;

services::GameServicesCatalog Catalog() {
    return {{{"Highscore", "Highscore"}}, {{"Tipsy", "Tipsy", "Finish level 1."}}};
}

// A service with its own connection to the fake server: when it goes (a restart, the test's end), the
// requests it had under way go with it, so that no answer runs into a service that is gone.
template <typename Service>
struct Opened {
    std::unique_ptr<FakeServer::Connection> link;
    std::unique_ptr<services::ServicesServer> server;
    std::unique_ptr<Service> service;

    Opened() = default;
    Opened(Opened&&) = default;
    // The service goes before its connection: a restart drops the old one whole, then takes the new.
    Opened& operator=(Opened&& other) {
        reset();
        link = std::move(other.link);
        server = std::move(other.server);
        service = std::move(other.service);
        return *this;
    }
    ~Opened() { reset(); }

    Service* operator->() const { return service.get(); }
    Service& operator*() const { return *service; }
    void reset() {
        service.reset();
        server.reset();
        link.reset();
    }
};

class ServerClient : public ::testing::Test {
protected:
    ServerClient() { fake.clock = &now; }

    template <typename Service>
    Opened<Service> Connected(std::unique_ptr<Service> service) {
        Opened<Service> opened;
        opened.link = std::make_unique<FakeServer::Connection>(fake);
        opened.server = std::make_unique<services::ServicesServer>(FakeServer::kBase, *opened.link);
        opened.service = std::move(service);
        opened.service->UseServer(*opened.server);
        return opened;
    }
    Opened<GameServicesClient> OpenClient() {
        return Connected(std::make_unique<GameServicesClient>(
            fs.Folder(), Catalog(), services::SignInBehaviour{}, fs, [this] { return now; },
            [] { return int64_t(1798243200); }));
    }
    Opened<AnalyticsService> OpenAnalytics() {
        return Connected(std::make_unique<AnalyticsService>(
            fs.Folder(), services::AnalyticsInitBehaviour{}, fs, [this] { return now; },
            [] { return int64_t(1798243200); }));
    }
    // Moves the clock on in steps of 0.1 s, polling every step.
    template <typename... Services>
    void Run(double seconds, Services&... services) {
        for (double end = now + seconds; now < end - 1e-9; now += 0.1) {
            (services.Poll(), ...);
        }
    }

    SimulatedPrefsFileSystem fs{"/data"};
    double now = 0.0;
    FakeServer fake;
    services::ServicesServer server{FakeServer::kBase, fake};
};

TEST_F(ServerClient, SignInMakesTheDeviceAccountOnceAndIsWhoAmIAfterThat) {
    {
        auto client = OpenClient();
        client->BeginSignIn();
        EXPECT_FALSE(client->IsSignedIn()) << "a sign-in ends on a later poll";
        Run(0.2, *client);
        ASSERT_TRUE(client->IsSignedIn());
        client->BeginSignIn();
        Run(0.2, *client);
    }
    const std::string stored = Text(fs.FileBytes(services::ServerGameServices::kAccountFileName));
    EXPECT_NE(stored.find("token-of-p1"), std::string::npos);
    auto again = OpenClient();
    again->BeginSignIn();
    Run(0.2, *again);
    EXPECT_TRUE(again->IsSignedIn());
    ASSERT_EQ(fake.seen.size(), 2u) << "one account, then one who-am-I; a signed-in client asks nothing";
    EXPECT_EQ(fake.seen[0].method + " " + fake.seen[0].path, "POST /v1/players");
    EXPECT_EQ(fake.seen[1].method + " " + fake.seen[1].path, "GET /v1/players/me");
    EXPECT_EQ(fake.seen[1].bearer, "token-of-p1-0123456789abcdef");
}

TEST_F(ServerClient, SignInFailsOfflineAndAnAccountTheServerForgotIsReplaced) {
    fake.online = false;
    auto client = OpenClient();
    client->BeginSignIn();
    Run(1.0, *client);
    EXPECT_FALSE(client->IsSignedIn());
    client->SubmitScore(3, "Highscore");
    EXPECT_FALSE(fs.FileBytes(services::ServerGameServices::kOutboxFileName)) << "signed out takes nothing";

    fake.online = true;
    client->BeginSignIn();
    Run(0.2, *client);
    ASSERT_TRUE(client->IsSignedIn());
    client.reset();
    // The server lost the account (deleted): the next sign-in makes a new one.
    fake.tokens.clear();
    client = OpenClient();
    client->BeginSignIn();
    Run(0.3, *client);
    EXPECT_TRUE(client->IsSignedIn());
    // The one tried offline, the first account, its replacement.
    EXPECT_EQ(fake.Requests("POST /v1/players").size(), 3u);
}

TEST_F(ServerClient, TheOutboxDeliversEachSubmissionOnceWithBackoffAcrossARestart) {
    auto client = OpenClient();
    client->BeginSignIn();
    Run(0.2, *client);
    ASSERT_TRUE(client->IsSignedIn());

    fake.online = false;
    client->SubmitScore(2, "Highscore");
    client->UnlockAchievement("Tipsy");
    client->SubmitScore(5, "Highscore");
    Run(8.0, *client);
    // Tries of the first score 1, 2, 4 s after each failure (the fake answers a poll later).
    const std::vector<FakeServer::Seen> tries = fake.Requests("POST /v1/leaderboards/Highscore/scores");
    ASSERT_EQ(tries.size(), 4u);
    EXPECT_NEAR(tries[1].at - tries[0].at, 1.1, 0.15);
    EXPECT_NEAR(tries[2].at - tries[1].at, 2.1, 0.15);
    EXPECT_NEAR(tries[3].at - tries[2].at, 4.1, 0.15);
    EXPECT_EQ(tries[0].body, tries[3].body) << "a retry carries the same key";

    // The game quits and starts again while the server is still away, then it is back.
    client.reset();
    client = OpenClient();
    client->BeginSignIn();
    Run(2.0, *client);
    EXPECT_FALSE(client->IsSignedIn());
    fake.online = true;
    // The first answer is lost after the server took the score: the retry must change nothing.
    fake.loseAnswers = true;
    client->BeginSignIn();
    Run(0.3, *client);
    fake.loseAnswers = false;
    client->BeginSignIn();
    Run(20.0, *client);
    ASSERT_TRUE(client->IsSignedIn());
    EXPECT_FALSE(fs.FileBytes(services::ServerGameServices::kOutboxFileName)) << "all delivered";
    const std::string player = fake.tokens.begin()->second;
    EXPECT_EQ(fake.scoreKeys[player].size(), 2u) << "two scores, each taken once";
    EXPECT_EQ(fake.best[player], 5);
    EXPECT_EQ(fake.unlockKeys.size(), 1u);
}

TEST_F(ServerClient, AScoresReplayGoesWithItFromTheOutboxAndOneTooLongIsLeftOff) {
    auto client = OpenClient();
    client->BeginSignIn();
    Run(0.2, *client);
    ASSERT_TRUE(client->IsSignedIn());
    fake.online = false;
    client->SubmitScore(3, "Highscore", "QkxSUAE-run_of_level_4");
    client->SubmitScore(4, "Highscore", std::string(wire::kMaxReplayChars + 1, 'r'));
    // Kept across a restart with the submission (once the tries under way have failed).
    Run(0.5, *client);
    client.reset();
    client = OpenClient();
    fake.online = true;
    client->BeginSignIn();
    Run(5.0, *client);
    // Every try of each score, offline ones and the one that arrived, carries the same body.
    std::map<int64_t, std::set<std::string>> replays;
    for (const FakeServer::Seen& sent : fake.Requests("POST /v1/leaderboards/Highscore/scores")) {
        const nlohmann::json body = nlohmann::json::parse(sent.body);
        replays[body.value("score", -1)].insert(body.value("replay", "none"));
    }
    EXPECT_EQ(replays[3], std::set<std::string>{"QkxSUAE-run_of_level_4"});
    EXPECT_EQ(replays[4], std::set<std::string>{"none"});
    EXPECT_FALSE(fs.FileBytes(services::ServerGameServices::kOutboxFileName)) << "both delivered";
}

TEST_F(ServerClient, TheOutboxWaitsAsTheServerAsksAndDropsWhatItRefusesForGood) {
    auto client = OpenClient();
    client->BeginSignIn();
    Run(0.2, *client);
    fake.forcedStatus = 503;
    fake.forcedRetryAfter = 30.0;
    client->SubmitScore(1, "Highscore");
    Run(29.0, *client);
    EXPECT_EQ(fake.Requests("POST /v1/leaderboards").size(), 1u) << "Retry-After is longer than the backoff";
    fake.forcedStatus = 422;
    Run(2.0, *client);
    EXPECT_EQ(fake.Requests("POST /v1/leaderboards").size(), 2u);
    fake.forcedStatus = 0;
    Run(10.0, *client);
    EXPECT_EQ(fake.Requests("POST /v1/leaderboards").size(), 2u) << "refused for good: not tried again";
    EXPECT_FALSE(fs.FileBytes(services::ServerGameServices::kOutboxFileName));
}

TEST_F(ServerClient, TheScreensShowTheServersAnswersAndTheLastOnesWhenOffline) {
    fake.best = {{"p7", 9}, {"p8", 1}};
    auto client = OpenClient();
    client->BeginSignIn();
    Run(0.2, *client);
    client->SubmitScore(4, "Highscore");
    client->UnlockAchievement("Tipsy");
    Run(0.5, *client);
    client->ShowLeaderboards();
    EXPECT_TRUE(client->LeaderboardViews().at(0).loading);
    Run(0.2, *client);
    const services::LeaderboardView view = client->LeaderboardViews().at(0);
    EXPECT_FALSE(view.offline);
    ASSERT_TRUE(view.allTime && view.thisWeek);
    EXPECT_EQ(view.allTime->rank, 2);
    EXPECT_EQ(view.allTime->of, 3);
    EXPECT_EQ(view.best, 4);
    ASSERT_EQ(view.top.size(), 3u);
    EXPECT_TRUE(view.top[1].me);
    EXPECT_FALSE(view.top[0].me);
    const std::vector<services::AchievementRow> achievements = client->Achievements();
    EXPECT_TRUE(achievements.at(0).unlocked);
    EXPECT_EQ(achievements.at(0).unlockedAt, "2026-12-26T00:00:00.000Z");
    EXPECT_EQ(achievements.at(0).playersPercent, 50.0);
    EXPECT_EQ(achievements.at(0).description, "Finish level 1.");

    // Offline, and after a restart offline: the last answer, marked as such.
    fake.online = false;
    client->ShowLeaderboards();
    Run(0.2, *client);
    EXPECT_TRUE(client->LeaderboardViews().at(0).offline);
    EXPECT_EQ(client->LeaderboardViews().at(0).allTime->rank, 2);
    client.reset();
    client = OpenClient();
    client->BeginSignIn();
    Run(0.2, *client);
    ASSERT_FALSE(client->IsSignedIn());
    client->ShowLeaderboards();
    const services::LeaderboardView kept = client->LeaderboardViews().at(0);
    EXPECT_TRUE(kept.offline);
    ASSERT_TRUE(kept.allTime);
    EXPECT_EQ(kept.allTime->rank, 2);
    EXPECT_FALSE(kept.answeredAt.empty());
}

TEST_F(ServerClient, AnalyticsGoInBatchesUnderTheIdAndAnOptOutDiscardsWhatIsQueued) {
    auto analytics = OpenAnalytics();
    analytics->StartDataCollection();
    const std::string id = analytics->AnalyticsId();
    EXPECT_TRUE(wire::IsValidAnalyticsId(id)) << id;
    for (int i = 0; i < 120; ++i) {
        analytics->RecordEvent("levelStart", {{"level", 1 + i % 16}});
    }
    Run(0.2, *analytics);
    // 121 events: a full batch of 100 at once, the rest once the oldest of them is 10 s old.
    ASSERT_EQ(fake.Requests("POST /v1/events").size(), 1u);
    EXPECT_EQ(fake.events[id].size(), 100u);
    Run(10.5, *analytics);
    ASSERT_EQ(fake.Requests("POST /v1/events").size(), 2u);
    EXPECT_EQ(fake.events[id].size(), 100u + 21u);
    EXPECT_TRUE(analytics->QueuedEvents().empty());

    analytics->RecordEvent("levelEnd", {{"level", 1}, {"outcome", "finished"}, {"percent", 90}});
    Run(5.0, *analytics);
    EXPECT_EQ(fake.Requests("POST /v1/events").size(), 2u) << "a lone event waits for its batch";
    analytics->StopDataCollection();
    Run(20.0, *analytics);
    EXPECT_EQ(fake.Requests("POST /v1/events").size(), 2u) << "opted out: nothing more is sent";
    EXPECT_EQ(fake.events[id].size(), 121u);
}

TEST_F(ServerClient, ADeletionMadeOfflineIsKeptUntilAnsweredAndANewIdIsUsedAfterIt) {
    std::string oldId;
    {
        auto analytics = OpenAnalytics();
        analytics->StartDataCollection();
        analytics->Flush();
        Run(0.2, *analytics);
        oldId = analytics->AnalyticsId();
        ASSERT_EQ(fake.events[oldId].size(), 1u);
        fake.online = false;
        analytics->StopDataCollection();
        analytics->RequestDataDeletion();
        Run(3.0, *analytics);
        EXPECT_EQ(analytics->PendingDeletions(), 1u);
        EXPECT_NE(analytics->AnalyticsId(), oldId);
    }
    // Back online after a restart: the request goes, once, and then no more.
    fake.online = true;
    auto analytics = OpenAnalytics();
    Run(0.5, *analytics);
    EXPECT_EQ(analytics->PendingDeletions(), 0u);
    EXPECT_EQ(fake.deletedIds, std::vector<std::string>{oldId});
    EXPECT_FALSE(fake.events.contains(oldId));
    analytics->StartDataCollection();
    analytics->Flush();
    Run(0.2, *analytics);
    EXPECT_NE(analytics->AnalyticsId(), oldId);
    EXPECT_EQ(fake.events[analytics->AnalyticsId()].size(), 1u);
    Run(30.0, *analytics);
    EXPECT_EQ(fake.deletedIds.size(), 1u);
}

} // namespace
} // namespace bl::test

namespace bl::test {
namespace {

TEST(ServicesServerUrl, OnlyAnHttpOrHttpsBaseWithAHostIsTaken) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8787", true},
        {"https://games.example.org/bottleline/", true},
        {"ftp://example.org", false},
        {"http://", false},
        {"http:///v1", false},
        {"http://example.org/?x=1", false},
        {"http://example.org/#top", false},
        {"http://user:secret@example.org", false},
        {"http://exa mple.org", false},
        {"127.0.0.1:8787", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services::ServicesServer::CheckBaseUrl(c.url).empty(), c.ok) << c.url;
    }
    FakeServer fake;
    services::ServicesServer server("http://fake.test//", fake);
    EXPECT_EQ(server.BaseUrl(), "http://fake.test");
}

} // namespace
} // namespace bl::test
