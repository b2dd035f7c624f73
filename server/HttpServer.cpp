/*
 * Serves HTTP connections as a chain of asynchronous steps: ReadHeader, OnHeader, ReadBody,
 * OnRead, the Api, Write, OnWrite, then ReadHeader again while the connection is kept. The pending
 * step, or the reply the Api holds, owns a shared pointer to the session, so a session ends once
 * nothing refers to it. Oversized and malformed requests are answered here without reaching the
 * Api, and their connection then ends. Start binds and arms the first accept, Run blocks while the
 * contexts work, and Stop makes Run return.
 */
#include "server/HttpServer.h"

#include "engine/services/wire/Wire.h"
#include "server/Api.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace bl::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// In bytes, for the request line and fields together; a longer header is a parse error, which Fail
// answers with 400.
constexpr std::size_t kHeaderLimit = 8 * 1024;

// Answers that the session makes itself, before the Api sees the request.
http::response<http::string_body> SessionError(int status, std::string_view code, std::string_view message,
                                               unsigned version) {
    http::response<http::string_body> response{static_cast<http::status>(status), version};
    response.set(http::field::content_type, "application/json");
    response.set("X-Content-Type-Options", "nosniff");
    response.body() = nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump();
    response.keep_alive(false);
    // Derives Content-Length from the body, so it has to come after the body is set.
    response.prepare_payload();
    return response;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Api& api, std::chrono::milliseconds timeout)
        : _stream(std::move(socket)), _api(api), _timeout(timeout) {}

    void Run() {
        // The accept handler runs on the first context's thread, but the socket may belong to
        // another one; dispatch moves the first read to the socket's own thread.
        net::dispatch(_stream.get_executor(),
                      beast::bind_front_handler(&Session::ReadHeader, shared_from_this()));
    }

