// A real server on a free loopback port: keep-alive, the body limits while reading, malformed requests,
// and a client that never finishes its request, which is dropped while others are served.

#include "ApiFixture.h"
#include "server/HttpServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace bl::server::test {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Runs the HTTP server over the fixture's API on a loopback port and talks to it through real
// sockets. SetUp starts the server, reads the port it was given and runs it on a thread of its
// own; TearDown stops it and joins that thread before the API goes away. The tests send either
// well-formed requests or raw bytes, and then read the answer or watch for the connection to
// close. The client side is synchronous, so its io_context is never run.
class ServerTest : public ApiFixture {
protected:
    // The base fixture goes first, because the server is built on the API it provides. Port 0 lets
    // the system choose a free port, so the real number can only be read after Start. The request
    // timeout is a short 600 ms, so that dropped clients can be tested quickly.
    void SetUp() override {
        ApiFixture::SetUp();
        HttpOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.threads = 2;
        options.requestTimeout = std::chrono::milliseconds(600);
        server = std::make_unique<HttpServer>(*api, options);
        std::string why;
        ASSERT_TRUE(server->Start(why)) << why;
        port = server->Port();
        thread = std::thread([this] { server->Run(false); });
    }
    // The order matters: Stop lets Run return, join waits for that, and only then is the server
    // destroyed, before the API it refers to. A thread still joinable when its object is destroyed
    // would end the whole process.
    void TearDown() override {
        server->Stop();
        thread.join();
        server.reset();
        ApiFixture::TearDown();
    }

    tcp::socket Connect() {
        tcp::socket socket(context);
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        return socket;
    }

