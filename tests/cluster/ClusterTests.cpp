// Three bottleline-server nodes over one PostgreSQL, on loopback ports: writes through every node, the
// same ranks from every node, and no acknowledged write lost when a node is killed mid-load.

#include "server/postgres/PgConnection.h"
#include "tests/cluster/HttpClient.h"
#include "tests/cluster/ServerProcess.h"
#include "tests/support/TempPostgres.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace bl::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The id finds the player's rows in the database; the token is sent with requests made in the
// player's name. Both are empty when creation failed.
struct Player {
    std::string id;
    std::string token;
};

// The database is started once for the suite, while every test gets three new nodes. Nothing here
// clears the tables between tests, so a test that counts all players, as the first one does, needs
// a database no other test has filled.
class Cluster : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _postgres = new TempPostgres();
        _folder = std::filesystem::temp_directory_path() / ("bl-cluster-" + std::to_string(getpid()));
        std::filesystem::create_directories(_folder);
    }
    static void TearDownTestSuite() {
        delete _postgres;
        _postgres = nullptr;
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not fail the suite.
        std::filesystem::remove_all(_folder, ignored);
    }

    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test's body, so no test runs
        // against a missing database or node.
        ASSERT_TRUE(_postgres->Ok()) << _postgres->Error();
        for (int i = 0; i < 3; ++i) {
            const std::string log = (_folder / ("node" + std::to_string(i) + ".log")).string();
            _nodes.push_back(std::make_unique<ServerProcess>(
                BL_SERVER_BINARY,
                // The scores come without replays: ranked all the same, so that the ranks' agreement
                // between nodes is what is tested.
                std::vector<std::string>{"--db", _postgres->Url(), "--threads", "2", "--rate-per-address",
                                         "0", "--rate-per-player", "0", "--rank-unverified"},
                log));
            ASSERT_TRUE(_nodes.back()->Running()) << _nodes.back()->Log();
        }
    }

    uint16_t Port(int node) const { return _nodes[static_cast<std::size_t>(node)]->Port(); }

    static Player CreatePlayer(HttpClient& client) {
        // The non-fatal check is used because a fatal one can only stand in a function that
        // returns void. A failed creation is therefore recorded and an empty player returned.
        const std::optional<HttpReply> reply = client.Send("POST", "/v1/players");
        EXPECT_TRUE(reply && reply->status == 201) << (reply ? reply->body : "no answer");
        if (!reply || reply->status != 201) {
            return {};
        }
        const json body = json::parse(reply->body);
        return Player{body["player"], body["token"]};
    }

    static std::optional<HttpReply> Submit(HttpClient& client, const Player& player, int score,
                                           const std::string& key) {
        // The key names the submission, and the load test later looks its row up by player and
        // key. The reply is returned unchecked, because that test expects some submissions to
        // fail.
        return client.Send("POST", "/v1/leaderboards/Highscore/scores",
                           json{{"score", score}, {"key", key}}.dump(), player.token);
    }

    // What a node answers about the board and the achievements, for `players`, as one JSON text.
    std::string View(int node, const std::vector<Player>& players) {
        HttpClient client(Port(node));
        // The layout is relied on by the tests: two boards per player, all-time then week, and the
        // achievements last. Player i's all-time board is thus at 2 * i; with 8 players the boards
        // fill 0 to 15 and the achievements are at 16. Object keys are kept sorted by the JSON
        // library, so equal answers give equal text and can be compared as strings.
        json view = json::array();
        for (const Player& player : players) {
            for (const char* span : {"all", "week"}) {
                const std::optional<HttpReply> board =
                    client.Send("GET", std::string("/v1/leaderboards/Highscore?around=me&span=") + span, {},
                                player.token);
                if (!board || board->status != 200) {
                    return "no answer";
                }
                view.push_back(json::parse(board->body));
            }
        }
        const std::optional<HttpReply> achievements = client.Send("GET", "/v1/achievements");
        if (!achievements || achievements->status != 200) {
            return "no answer";
        }
        view.push_back(json::parse(achievements->body));
        return view.dump();
    }

    // Waits (up to 20 s) until every node in `nodes` answers the same view; returns that view.
    std::string AgreedView(const std::vector<int>& nodes, const std::vector<Player>& players) {
        std::vector<std::string> views;
        for (int attempt = 0; attempt < 100; ++attempt) {
            views.clear();
            for (const int node : nodes) {
                views.push_back(View(node, players));
            }
            // Nodes that all fail also give equal views, so agreement on "no answer" does not
            // count. The list of nodes must not be empty, as the first view is the one compared
            // with.
            if (std::all_of(views.begin(), views.end(),
                            [&](const std::string& v) { return v == views[0]; }) &&
                views[0] != "no answer") {
                return views[0];
            }
            std::this_thread::sleep_for(200ms);
        }
        // Time is up: the last round's views are reported node by node, and the empty string
        // returned makes the callers' own checks fail.
        for (std::size_t i = 0; i < views.size(); ++i) {
            ADD_FAILURE() << "node " << nodes[i] << " answers " << views[i];
        }
        return {};
    }

    static TempPostgres* _postgres;
    static std::filesystem::path _folder;
    std::vector<std::unique_ptr<ServerProcess>> _nodes;
};

