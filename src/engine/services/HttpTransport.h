#pragma once
// The way the services' clients reach bottleline-server: one HTTP request at a time handed to a
// transport that moves it on without blocking (libcurl's multi interface on the desktop, the page's
// fetch in the browser, a scripted fake in tests). Answers come back on the main thread, from Poll.
//
//     transport.Begin({"GET", url + "/v1/players/me", "", token}, [](const HttpResponse& r) { ... });
//     transport.Poll();  // once per frame; runs the `done` of every request that has ended
//
// Main thread only; nothing throws.

#include <cstddef>
#include <functional>
#include <string>

namespace bl::services {

struct HttpRequest {
    std::string method; // "GET", "POST", "DELETE"
    std::string url;    // absolute
    std::string body;   // JSON text; empty for none
    std::string bearer; // the token for `Authorization: Bearer`; empty for none. Never logged.
};

struct HttpResponse {
    /// The HTTP status, or 0 when no answer came (no connection, a timeout, the transport closing).
    int status = 0;
    std::string body;
    /// Seconds that `Retry-After` asked for; 0 without one.
    double retryAfterSeconds = 0.0;
    /// Why no answer came, for the log; empty when one did.
    std::string failure;
};

class HttpTransport {
public:
    using Done = std::function<void(const HttpResponse&)>;

    virtual ~HttpTransport() = default;
    /// Starts a request and returns at once. `done` runs exactly once, from a later Poll (or WaitAll).
    virtual void Begin(HttpRequest request, Done done) = 0;
    /// Moves the requests on without blocking and runs the `done` of each one that has ended. A `done`
    /// may begin another request.
    virtual void Poll() = 0;
    /// Requests begun whose `done` has not run yet.
    virtual std::size_t InFlight() const = 0;
    /// Blocks up to `seconds` of real time until nothing is in flight, running `done`s as requests end,
    /// those begun by a `done` included; false when time ran out first. For runs whose records must not
    /// depend on the machine's speed (`sim`); the game's frame never calls it.
    virtual bool WaitAll(double seconds) = 0;
};

} // namespace bl::services
