// The game against a real bottleline-server on a free loopback port: `sim --services-url` processes
// with their own data folders, the server stopped and started again under them. Each test starts and
// stops its own server and removes its folders.
#include "engine/platform/CurlTransport.h"
#include "engine/services/wire/Wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sodium.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The default limit of Child::Wait. It counts from the call to Wait, which Sim makes after the
// output has ended, so the time spent reading lines is not part of it.
constexpr double kProcessSeconds = 120.0;

// A replay's bytes as a submission carries them: url-safe base64 without padding.
std::string ReplayText(const std::vector<unsigned char>& run) {
    // The macro counts the closing NUL too: 3 bytes need 4 characters and 1 NUL, so the string
    // starts out at 5. sodium_bin2base64 needs that full size.
    std::string text(sodium_base64_ENCODED_LEN(run.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), run.data(), run.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Cuts the string at the NUL, 5 back to 4 in that example. Otherwise the JSON would carry a
    // zero character at the end of the replay.
    text.resize(text.find('\0'));
    return text;
}

// Binds to port 0 so that the kernel picks an unused port, reads the choice back and closes the
// socket for the server to bind there. Gives 0 on failure, which SetUp rejects.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(s);
        return 0;
    }
    close(s);
    // The port is stored in network byte order. Unconverted, 8080 (0x1F90) would read as 36895
    // (0x901F) on a little-endian machine.
    return ntohs(address.sin_port);
}

// A child process; stdout to a pipe the test reads, stderr to a file.
class Child {
public:
    // Runs args[0] with args as its argument list. It has to be a path, since execv does not
    // search PATH. If the pipe fails, _pid and _out keep their defaults, so ReadLine gives false
    // and Wait gives -1.
    Child(const std::vector<std::string>& args, const fs::path& errFile) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            // Appending keeps the log of earlier runs: a restarted server, or a second Sim of one
            // player, writes to the same file.
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(err, STDERR_FILENO);
            // Descriptor 1 is now the child's copy of the write end, so both original descriptors
            // can go before the new program starts.
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::vector<char*> argv;
            for (const std::string& a : args) {
                // The pointers borrow from args, which must stay alive until execv. The cast is
                // needed only because execv takes non-const strings.
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which must not run or be flushed twice.
            _exit(127);
        }
        // The parent has to drop its write end, or ReadLine would never see the end of the output
        // after the child is gone.
        close(pipeFds[1]);
        _out = fdopen(pipeFds[0], "r");
    }
    // Ends a child nobody waited for, even one held by SIGSTOP, and reaps it so that no zombie
    // stays. After Wait has reaped it _pid is -1, so a number the system has reused is not
    // signalled.
    ~Child() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_out != nullptr) {
            fclose(_out);
        }
    }
    // A copy would kill the same process and close the same stream a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The next line of its output; false at its end.
    bool ReadLine(std::string& line) {
        line.clear();
        if (_out == nullptr) {
            return false;
        }
        char buffer[4096];
        // fgets hands out at most 4095 characters at a time, so a longer record is joined over
        // several rounds: 5000 characters arrive as 4095 and 905. Only the newline ends the line.
        while (fgets(buffer, sizeof buffer, _out) != nullptr) {
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                return true;
            }
        }
        // Last text without a newline still counts as a line; the call after it finds nothing and
        // returns false.
        return !line.empty();
    }
    // The guard matters: kill with a pid of -1 would signal every process the user may signal, and
    // -1 is what _pid holds once the child is reaped.
    void Signal(int signal) {
        if (_pid > 0) {
            kill(_pid, signal);
        }
    }
    /// Waits for its end, killing it after `seconds`; its exit status (-1 when killed).
    int Wait(double seconds = kProcessSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (_pid > 0) {
            int status = 0;
            // With WNOHANG the call gives 0 while the child runs, so the loop can check the time
            // limit between polls.
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                // A child ended by a signal, such as a crash, also gives -1, so it cannot pass for
                // a clean exit with 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end) {
                kill(_pid, SIGKILL);
                waitpid(_pid, nullptr, 0);
                _pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // No child was started or it was already waited for; the earlier exit status is not kept.
        return -1;
    }

private:
    pid_t _pid = -1;
    FILE* _out = nullptr;
};

// Parses without exceptions: a missing or broken file gives a discarded value, whose is_object()
// is false, instead of a throw.
json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