private:
    void ReadHeader() {
        // A parser handles one message only, so each request gets a new one. _buffer is kept,
        // since it may already hold the start of the next request.
        _parser.emplace();
        _parser->header_limit(kHeaderLimit);
        // The largest limit of any route while the header is read (a larger declared length fails it
        // as body_limit); the route's own once the header names the route.
        _parser->body_limit(wire::kMaxEventsBodyBytes);
        // One deadline covers the wait for a request, its header and its body, because it is not
        // set again before OnRead.
        _stream.expires_after(_timeout);
        http::async_read_header(_stream, _buffer, *_parser,
                                beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
    }

    void OnHeader(beast::error_code error, std::size_t) {
        if (error == http::error::body_limit) {
            // 11 stands for HTTP/1.1; the header failed to parse, so its own version is not relied
            // on.
            return WriteOwn(SessionError(413, "too_large", "the body is over the route's limit", 11));
        }
        if (error) {
            return Fail(error);
        }
        const auto& header = _parser->get();
        const std::string_view target(header.target().data(), header.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        // The match is exact once the query is cut off: "/v1/events?a=1" gets the larger limit,
        // "/v1/events/x" the ordinary one.
        _bodyLimit = path == "/v1/events" ? wire::kMaxEventsBodyBytes : wire::kMaxBodyBytes;
        _parser->body_limit(_bodyLimit);
        // The parser checked the declared length against the larger limit while it read the
        // header, so the route's limit is compared here. A chunked body declares no length and is
        // caught in OnRead as it grows.
        if (const auto length = _parser->content_length(); length && *length > _bodyLimit) {
            return WriteOwn(
                SessionError(413, "too_large", "the body is over the route's limit", header.version()));
        }
        const auto expect = header[http::field::expect];
        // Comes after the length check, so a client that waits for permission is refused before it
        // sends an oversized body.
        if (beast::iequals(expect, "100-continue")) {
            auto go =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
            // async_write keeps only a reference to the message, so the handler captures `go` to
            // hold it until the write is done. The body is read only after that.
            http::async_write(_stream, *go,
                              [self = shared_from_this(), go](beast::error_code e, std::size_t) {
                                  if (e) {
                                      return self->Fail(e);
                                  }
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // Continues with the same parser and buffer, which may already hold part of the body. A
        // request without a body passes through here too.
        http::async_read(_stream, _buffer, *_parser,
                         beast::bind_front_handler(&Session::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code error, std::size_t) {
        if (error == http::error::body_limit) {
            return WriteOwn(SessionError(413, "too_large", "the body is over the route's limit",
                                         _parser->get().version()));
        }
        if (error) {
            return Fail(error);
        }
        // Nothing more is read until this request is answered; the store may take a while.
        _stream.expires_never();
        // Moves the message out of the parser. Version and keep-alive are saved in the session
        // because the message is gone by the time Write runs.
        http::request<http::string_body> message = _parser->release();
        _version = message.version();
        _keepAlive = message.keep_alive();
        Request request;
        // A header the client did not send becomes an empty string.
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.authorization = std::string(message[http::field::authorization]);
        request.origin = std::string(message[http::field::origin]);
        request.acceptEncoding = std::string(message[http::field::accept_encoding]);
        request.ifNoneMatch = std::string(message[http::field::if_none_match]);
        request.forwardedFor = std::string(message["X-Forwarded-For"]);
        request.body = std::move(message.body());
        beast::error_code ignored;
        // If the peer has already gone, this yields a default endpoint and the request goes on
        // with the address 0.0.0.0.
        const tcp::endpoint peer = _stream.socket().remote_endpoint(ignored);
        request.peer = peer.address().to_string(ignored);
        try {
            // `request` lasts only until OnRead returns, while the reply may come later, so a late
            // answer must not refer to it.
            _api.Handle(request, [self = shared_from_this()](Response response) {
                // The reply may arrive on a store thread, and the stream may be touched only on
                // its own. Posting also means that Write never runs inside Handle.
                net::post(self->_stream.get_executor(), [self, response = std::move(response)]() mutable {
                    self->Write(std::move(response));
                });
            });
        } catch (const std::exception& failure) {
            // A fault of ours must not take the other connections down with it: this one closes.
            std::fprintf(stderr, "bottleline-server: request failed: %s\n", failure.what());
            _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        }
    }

    void Write(Response answer) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(answer.status), _version);
        response->set(http::field::server, "bottleline-server");
        if (!answer.contentType.empty()) {
            response->set(http::field::content_type, answer.contentType);
        }
        for (const auto& [name, value] : answer.headers) {
            // insert, unlike set, keeps earlier fields of the same name, so a repeated header is
            // sent each time.
            response->insert(name, value);
        }
        response->keep_alive(_keepAlive);
        // Taken before the body is moved away. A HEAD answer for a 120-byte body declares a length
        // of 120 and sends no body.
        const std::size_t length = answer.body.size();
        if (!answer.headOnly) {
            response->body() = std::move(answer.body);
        }
        // 204 and 304 answers carry no body, so no length is declared for them.
        if (answer.status != 204 && answer.status != 304) {
            response->content_length(length);
        }
        // Keeps the message alive until OnWrite, since async_write only refers to it.
        _response = response;
        http::async_write(_stream, *response,
                          beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
    }

    void WriteOwn(http::response<http::string_body> own) {
        auto response = std::make_shared<http::response<http::string_body>>(std::move(own));
        _response = response;
        // Part of the refused request may still be unread, and its bytes must not be taken for the
        // next request.
        _keepAlive = false;
        // The request may have used up most of its deadline, so this answer gets a full timeout of
        // its own.
        _stream.expires_after(_timeout);
        http::async_write(_stream, *response,
                          beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code error, std::size_t) {
        _response.reset();
        if (error) {
            return Fail(error);
        }
        if (!_keepAlive) {
            beast::error_code ignored;
            // Ends the sending side after the answer. No step is pending after this, so the
            // session is destroyed and its socket closed.
            _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        ReadHeader();
    }

    void Fail(beast::error_code error) {
        // The peer left, the time ran out or the operation was cancelled, so nobody is there to
        // answer. The socket may be closed already, hence the ignored error.
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == net::error::eof || error == net::error::operation_aborted ||
            error == net::error::connection_reset) {
            beast::error_code ignored;
            _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        // A malformed request: say so once, then close.
        if (&error.category() == &http::make_error_code(http::error::bad_target).category()) {
            return WriteOwn(SessionError(400, "bad_request", "malformed request: " + error.message(), 11));
        }
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    // Typed as void because it only owns the message being written; nothing reads it back.
    std::shared_ptr<void> _response;
    Api& _api;
    std::chrono::milliseconds _timeout;
    std::size_t _bodyLimit = wire::kMaxBodyBytes;
    unsigned _version = 11;
    bool _keepAlive = false;
};

} // namespace

// One io_context per thread, each run by its thread alone: a session lives on one of them, so its
// handlers need no strand and never hop between threads. The acceptor hands new sessions round.
struct HttpServer::Impl {
    Api& api;
    HttpOptions options;
    // Order matters: options is initialised before this because MakeContexts reads it, and the
    // acceptor after it because it runs on contexts[0]. Destruction goes in reverse, so the
    // acceptor goes before its context.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    // A context without connections has no work and its run() would return at once; the guards
    // keep it running until stop().
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    tcp::acceptor acceptor;
    std::optional<net::signal_set> signals;
    std::size_t next = 0;

    static std::vector<std::unique_ptr<net::io_context>> MakeContexts(int threads) {
        std::vector<std::unique_ptr<net::io_context>> made;
        // Zero or a negative count still gives one context, which contexts[0] relies on.
        for (int i = 0; i < std::max(1, threads); ++i) {
            made.push_back(std::make_unique<net::io_context>(1));
        }
        return made;
    }

    Impl(Api& a, HttpOptions o)
        : api(a), options(std::move(o)), contexts(MakeContexts(options.threads)), acceptor(*contexts[0]) {
        for (const auto& context : contexts) {
            work.push_back(net::make_work_guard(*context));
        }
    }

    void Accept() {
        net::io_context& home = *contexts[next];
        // Turns advance as an accept is armed: with 4 contexts, connections go to 0, 1, 2, 3, then
        // 0 again. Start makes the first call before Run, and later ones come from the first
        // context's thread, so `next` needs no lock.
        next = (next + 1) % contexts.size();
        acceptor.async_accept(home, [this](beast::error_code error, tcp::socket socket) {
            // An accept that had already succeeded when Stop closed the acceptor arrives without
            // an error, hence the second test.
            if (error == net::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            // Any other accept error costs only that connection; listening goes on.
            if (!error) {
                std::make_shared<Session>(std::move(socket), api, options.requestTimeout)->Run();
            }
            Accept();
        });
    }
};

HttpServer::HttpServer(Api& api, HttpOptions options)
    : _impl(std::make_unique<Impl>(api, std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
HttpServer::~HttpServer() = default;

bool HttpServer::Start(std::string& why) {
    beast::error_code error;
    // Takes numeric IPv4 or IPv6 addresses only; a name such as "localhost" is refused, not looked
    // up.
    const net::ip::address address = net::ip::make_address(_impl->options.host, error);
    if (error) {
        why = "cannot listen on " + _impl->options.host + ": not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(address, _impl->options.port);
    tcp::acceptor& acceptor = _impl->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) {
        // Must precede bind to have effect; it lets a restarted server take the port while old
        // connections linger in TIME_WAIT.
        acceptor.set_option(net::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(net::socket_base::max_listen_connections, error);
    }
    if (error) {
        why = "cannot listen on " + _impl->options.host + ":" + std::to_string(_impl->options.port) + ": " +
              error.message();
        return false;
    }
    // Only arms the accept: until Run, clients can connect and wait in the backlog, but nothing is
    // served.
    _impl->Accept();
    return true;
}

uint16_t HttpServer::Port() const {
    beast::error_code error;
    // Gives the port the system chose when the option was 0, and 0 when the acceptor is not open.
    return _impl->acceptor.local_endpoint(error).port();
}

void HttpServer::Run(bool handleSignals) {
    if (handleSignals) {
        _impl->signals.emplace(*_impl->contexts[0], SIGINT, SIGTERM);
        _impl->signals->async_wait([this](beast::error_code, int) { Stop(); });
    }
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs context 0 itself: 4 contexts need 3 new threads.
    for (std::size_t i = 1; i < _impl->contexts.size(); ++i) {
        threads.emplace_back([this, i] { _impl->contexts[i]->run(); });
    }
    _impl->contexts[0]->run();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void HttpServer::Stop() {
    // Posted because the acceptor and signals belong to the first context's thread. A Stop before
    // Run stays queued, and Run then returns soon after it starts.
    net::post(_impl->acceptor.get_executor(), [this] {
        beast::error_code ignored;
        _impl->acceptor.close(ignored);
        if (_impl->signals) {
            _impl->signals->cancel(ignored);
        }
        for (const auto& context : _impl->contexts) {
            // Makes run() return without waiting for pending handlers, so answers still being
            // written may be cut off.
            context->stop();
        }
    });
}

} // namespace bl::server
