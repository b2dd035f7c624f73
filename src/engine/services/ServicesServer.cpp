/*
 * Turns a service's request into an HTTP request for one server and hands it to the transport,
 * which runs the callback with the answer. Send wraps each callback so that the trace record of
 * the reply is written before the caller sees it. Polling, waiting and counting go straight to the
 * transport, so no queue is kept here. Free functions make random ids and put a failed answer into
 * words.
 */
#include "engine/services/ServicesServer.h"

#include "engine/core/Trace.h"
#include "engine/services/wire/Wire.h"

#include <array>
#include <sodium.h>

namespace bl::services {

ServicesServer::ServicesServer(std::string baseUrl, HttpTransport& transport)
    : _baseUrl(std::move(baseUrl)), _transport(&transport) {
    while (!_baseUrl.empty() && _baseUrl.back() == '/') {
        _baseUrl.pop_back();
    }
}

std::string ServicesServer::CheckBaseUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else {
        return "the services URL must start with http:// or https://";
    }
    // With no slash hostEnd is npos and substr takes all of the rest. A port stays part of the
    // host.
    const std::size_t hostEnd = rest.find('/');
    const std::string_view host = rest.substr(0, hostEnd);
    if (host.empty()) {
        return "the services URL has no host";
    }
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == '\\' || c == '"' ||
            static_cast<unsigned char>(c) >= 0x7f) {
            return "the services URL may not hold spaces, a query or a fragment";
        }
    }
    // Only the part before the first slash is tested, so an @ in the path is accepted.
    if (host.find('@') != std::string_view::npos) {
        return "the services URL may not carry a user name or password";
    }
    return "";
}

void ServicesServer::Send(ServerRequest request, HttpTransport::Done done) {
    // Method and path are copied, not moved, because the route below still reads them. A null body
    // becomes empty text, not the word `null`.
    HttpRequest http{request.method, _baseUrl + request.path,
                     request.body.is_null() ? std::string() : request.body.dump(), std::move(request.bearer)};
    std::string route =
        request.route.empty() ? request.method + " " + request.path : std::move(request.route);
    _transport->Begin(std::move(http), [route = std::move(route),
                                        done = std::move(done)](const HttpResponse& r) {
        // Status 0 stands for no answer and is recorded as null.
        if (Trace::Enabled()) {
            Trace::Emit("service", {{"op", "reply"},
                                    {"arg", nullptr},
                                    {"route", route},
                                    {"status", r.status != 0 ? nlohmann::json(r.status) : nlohmann::json()}});
        }
        done(r);
    });
}

void ServicesServer::Poll() {
    _transport->Poll();
}

bool ServicesServer::WaitAll(double seconds) {
    return _transport->WaitAll(seconds);
}

std::size_t ServicesServer::InFlight() const {
    return _transport->InFlight();
}

std::string MakeRandomId(std::string_view prefix) {
    if (sodium_init() < 0) {
        return std::string(prefix);
    }
    std::array<unsigned char, 16> bits{};
    randombytes_buf(bits.data(), bits.size());
    // 16 bytes make 22 base64 characters without padding (128 / 6, rounded up), so text and
    // terminator fit in 32.
    std::array<char, 32> text{};
    sodium_bin2base64(text.data(), text.size(), bits.data(), bits.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return std::string(prefix) + text.data();
}

std::string AnswerProblem(const HttpResponse& response) {
    if (response.status == 0) {
        return response.failure.empty() ? "no answer" : response.failure;
    }
    wire::Error error;
    const std::optional<nlohmann::json> body = wire::ParseJsonText(response.body, error);
    if (body) {
        if (const std::optional<wire::ErrorBody> e = wire::Parse<wire::ErrorBody>(*body, error)) {
            return std::to_string(response.status) + " " + std::string(wire::CodeName(e->error.code)) + ": " +
                   e->error.message;
        }
    }
    return "status " + std::to_string(response.status);
}

} // namespace bl::services