TempPostgres* Cluster::_postgres = nullptr;
std::filesystem::path Cluster::_folder;

TEST_F(Cluster, EveryNodeAnswersTheSameRanksForWritesMadeThroughAnyNode) {
    std::vector<std::unique_ptr<HttpClient>> through;
    for (int i = 0; i < 3; ++i) {
        through.push_back(std::make_unique<HttpClient>(Port(i)));
    }
    std::vector<Player> players;
    for (int i = 0; i < 24; ++i) {
        players.push_back(CreatePlayer(*through[static_cast<std::size_t>(i % 3)]));
    }
    for (int i = 0; i < 24; ++i) {
        const Player& player = players[static_cast<std::size_t>(i)];
        // Creation, first score, second score and unlock are spread over the nodes. Player 4, for
        // example, is created through node 1, scores 4 through node 2, then 13 through node 0, and
        // unlocks through node 1.
        auto reply = Submit(*through[static_cast<std::size_t>((i + 1) % 3)], player, i % 7, "first");
        ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
        if (i % 4 == 0) {
            // A better score through another node, and an unlock through a third.
            reply = Submit(*through[static_cast<std::size_t>((i + 2) % 3)], player, 9 + i % 5, "second");
            ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
            reply = through[static_cast<std::size_t>(i % 3)]->Send("POST", "/v1/achievements/Hammered/unlock",
                                                                   json{{"key", "u"}}.dump(), player.token);
            ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
        }
    }
    // One player leaves, through yet another node.
    auto gone = through[1]->Send("DELETE", "/v1/players/me", {}, players[4].token);
    ASSERT_TRUE(gone && gone->status == 200);
    // Keeps the list in line with the store: 23 players remain, and no later request uses the
    // departed player's token. From here on, positions after 3 are one lower than the player
    // numbers.
    players.erase(players.begin() + 4);

    const std::vector<Player> watched(players.begin(), players.begin() + 8);
    const std::string view = AgreedView({0, 1, 2}, watched);
    ASSERT_FALSE(view.empty());
    const json answers = json::parse(view);
    // The first watched player's board: 23 players, the best ten on top in order, and the player's own row.
    const json& board = answers[0];
    EXPECT_EQ(board["total"], 23);
    ASSERT_EQ(board["top"].size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(board["top"][i]["rank"], i + 1);
        if (i > 0) {
            // Neighbours may tie: players 0 and 20 both have 9 as their best, so the order can't
            // be strict.
            EXPECT_LE(board["top"][i]["score"], board["top"][i - 1]["score"]);
        }
    }
    // Player 8's second score, 9 + 8 % 5, is the best left once player 4 (13) has gone.
    EXPECT_EQ(board["top"][0]["score"], 12);
    EXPECT_EQ(answers.back()[1]["id"], "Hammered");
    // Players 0, 4, 8, 12, 16 and 20 unlocked it and player 4 has left, which leaves 5 of 23:
    // 21.739 percent. Shown as 21.7 it is 0.039 off, within the tolerance.
    EXPECT_NEAR(answers.back()[1]["players_percent"].get<double>(), 100.0 * 5 / 23, 0.05); // shown to a tenth
}

