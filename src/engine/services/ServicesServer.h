#pragma once
// bottleline-server as the services see it: its base URL and the transport that reaches it. Every
// request goes through Send, which writes the `service` record of the answer (`op` "reply" with the
// route and the status; the route names no secret: an analytics id reads "{analytics_id}").
//
//     ServicesServer server("http://127.0.0.1:8787", transport);
//     server.Send({"GET", "/v1/players/me", nullptr, token}, [](const HttpResponse& r) { ... });
//
// The transport must outlive the server. Main thread only; nothing throws.

#include "engine/services/HttpTransport.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace bl::services {

struct ServerRequest {
    std::string method;
    /// The path and query, from "/v1/...".
    std::string path;
    /// The JSON body; null for none.
    nlohmann::json body;
    std::string bearer;
    /// The route as the records show it; empty: method and path.
    std::string route;
};

class ServicesServer {
public:
    /// A request unanswered after this long counts as no answer.
    static constexpr long kTimeoutMillis = 10000;
    static constexpr long kConnectTimeoutMillis = 4000;

    /// `baseUrl` as CheckBaseUrl accepts it; a trailing '/' is dropped.
    ServicesServer(std::string baseUrl, HttpTransport& transport);

    /// Empty when `url` is http:// or https:// followed by a host (and optionally a port and path, no
    /// query); else the problem, in words.
    static std::string CheckBaseUrl(std::string_view url);

    void Send(ServerRequest request, HttpTransport::Done done);
    /// Moves requests on; runs the answers that came. Once per frame.
    void Poll();
    /// Waits up to `seconds` until every request sent, and every request its answer sent, is answered.
    bool WaitAll(double seconds);
    std::size_t InFlight() const;

    const std::string& BaseUrl() const { return _baseUrl; }

private:
    std::string _baseUrl;
    HttpTransport* _transport;
};

/// `prefix` followed by 22 url-safe characters made from 128 random bits (libsodium): idempotency keys
/// and analytics ids.
std::string MakeRandomId(std::string_view prefix);

/// The wire error of an answer's body, or a made-up one naming the status when the body is not one.
std::string AnswerProblem(const HttpResponse& response);

} // namespace bl::services
