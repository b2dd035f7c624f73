/*
 * Runs HTTP requests on libcurl without blocking the caller's frame. Begin prepares a curl handle
 * and files its Transfer in a map under that handle, but the bytes move only when Poll or WaitAll
 * calls Perform. Perform lets curl feed WriteAnswer and ReadHeader, which fill the Transfer, and
 * Finish then turns each ended one into a response for its callback. A request therefore completes
 * only if the owner keeps polling.
 */
#ifndef __EMSCRIPTEN__
#include "engine/platform/CurlTransport.h"

#include "engine/core/Log.h"
#include "engine/services/ServicesServer.h"

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace bl::platform {
namespace {

constexpr std::size_t kMaxAnswerBytes = 1u << 20;

// Curl keeps raw pointers to this object, its body and its header list, so it stays at one heap
// address until its handle is cleaned up. It has no destructor to free `easy` and `headers`:
// whoever drops it must do that.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string answer;
    double retryAfter = 0.0;
    bool tooLarge = false;
    services::HttpTransport::Done done;
};

size_t WriteAnswer(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The limit is inclusive: with 1,048,000 bytes held, a chunk of 576 still fits and one of 577
    // is refused. Returning 0 for a non-empty chunk makes curl end the transfer with a write
    // error.
    if (transfer->answer.size() + bytes > kMaxAnswerBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->answer.append(data, bytes);
    return bytes;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    constexpr std::string_view name = "retry-after:";
    // The name takes 12 characters, so a longer line has something after the colon. From
    // "Retry-After: 120", strtod skips the space and yields 120.
    if (line.size() > name.size()) {
        std::string head = line.substr(0, name.size());
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (head == name) {
            // Seconds only: an HTTP date is taken as no advice.
            char* end = nullptr;
            const double seconds = std::strtod(line.c_str() + name.size(), &end);
            if (end != line.c_str() + name.size() && seconds >= 0.0) {
                transfer->retryAfter = seconds;
            }
        }
    }
    // Any other count would make curl abort the transfer, so headers of no interest are reported
    // as consumed too.
    return bytes;
}

} // namespace

struct CurlTransport::Impl {
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    // Takes the ended transfers off the handle and runs their `done`s.
    void Finish() {
        // Callbacks wait until the loop is over because one may call Begin, which changes
        // `transfers`.
        std::vector<std::pair<std::unique_ptr<Transfer>, services::HttpResponse>> ended;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const auto it = transfers.find(easy);
            if (it == transfers.end()) {
                continue;
            }
            services::HttpResponse response;
            // An HTTP error such as 404 also lands here, with its status and body; `failure` is
            // for transfers that curl could not complete.
            if (message->data.result == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                response.status = static_cast<int>(status);
                response.body = std::move(it->second->answer);
                response.retryAfterSeconds = it->second->retryAfter;
            } else {
                response.failure = it->second->tooLarge ? "the answer was too large"
                                                        : curl_easy_strerror(message->data.result);
            }
            // Removing the handle invalidates `message`, so its result has to be read before this.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(it->second->headers);
            ended.emplace_back(std::move(it->second), std::move(response));
            transfers.erase(it);
        }
        for (auto& [transfer, response] : ended) {
            transfer->done(response);
        }
    }

    void Perform() {
        int running = 0;
        curl_multi_perform(multi, &running);
        Finish();
    }
};

CurlTransport::CurlTransport() : _impl(std::make_unique<Impl>()) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _impl->multi = curl_multi_init();
}

// Requests still in flight are dropped without their callbacks being run. Each handle leaves the
// multi handle before that is cleaned up.
CurlTransport::~CurlTransport() {
    for (auto& [easy, transfer] : _impl->transfers) {
        curl_multi_remove_handle(_impl->multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headers);
    }
    curl_multi_cleanup(_impl->multi);
}

void CurlTransport::Begin(services::HttpRequest request, Done done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->done = std::move(done);
    transfer->body = std::move(request.body);
    CURL* easy = curl_easy_init();
    // This failure is reported before Begin returns, so a caller's callback must be ready to run
    // inside the call.
    if (easy == nullptr || _impl->multi == nullptr) {
        services::HttpResponse failed;
        failed.failure = "libcurl could not start a request";
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        transfer->done(failed);
        return;
    }
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A redirect reaches the callback as an ordinary answer with its 3xx status.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, services::ServicesServer::kTimeoutMillis);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, services::ServicesServer::kConnectTimeoutMillis);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "bottleline");
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Curl does not copy these bytes, which is why the body was moved into the Transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer->body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    transfer->headers = curl_slist_append(transfer->headers, "Accept: application/json");
    if (!transfer->body.empty()) {
        transfer->headers = curl_slist_append(transfer->headers, "Content-Type: application/json");
    }
    // No "Expect: 100-continue" round trip for a small body.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    if (!request.bearer.empty()) {
        const std::string authorization = "Authorization: Bearer " + request.bearer;
        transfer->headers = curl_slist_append(transfer->headers, authorization.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_multi_add_handle(_impl->multi, easy);
    _impl->transfers.emplace(easy, std::move(transfer));
}

void CurlTransport::Poll() {
    if (!_impl->transfers.empty()) {
        _impl->Perform();
    }
}

// Finish removes ended transfers before running callbacks, so a callback does not see its own
// request counted.
std::size_t CurlTransport::InFlight() const {
    return _impl->transfers.size();
}

// Even zero seconds gives one pass. Requests begun by callbacks are waited for as well.
bool CurlTransport::WaitAll(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        _impl->Perform();
        if (_impl->transfers.empty()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Sleeps until a socket is active or 20 ms pass, so the deadline can be overshot by about
        // that much.
        curl_multi_poll(_impl->multi, nullptr, 0, 20, nullptr);
    }
}

} // namespace bl::platform
#endif

#ifndef __EMSCRIPTEN__
#include "engine/platform/HttpTransports.h"

namespace bl::platform {

std::unique_ptr<services::HttpTransport> MakeHttpTransport() {
    return std::make_unique<CurlTransport>();
}

} // namespace bl::platform
#endif