// The nodes' listening connections are cut; a write made meanwhile reaches the others through the
// reload each node does once it listens again, not through a notification.
TEST_F(Cluster, ANodeThatMissedNotificationsCatchesUp) {
    HttpClient first(Port(0));
    const Player player = CreatePlayer(first);
    auto reply = Submit(first, player, 3, "before");
    ASSERT_TRUE(reply && reply->status == 200);
    // All nodes must hold the first score before the cut, so that a later difference concerns the
    // second one.
    ASSERT_FALSE(AgreedView({0, 1, 2}, {player}).empty());

    server::pg::PgStatus status;
    auto db = server::pg::PgConnection::Open(_postgres->Url(), status);
    ASSERT_TRUE(db) << status.message;
    // Ends the connections whose latest statement is a LISTEN; this query's own text starts with
    // SELECT, so it does not match itself. One row comes back per connection found, hence 3 for
    // three nodes.
    auto cut = db->Exec(status, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE application_name = 'bottleline-server' AND query LIKE 'LISTEN%'");
    ASSERT_TRUE(cut) << status.message;
    EXPECT_EQ(cut->Rows(), 3);
    reply = Submit(first, player, 15, "meanwhile");
    ASSERT_TRUE(reply && reply->status == 200);

    const std::string view = AgreedView({0, 1, 2}, {player});
    ASSERT_FALSE(view.empty());
    // The first score was 3, so a node that missed the second write would still show the old best.
    EXPECT_EQ(json::parse(view)[0]["me"]["score"], 15);
}

// Four threads submit through all three nodes while one node is killed. Each submission answered
// with 200 is then looked up in the database, and the ranks from the two surviving nodes are
// compared with ranks computed in SQL.
TEST_F(Cluster, NoAcknowledgedWriteIsLostWhenANodeIsKilledUnderLoad) {
    constexpr int kThreads = 4;
    constexpr int kPlayersPerThread = 4;
    std::vector<std::vector<Player>> players(kThreads);
    {
        HttpClient client(Port(0));
        for (auto& own : players) {
            for (int i = 0; i < kPlayersPerThread; ++i) {
                own.push_back(CreatePlayer(client));
            }
        }
    }
    struct Acked {
        std::string player;
        std::string key;
        int score;
    };
    std::mutex ackedMutex;
    std::vector<Acked> acked;
    std::atomic<int> refusedByTheKilledNode{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int t = 0; t < kThreads; ++t) {
        load.emplace_back([&, t] {
            // Each thread has its own clients, since a client holds one connection and does no
            // locking. It also submits for its own four players only.
            std::vector<std::unique_ptr<HttpClient>> clients;
            for (int i = 0; i < 3; ++i) {
                clients.push_back(std::make_unique<HttpClient>(Port(i)));
            }
            // Seeding with the thread's number gives the same scores, 0 to 15, in every run; only
            // the timing differs.
            std::mt19937 random(static_cast<unsigned>(t));
            // Bounded in count and in time.
            for (int n = 0; n < 1500 && !stop; ++n) {
                const Player& player =
                    players[static_cast<std::size_t>(t)][static_cast<std::size_t>(n % kPlayersPerThread)];
                const int score = static_cast<int>(random() % 16);
                // Thread and step together make the key unique over the whole load, such as
                // "t1n7", so a lookup finds one submission at most.
                const std::string key = "t" + std::to_string(t) + "n" + std::to_string(n);
                // Nodes turn over every 3 steps and players every 4, so each player reaches every
                // node within 12 steps: player 1 goes through nodes 1, 2 and 0 at steps 1, 5 and
                // 9.
                const int node = n % 3;
                const std::optional<HttpReply> reply =
                    Submit(*clients[static_cast<std::size_t>(node)], player, score, key);
                // Only a 200 counts as acknowledged. A write that got no answer may still have
                // been stored, so nothing is claimed about it.
                if (reply && reply->status == 200) {
                    std::lock_guard lock(ackedMutex);
                    acked.push_back(Acked{player.id, key, score});
                } else if (node == 2) {
                    ++refusedByTheKilledNode;
                }
            }
        });
    }
    // The kill lands mid-load however fast this machine is: after 100 acknowledged writes, and the load
    // goes on for 100 more (each wait at most 20 s).
    const auto ackedNow = [&] {
        std::lock_guard lock(ackedMutex);
        return acked.size();
    };
    const auto waitForAcked = [&](std::size_t count) {
        // Gives up silently after 400 waits of 50 ms; the count checks after the join report a
        // load that was too slow.
        for (int i = 0; i < 400 && ackedNow() < count; ++i) {
            std::this_thread::sleep_for(50ms);
        }
    };
    waitForAcked(100);
    const std::size_t ackedBeforeKill = ackedNow();
    // SIGKILL can't be caught, so the node gets no chance to finish or write out anything it still
    // holds.
    ASSERT_TRUE(_nodes[2]->Kill(SIGKILL));
    waitForAcked(ackedBeforeKill + 100);
    stop = true;
    // Once all threads have joined, the list of acknowledged writes no longer changes and is read
    // below without the lock.
    for (std::thread& thread : load) {
        thread.join();
    }
    EXPECT_GE(ackedBeforeKill, 100u);
    EXPECT_GE(ackedNow(), ackedBeforeKill + 100);
    EXPECT_GT(refusedByTheKilledNode.load(), 0);

    // Every acknowledged submission is in the store.
    server::pg::PgStatus status;
    auto db = server::pg::PgConnection::Open(_postgres->Url(), status);
    ASSERT_TRUE(db) << status.message;
    std::map<std::string, int> bestAcked;
    int missing = 0;
    for (const Acked& a : acked) {
        auto row = db->Exec(status,
                            "SELECT s.score FROM submissions s JOIN players p ON p.key = s.player "
                            "WHERE p.id = $1 AND s.key = $2",
                            a.player, a.key);
        ASSERT_TRUE(row) << status.message;
        if (row->Rows() != 1 || row->Int(0, 0) != a.score) {
            ++missing;
        }
        // A player's entry starts at 0 when first touched, which is right because no score is
        // negative.
        bestAcked[a.player] = std::max(bestAcked[a.player], a.score);
    }
    EXPECT_EQ(missing, 0) << "of " << acked.size() << " acknowledged submissions";

    // And in the ranks both surviving nodes answer: each player's best and rank as the store has them.
    std::vector<Player> everyone;
    for (const auto& own : players) {
        everyone.insert(everyone.end(), own.begin(), own.end());
    }
    const std::string view = AgreedView({0, 1}, everyone);
    ASSERT_FALSE(view.empty());
    const json answers = json::parse(view);
    for (std::size_t i = 0; i < everyone.size(); ++i) {
        // Two boards per player precede the next player's, so everyone[3] is at 6, the all-time
        // board.
        const json& me = answers[2 * i]["me"];
        ASSERT_TRUE(me.is_object()) << everyone[i].id;
        // The rank is one more than the number of players ahead: those with a higher score, with
        // the same score reached earlier, or with both equal and a lower player key. With scores
        // 15, 15 and 12, the earlier 15 is first, the later one second and the 12 third.
        auto stored = db->Exec(
            status,
            "SELECT b.all_score, (SELECT count(*) + 1 FROM bests o WHERE o.board = b.board AND "
            "(o.all_score > b.all_score OR (o.all_score = b.all_score AND "
            "(o.all_reached < b.all_reached OR (o.all_reached = b.all_reached AND o.player < b.player))))) "
            "FROM bests b JOIN players p ON p.key = b.player WHERE p.id = $1 AND b.board = 'Highscore'",
            everyone[i].id);
        ASSERT_TRUE(stored && stored->Rows() == 1) << status.message;
        // The stored best may exceed the best acknowledged one, because an unanswered write can
        // have reached the database before the node died.
        EXPECT_GE(stored->Int(0, 0), bestAcked[everyone[i].id]);
        EXPECT_EQ(me["score"], stored->Int(0, 0)) << everyone[i].id;
        EXPECT_EQ(me["rank"], stored->Int(0, 1)) << everyone[i].id;
    }
}

} // namespace
} // namespace bl::test