// Holds one temporary folder, one port and at most one server per test. Folder and port stay the
// same when the server is stopped and started, so the database survives and the accounts the game
// keeps under the url still match.
class ServicesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/bottleline-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        port = FreePort();
        ASSERT_NE(port, 0);
        url = "http://127.0.0.1:" + std::to_string(port);
        // Funnel sends the same token as its bearer, without the newline; change both together.
        std::ofstream(root / "admin-token") << "admin-token-for-the-test-0123456789\n";
    }
    void TearDown() override {
        // The server goes first, because its database and log lie in the folder removed next.
        StopServer();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void StartServer(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{BL_SERVER_BINARY,
                                      "--listen",
                                      "127.0.0.1:" + std::to_string(port),
                                      "--db",
                                      "sqlite:" + (root / "server.db").string(),
                                      "--admin-token-file",
                                      (root / "admin-token").string(),
                                      "--threads",
                                      "2",
                                      "--verify-workers",
                                      "1"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server = std::make_unique<Child>(argv, root / "server.log");
        // Ready once it answers its health check.
        for (int i = 0; i < 400; ++i) {
            // Tries up to 400 times with 25 ms between, so a server that refuses connections gets
            // at least 10 seconds to come up.
            if (Get("/v1/health").first == 200) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        FAIL() << "the server did not start";
    }
    // Asks the server to end by itself and returns only when the process is gone, killed after 30
    // seconds if need be. Does nothing without a server, so TearDown may follow a test that
    // already stopped it.
    void StopServer() {
        if (server) {
            server->Signal(SIGTERM);
            server->Wait(30.0);
            server.reset();
        }
    }

    // Makes the request look synchronous: the callback fills the two locals while WaitAll waits.
    // If no answer comes the status stays 0 and the body parses to a discarded value.
    std::pair<int, json> Get(const std::string& path, const std::string& bearer = "") {
        int status = 0;
        std::string body;
        transport.Begin({"GET", url + path, "", bearer}, [&](const services::HttpResponse& r) {
            status = r.status;
            body = r.body;
        });
        transport.WaitAll(15.0);
        return {status, json::parse(body, nullptr, false)};
    }

    std::pair<int, json> Post(const std::string& path, const json& body, const std::string& bearer = "") {
        int status = 0;
        std::string answer;
        // A null body is sent as no body at all; dump() would turn it into the text "null".
        transport.Begin({"POST", url + path, body.is_null() ? "" : body.dump(), bearer},
                        [&](const services::HttpResponse& r) {
                            status = r.status;
                            answer = r.body;
                        });
        transport.WaitAll(30.0);
        return {status, json::parse(answer, nullptr, false)};
    }

    // A sim run with the server; `onLine` sees each record as it comes.
    std::vector<json> Sim(const std::string& player, std::vector<std::string> args,
                          const std::function<void(const json&, Child&)>& onLine = {}) {
        // The player's name picks the folder, so a later run under the same name goes on with the
        // same account, replays and outboxes.
        const fs::path data = root / player;
        fs::create_directories(data);
        std::vector<std::string> argv{BL_GAME_BINARY,   "sim", "--trace", "--data-dir", data.string(),
                                      "--services-url", url};
        argv.insert(argv.end(), args.begin(), args.end());
        Child sim(argv, root / (player + ".log"));
        std::vector<json> records;
        std::string line;
        // Reads to the end of the output before waiting. Wait reads nothing, so a game that filled
        // the pipe would block there until it was killed.
        while (sim.ReadLine(line)) {
            records.push_back(json::parse(line, nullptr, false));
            if (onLine) {
                // Runs before the next line is read and gets the process too, so a test can pause
                // the game at a chosen record.
                onLine(records.back(), sim);
            }
        }
        // args needs at least one entry, since the failure message quotes the first.
        EXPECT_EQ(sim.Wait(), 0) << player << ": " << args.front();
        return records;
    }
    std::vector<std::string> Input(const std::string& name, const std::string& lines) {
        // The temporary stream is flushed and closed at the end of this statement, so the game
        // finds the whole file. The same name again overwrites it.
        std::ofstream(root / name) << lines;
        return {"--input", (root / name).string()};
    }

    // Gives each service reply as route and status, such as "POST /v1/events 202", with "none" for
    // a null status. Records must be JSON objects, because value() throws on anything else.
    static std::vector<std::string> Replies(const std::vector<json>& records) {
        std::vector<std::string> out;
        for (const json& r : records) {
            if (r.value("type", "") == "service" && r.value("op", "") == "reply") {
                out.push_back(r["route"].get<std::string>() + " " +
                              (r["status"].is_null() ? "none" : std::to_string(r["status"].get<int>())));
            }
        }
        return out;
    }
    // Later records replace earlier ones, so this is the text the object showed at the end of the
    // run, or an empty string if it never had one.
    static std::string LastText(const std::vector<json>& records, const std::string& object) {
        std::string value;
        for (const json& r : records) {
            if (r.value("type", "") == "text" && r.value("object", "") == object) {
                value = r["value"].get<std::string>();
            }
        }
        return value;
    }
    // Reads the name from the account file the game wrote, where accounts are keyed by server url.
    // A missing name throws and fails the test.
    std::string NameOf(const std::string& player) {
        return ReadJson(root / player / "services-account.json")["accounts"][url]["name"].get<std::string>();
    }
    json Funnel() {
        auto [status, body] = Get("/admin/levels.json", "admin-token-for-the-test-0123456789");
        EXPECT_EQ(status, 200);
        return body;
    }

    fs::path root;
    int port = 0;
    std::string url;
    // Null while no server runs; StopServer relies on it.
    std::unique_ptr<Child> server;
    platform::CurlTransport transport;
};

TEST_F(ServicesEndToEnd, TwoPlayersFinishLevelsAndSeeEachOtherOnTheBoard) {
    StartServer();
    const auto a = Sim("a", {"--level", "3", "--bot", "perfect"});
    EXPECT_EQ(a.back()["outcome"], "finished");
    const auto b = Sim("b", {"--level", "1", "--bot", "perfect"});
    EXPECT_EQ(b.back()["outcome"], "finished");
    for (const auto& run : {a, b}) {
        // Exactly one accepted score per run: neither a lost submission nor a repeated one passes.
        const std::vector<std::string> replies = Replies(run);
        EXPECT_EQ(std::count(replies.begin(), replies.end(), "POST /v1/leaderboards/Highscore/scores 200"),
                  1);
    }
    // b opens the leaderboard: a is first with level 3, b second of two.
    const auto shown = Sim("b", [&] {
        auto args = Input("board", "0.5 OpenHighscores\n");
        // The run must last beyond the 0.5 of the input line, so that the board's answer can
        // arrive and be shown.
        args.insert(args.end(), {"--until", "seconds=2"});
        return args;
    }());
    EXPECT_EQ(LastText(shown, "leaderboardAllTimeText"), "#2 of 2");
    EXPECT_EQ(LastText(shown, "leaderboardWeekText"), "#2 of 2");
    // Both runs came with their replays, which the server played again: both are marked verified.
    EXPECT_EQ(LastText(shown, "leaderboardTop0Name"), NameOf("a"));
    EXPECT_EQ(LastText(shown, "leaderboardTop0Score"), "Level 3 \u2713");
    EXPECT_EQ(LastText(shown, "leaderboardTop1Name"), NameOf("b"));
    EXPECT_EQ(LastText(shown, "leaderboardTop1Score"), "Level 1 \u2713");
    EXPECT_EQ(LastText(shown, "leaderboardRow0Best"), "Level 1");
    // With equal names the checks of the order above would prove nothing.
    EXPECT_NE(NameOf("a"), NameOf("b"));
}

TEST_F(ServicesEndToEnd, AForgedReplayClaimingLevel16IsKeptUnrankedAndJunkIsRefused) {
    StartServer();
    ASSERT_EQ(Sim("b", {"--level", "1", "--bot", "perfect"}).back()["outcome"], "finished");
    // b's finished run of level 1, relabelled as level 16 with a right checksum: a sound replay whose
    // run does not finish the level it claims.
    std::ifstream in(root / "b" / "replays" / "best-01.blr", std::ios::binary);
    std::vector<unsigned char> run((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Also catches a missing file, which reads as empty. The next steps need byte 13 and 16
    // checksum bytes after it, at least 30 bytes in all.
    ASSERT_GT(run.size(), 30u);
    constexpr std::size_t kLevelByte = 4 + 1 + 8, kChecksum = 16;
    // Levels count from 0 here, so 15 claims level 16, and the score sent below is 15 as well.
    run[kLevelByte] = 15;
    ASSERT_EQ(sodium_init() >= 0, true);
    // Hashes everything before the last 16 bytes and writes the result into them. It must follow
    // the change of the level byte, or the checksum would not match.
    crypto_generichash(run.data() + run.size() - kChecksum, kChecksum, run.data(), run.size() - kChecksum,
                       nullptr, 0);
    const std::string forged = ReplayText(run);

    // A new player, so the forged score cannot mix with b's own entry.
    const auto [created, player] = Post("/v1/players", nullptr);
    ASSERT_EQ(created, 201);
    const std::string token = player["token"];
    const auto [status, answer] = Post("/v1/leaderboards/Highscore/scores",
                                       {{"score", 15}, {"key", "forged-1"}, {"replay", forged}}, token);
    EXPECT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer["best"], 15);
    // Rank 0 means unranked: the score is kept as the player's best but gets no place on the
    // board.
    EXPECT_EQ(answer["all"]["rank"], 0);
    // Same player and score under a new key, so the refusal comes from the replay text and not
    // from a repeated key.
    const auto [junkStatus, junk] = Post("/v1/leaderboards/Highscore/scores",
                                         {{"score", 15}, {"key", "junk-1"}, {"replay", "AAAA"}}, token);
    EXPECT_EQ(junkStatus, 400);
    EXPECT_EQ(junk["error"]["code"], "bad_request");

    const auto [read, board] = Get("/v1/leaderboards/Highscore?around=me", token);
    ASSERT_EQ(read, 200);
    // Only b counts in the total, while the forger still sees the unverified 15 under "me".
    EXPECT_EQ(board["total"], 1);
    ASSERT_EQ(board["top"].size(), 1u);
    EXPECT_EQ(board["top"][0]["name"], NameOf("b"));
    EXPECT_EQ(board["top"][0]["verified"], true);
    EXPECT_EQ(board["me"]["score"], 15);
    EXPECT_EQ(board["me"]["verified"], false);
}

TEST_F(ServicesEndToEnd, AConnectionOpenWhenAReplayWorkerStartsIsStillClosedWhenIdle) {
    // A worker started while a client's connection was open must not hold a copy of it: the server's
    // close of an idle connection would then never reach the client, which sends its next request into
    // a connection nobody reads.
    StartServer({"--request-timeout", "3"});
    // A plain socket instead of the transport, because the test must hold this one connection open
    // and see its close itself.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(idle, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // HTTP/1.1 keeps the connection open after the answer, as no "Connection: close" is sent.
    const std::string ask = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(idle, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
    char chunk[4096];
    // Shows that the server has taken the connection before any worker starts. The answer must
    // also be read out here, since the last recv expects the end of the stream and not leftover
    // bytes.
    ASSERT_GT(::recv(idle, chunk, sizeof chunk, 0), 0);

    // A score with its run starts the worker (a finished level 1 kept by the game).
    std::ifstream in(fs::path(BL_SOURCE_DIR) / "tests/scenario/fixtures/level1-format1.blr",
                     std::ios::binary);
    std::vector<unsigned char> run((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(run.size(), 30u);
    ASSERT_EQ(sodium_init() >= 0, true);
    const std::string text = ReplayText(run);
    const auto [created, player] = Post("/v1/players", nullptr);
    ASSERT_EQ(created, 201);
    const auto [status, answer] =
        Post("/v1/leaderboards/Highscore/scores", {{"score", 0}, {"key", "idle-1"}, {"replay", text}},
             player["token"].get<std::string>());
    ASSERT_EQ(status, 200) << answer.dump();
    // A rank above 0 shows that the replay was accepted, so the worker did run while the idle
    // connection was open.
    EXPECT_EQ(answer["all"]["rank"], 1);

    // The idle connection is closed within its timeout (and then some), not left hanging.
    pollfd ready{idle, POLLIN, 0};
    // Waits 8 seconds against the server's timeout of 3. A close makes the socket readable, and
    // recv then returns 0; data would give more and a reset -1.
    ASSERT_EQ(::poll(&ready, 1, 8000), 1) << "the idle connection was never closed";
    EXPECT_EQ(::recv(idle, chunk, sizeof chunk, 0), 0);
    ::close(idle);
}

TEST_F(ServicesEndToEnd, ScoresTakenWhileTheServerIsDownArriveOnceAfterARestart) {
    StartServer();
    // Signed in, then the server goes away before the level ends.
    bool stopped = false;
    // At the first reply the game is frozen, the server stopped to its end, and the game let go
    // again. Without the freeze the level could finish and its score still reach the server while
    // it shuts down.
    const auto first = Sim("c", {"--level", "1", "--bot", "perfect"}, [&](const json& r, Child& sim) {
        if (!stopped && r.value("op", "") == "reply") {
            stopped = true;
            sim.Signal(SIGSTOP);
            StopServer();
            sim.Signal(SIGCONT);
        }
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(first.back()["outcome"], "finished");
    const json outbox = ReadJson(root / "c" / "services-outbox.json");
    ASSERT_TRUE(outbox.is_object()) << "the score and the unlock wait in the outbox";
    // One entry for the score and one for the Tipsy unlock, the two replies counted after the
    // restart.
    EXPECT_EQ(outbox["entries"].size(), 2u);

    // The game starts again with the server still away: the outbox stays.
    const auto away = Sim("c", {"--until", "seconds=1"});
    EXPECT_TRUE(fs::exists(root / "c" / "services-outbox.json"));

    StartServer();
    const auto back = Sim("c", {"--until", "seconds=1"});
    const std::vector<std::string> replies = Replies(back);
    // Exactly one reply for each entry: the outbox must be sent, but not sent twice.
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "POST /v1/leaderboards/Highscore/scores 200"), 1);
    EXPECT_EQ(std::count(replies.begin(), replies.end(), "POST /v1/achievements/Tipsy/unlock 200"), 1);
    EXPECT_FALSE(fs::exists(root / "c" / "services-outbox.json"));
    // Once on the board.
    auto [status, board] = Get("/v1/leaderboards/Highscore?span=all&limit=10");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(board["total"], 1);
    // Level 1 is score 0, as scores count levels from 0.
    EXPECT_EQ(board["top"][0]["score"], 0);
    (void)away;
}

TEST_F(ServicesEndToEnd, OptedInEventsArriveAndADeletionMadeOfflineErasesThemOnceOnline) {
    StartServer();
    const auto played = Sim("d", [&] {
        auto args = Input("optin", "0.1 ToggleAnalyticsOptIn 1\n");
        args.insert(args.end(), {"--level", "1", "--bot", "perfect"});
        return args;
    }());
    const std::vector<std::string> replies = Replies(played);
    // Looks for at least one accepted batch, since events may go out in several requests.
    EXPECT_NE(std::find(replies.begin(), replies.end(), "POST /v1/events 202"), replies.end());
    json funnel = Funnel();
    EXPECT_GE(funnel["levels"][0]["started"].get<int>(), 1);
    EXPECT_EQ(funnel["levels"][0]["finished"], 1);
    // Must be read before the deletion, which replaces the id in this file.
    const std::string oldId = ReadJson(root / "d" / "analytics-id.json")["analytics_id"].get<std::string>();

    StopServer();
    Sim("d", Input("delete", "0.1 DeleteAnalyticsData\n"));
    EXPECT_TRUE(fs::exists(root / "d" / "analytics-outbox.json")) << "the deletion waits for the server";
    // The new id is there although the server is away, so it does not wait for the deletion to be
    // delivered.
    const std::string newId = ReadJson(root / "d" / "analytics-id.json")["analytics_id"].get<std::string>();
    EXPECT_NE(newId, oldId);

    StartServer();
    const auto back = Sim("d", {"--until", "seconds=1"});
    const std::vector<std::string> deletion = Replies(back);
    // The record carries the route's pattern and not the id itself, hence the literal braces.
    EXPECT_NE(std::find(deletion.begin(), deletion.end(), "DELETE /v1/events/{analytics_id} 200"),
              deletion.end());
    EXPECT_FALSE(fs::exists(root / "d" / "analytics-outbox.json"));
    funnel = Funnel();
    // The database outlives the restart, so zero comes from the deletion and not from a fresh
    // server.
    EXPECT_EQ(funnel["levels"][0]["started"], 0);
    EXPECT_EQ(funnel["levels"][0]["finished"], 0);

    // Opted in again, the events go under the new id.
    Sim("d", [&] {
        auto args = Input("optin", "0.1 ToggleAnalyticsOptIn 1\n");
        args.insert(args.end(), {"--level", "1", "--bot", "perfect"});
        return args;
    }());
    EXPECT_EQ(ReadJson(root / "d" / "analytics-id.json")["analytics_id"], newId);
    // One and not two: the run made under the old id stays erased.
    EXPECT_EQ(Funnel()["levels"][0]["finished"], 1);
}

} // namespace
} // namespace bl::test
