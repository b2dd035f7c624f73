#pragma once
// A small blocking HTTP/1.1 client for tests: one keep-alive connection to one loopback port, each call
// bounded in time. Not thread-safe: one client per thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bl::test {

struct HttpReply {
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    explicit HttpClient(uint16_t port);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Sends one request (a JSON body when `body` is not empty; a bearer token when `token` is not);
    /// nullopt when the server could not be reached or did not answer within 10 s.
    std::optional<HttpReply> Send(std::string_view method, const std::string& target,
                                  const std::string& body = {}, const std::string& token = {});

private:
    struct Connection;
    uint16_t _port;
    std::unique_ptr<Connection> _connection;
};

} // namespace bl::test
