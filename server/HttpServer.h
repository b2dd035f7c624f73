#pragma once
// The network side of bottleline-server: HTTP/1.1 with keep-alive on Boost.Beast. Each network thread
// runs an io_context of its own, and the listener hands new connections to them in turn. One session per
// connection owns its socket and buffer and lives on one thread; it reads a request (the header first,
// so that the body limit of the route applies while the body is read), hands it to the Api, and writes
// the answer when the Api gives it. A request that is not complete within the request timeout closes its connection.
// Beast stays inside HttpServer.cpp.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace bl::server {

class Api;

struct HttpOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 8787; // 0: any free port (Port() says which)
    int threads = 4;
    /// From the first byte of a request to its last; also how long an idle keep-alive connection stays.
    std::chrono::milliseconds requestTimeout{10000};
};

class HttpServer {
public:
    HttpServer(Api& api, HttpOptions options);
    ~HttpServer();

    /// Binds and listens; false with `why` when the address cannot be used.
    bool Start(std::string& why);
    uint16_t Port() const;
    /// Serves on `threads` threads until Stop (or SIGINT/SIGTERM when `handleSignals`), then returns.
    void Run(bool handleSignals);
    /// Stops accepting and serving; safe from any thread.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace bl::server
