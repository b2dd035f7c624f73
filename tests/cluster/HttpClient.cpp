/*
 * Sends one blocking HTTP/1.1 request at a time to a port on loopback and keeps the connection for
 * the next. The first Send connects; any error drops the connection and returns nothing, without a
 * retry, so the following Send starts afresh. An HTTP error status is still a reply.
 */
#include "tests/cluster/HttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

namespace bl::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// The stream is built on io, which must therefore be declared before it. The buffer lives as long
// as the connection, since a read can take in bytes beyond the current response.
struct HttpClient::Connection {
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
};

HttpClient::HttpClient(uint16_t port) : _port(port) {}

HttpClient::~HttpClient() = default;

std::optional<HttpReply> HttpClient::Send(std::string_view method, const std::string& target,
                                          const std::string& body, const std::string& token) {
    beast::error_code error;
    if (!_connection) {
        _connection = std::make_unique<Connection>();
        _connection->stream.expires_after(std::chrono::seconds(10));
        _connection->stream.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), _port), error);
        if (error) {
            _connection.reset();
            return std::nullopt;
        }
    }
    http::request<http::string_body> request{
        http::string_to_verb(beast::string_view(method.data(), method.size())), target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(true);
    if (!token.empty()) {
        request.set(http::field::authorization, "Bearer " + token);
    }
    if (!body.empty()) {
        request.set(http::field::content_type, "application/json");
        request.body() = body;
    }
    // Sets the content length from the body, so it must follow the body's assignment.
    request.prepare_payload();
    http::response<http::string_body> response;
    _connection->stream.expires_after(std::chrono::seconds(10));
    http::write(_connection->stream, request, error);
    if (!error) {
        http::read(_connection->stream, _connection->buffer, response, error);
    }
    if (error) {
        _connection.reset();
        return std::nullopt;
    }
    // The server will close this connection, so the next Send must open another.
    if (!response.keep_alive()) {
        _connection.reset();
    }
    return HttpReply{static_cast<int>(response.result_int()), std::move(response.body())};
}

} // namespace bl::test
