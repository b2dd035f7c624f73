#pragma once
// The desktop's HTTP transport: libcurl's multi interface, moved on without blocking from the frame's
// Poll. Each request has a connect timeout and an overall timeout (ServicesServer's), speaks only
// http and https, follows no redirect and reads at most 1 MiB of answer; connections are reused.
// Main thread only; nothing throws. Not in the browser build (FetchTransport.h).

#include "engine/services/HttpTransport.h"

#include <memory>

namespace bl::platform {

class CurlTransport final : public services::HttpTransport {
public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    void Begin(services::HttpRequest request, Done done) override;
    void Poll() override;
    std::size_t InFlight() const override;
    bool WaitAll(double seconds) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace bl::platform