    // prepare_payload derives the length header from the body, so the body must be set before this
    // call. The read buffer lasts for one answer only, so a socket must carry one request at a
    // time here. Network errors throw and fail the test.
    static http::response<http::string_body> Exchange(tcp::socket& socket,
                                                      http::request<http::string_body> request) {
        request.set(http::field::host, "127.0.0.1");
        request.prepare_payload();
        http::write(socket, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return response;
    }

    // Sends the bytes exactly as given, so a test can write broken headers or declare a length it
    // never delivers.
    static http::response<http::string_body> Raw(tcp::socket& socket, const std::string& bytes) {
        net::write(socket, net::buffer(bytes));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return response;
    }

    // True when the server has closed the connection (a read ends) within `within`.
    static bool ClosedWithin(tcp::socket& socket, std::chrono::milliseconds within) {
        const auto until = std::chrono::steady_clock::now() + within;
        socket.non_blocking(true);
        char byte;
        while (std::chrono::steady_clock::now() < until) {
            beast::error_code error;
            const std::size_t n = socket.read_some(net::buffer(&byte, 1), error);
            if (error && error != net::error::would_block) {
                return true;
            }
            if (n == 0 && !error) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    net::io_context context;
    std::unique_ptr<HttpServer> server;
    std::thread thread;
    uint16_t port = 0;
};

// Three requests share one socket. Version 11 is HTTP/1.1, where a connection stays open unless
// one side says otherwise, so the later exchanges would fail if the server closed it after an
// answer.
TEST_F(ServerTest, KeepsTheConnectionForSeveralRequests) {
    tcp::socket socket = Connect();
    const auto created = Exchange(socket, {http::verb::post, "/v1/players", 11});
    ASSERT_EQ(created.result_int(), 201);
    const std::string token = nlohmann::json::parse(created.body())["token"];
    http::request<http::string_body> submit{http::verb::post, "/v1/leaderboards/Highscore/scores", 11};
    submit.set(http::field::authorization, "Bearer " + token);
    submit.set(http::field::content_type, "application/json");
    submit.body() = R"({"score":6,"key":"one"})";
    const auto answered = Exchange(socket, submit);
    EXPECT_EQ(answered.result_int(), 200) << answered.body();
    EXPECT_EQ(answered[http::field::content_type], "application/json");
    EXPECT_TRUE(answered.keep_alive());
    const auto health = Exchange(socket, {http::verb::get, "/v1/health", 11});
    EXPECT_EQ(health.result_int(), 200);
}

TEST_F(ServerTest, BadInputGetsTheTableStatusesAndTheServerKeepsServing) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
    };
    // 9000 bytes is just over the 8 KiB limit of 8192. The chunked case sends the same amount: its
    // chunk size, 2328 in hexadecimal, is 9000.
    const std::string big(9000, 'x');
    // Several cases declare a length but send no body. They pass only if the server refuses from
    // the header alone, without waiting for bytes that never come. The events route has a higher
    // limit, so its case declares 70000 against 65536.
    const std::vector<Case> cases = {
        {"declared body over 8 KiB", "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 9000\r\n\r\n",
         413},
        {"sent body over 8 KiB",
         "POST /v1/players/me HTTP/1.1\r\nHost: x\r\nContent-Length: 9000\r\n\r\n" + big, 413},
        {"a score over 8 KiB",
         "POST /v1/leaderboards/Highscore/scores HTTP/1.1\r\nHost: x\r\nContent-Length: 9000\r\n\r\n", 413},
        {"chunked body over 8 KiB",
         "POST /v1/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2328\r\n" + big +
             "\r\n0\r\n\r\n",
         413},
        {"events over 64 KiB", "POST /v1/events HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n", 413},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"a bad header line", "GET /v1/health HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"malformed JSON", "POST /v1/events HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n{\"a\":", 400},
        {"unknown route", "GET /v2/health HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"wrong method", "PATCH /v1/players/me HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"forged token",
         "GET /v1/players/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n\r\n",
         401},
    };
    for (const Case& c : cases) {
        tcp::socket socket = Connect();
        const auto response = Raw(socket, c.bytes);
        EXPECT_EQ(response.result_int(), c.status) << c.name << ": " << response.body();
        // The refusals for size and for malformed input must also carry an error field; for 401,
        // 404 and 405 only the status is checked here.
        if (c.status != 404 && c.status != 405 && c.status != 401) {
            EXPECT_NE(response.body().find("\"error\""), std::string::npos) << c.name;
        }
        // A second connection, opened while the first is still there, shows that the bad input
        // harmed neither the server nor its other clients.
        tcp::socket other = Connect();
        EXPECT_EQ(Exchange(other, {http::verb::get, "/v1/health", 11}).result_int(), 200) << c.name;
    }
}

// One client stops in the body, after 1 of 100 declared bytes, and the other in the middle of a
// header line, so both stages of reading must time out. There are as many stuck clients as server
// threads, two, so if each held a thread while waiting, the health requests would go unanswered.
TEST_F(ServerTest, AClientThatNeverFinishesItsRequestIsDroppedWhileOthersAreServed) {
    tcp::socket slow = Connect();
    // The temporary string lives until the end of the statement, which is long enough because the
    // write is synchronous.
    net::write(slow, net::buffer(std::string(
                         "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{")));
    tcp::socket stalled = Connect();
    net::write(stalled, net::buffer(std::string("GET /v1/health HTTP/1.1\r\nHo")));
    // Meanwhile others are answered at once.
    for (int i = 0; i < 3; ++i) {
        tcp::socket other = Connect();
        EXPECT_EQ(Exchange(other, {http::verb::get, "/v1/health", 11}).result_int(), 200);
    }
    // 3000 ms is five times the request timeout, which leaves room for a slow machine.
    EXPECT_TRUE(ClosedWithin(slow, std::chrono::milliseconds(3000)));
    EXPECT_TRUE(ClosedWithin(stalled, std::chrono::milliseconds(3000)));
    tcp::socket after = Connect();
    EXPECT_EQ(Exchange(after, {http::verb::get, "/v1/health", 11}).result_int(), 200);
}

// The client sends the header alone and holds the body back until the server answers 100. A server
// that waited for the body first would leave both sides waiting.
TEST_F(ServerTest, ExpectContinueGetsTheBodyRead) {
    tcp::socket socket = Connect();
    const std::string body =
        R"({"analytics_id":"a_0123456789abcdefghijklmn","events":[{"name":"sessionStart","at":"2026-12-24T10:00:00Z","fields":{}}]})";
    net::write(socket,
               net::buffer("POST /v1/events HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n"));
    // One buffer serves both reads, so bytes that arrive beyond the interim answer are kept for
    // the final one.
    beast::flat_buffer buffer;
    // An interim 100 answer has no body, hence the empty body type. The real status, 202, comes
    // only after the body has been sent.
    http::response<http::empty_body> go;
    http::read(socket, buffer, go);
    EXPECT_EQ(go.result_int(), 100);
    net::write(socket, net::buffer(body));
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    EXPECT_EQ(response.result_int(), 202) << response.body();
}

} // namespace
} // namespace bl::server::test
