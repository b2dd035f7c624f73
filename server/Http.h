#pragma once
// A request and an answer as the handlers see them: plain values, no socket. The session (HttpServer)
// fills a Request from the wire and writes the Response back; everything in between is a function of
// these values and the store.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bl::server {

struct Request {
    std::string method; // "GET", "POST", ...
    std::string target; // path and query as sent: "/v1/leaderboards/Highscore?span=week"
    std::string authorization;
    std::string origin;
    std::string acceptEncoding;
    std::string ifNoneMatch;
    std::string forwardedFor;
    std::string body;
    /// The caller's address, for the rate limits only: never stored or logged.
    std::string peer;
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// HEAD: the headers of a GET, the body left out by the session.
    bool headOnly = false;

    const std::string* Header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
};

/// Called exactly once with the answer, from whichever thread has it (a network thread, or a store thread
/// once a write is durable).
using Reply = std::function<void(Response)>;

} // namespace bl::server
