// The browser's HTTP transport: the page's fetch, with an AbortController for the timeout. Each answer
// waits in the page until the frame's Poll takes it; nothing runs in the game's code meanwhile.
#ifdef __EMSCRIPTEN__
#include "engine/platform/HttpTransports.h"
#include "engine/services/ServicesServer.h"

#include <emscripten.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Answers over 1 MiB are taken as no answer.
// clang-format off
EM_JS(void, bl_fetch_begin, (int id, const char* method, const char* url, const char* body, const char* bearer,
                             int timeoutMs), {
    var store = Module.blFetch || (Module.blFetch = {});
    var m = UTF8ToString(method), u = UTF8ToString(url), b = UTF8ToString(body), t = UTF8ToString(bearer);
    var headers = {"Accept": "application/json"};
    if (b.length) headers["Content-Type"] = "application/json";
    if (t.length) headers["Authorization"] = "Bearer " + t;
    var controller = typeof AbortController !== "undefined" ? new AbortController() : null;
    var timer = controller ? setTimeout(function() { controller.abort(); }, timeoutMs) : 0;
    var fail = function(e) { clearTimeout(timer); store[id] = {status: 0, body: "", retry: 0, failure: String(e)}; };
    try {
        fetch(u, {method: m, headers: headers, body: b.length ? b : undefined, credentials: "omit",
                  redirect: "error", cache: "no-store", signal: controller ? controller.signal : undefined})
            .then(function(r) {
                return r.text().then(function(text) {
                    clearTimeout(timer);
                    if (text.length > 1048576) { fail("the answer was too large"); return; }
                    store[id] = {status: r.status, body: text, retry: parseFloat(r.headers.get("Retry-After")) || 0};
                });
            })
            .catch(fail);
    } catch (e) {
        fail(e);
    }
});

EM_JS(int, bl_fetch_status, (int id), {
    var s = Module.blFetch && Module.blFetch[id];
    return s ? s.status : -1;
});

EM_JS(int, bl_fetch_length, (int id), { return lengthBytesUTF8(Module.blFetch[id].body); });

EM_JS(void, bl_fetch_read, (int id, char* out, int size), { stringToUTF8(Module.blFetch[id].body, out, size); });

EM_JS(double, bl_fetch_retry_after, (int id), { return Module.blFetch[id].retry; });

EM_JS(void, bl_fetch_forget, (int id), { delete Module.blFetch[id]; });
// clang-format on

class FetchTransport final : public bl::services::HttpTransport {
public:
    void Begin(bl::services::HttpRequest request, Done done) override {
        const int id = _nextId++;
        _pending.emplace(id, std::move(done));
        bl_fetch_begin(id, request.method.c_str(), request.url.c_str(), request.body.c_str(),
                       request.bearer.c_str(),
                       static_cast<int>(bl::services::ServicesServer::kTimeoutMillis));
    }

    void Poll() override {
        std::vector<std::pair<Done, bl::services::HttpResponse>> ended;
        for (auto it = _pending.begin(); it != _pending.end();) {
            const int status = bl_fetch_status(it->first);
            if (status < 0) {
                ++it;
                continue;
            }
            bl::services::HttpResponse response;
            response.status = status;
            if (status == 0) {
                response.failure = "the page's fetch failed";
            } else {
                std::string body(static_cast<size_t>(bl_fetch_length(it->first)) + 1, '\0');
                bl_fetch_read(it->first, body.data(), static_cast<int>(body.size()));
                body.pop_back();
                response.body = std::move(body);
                response.retryAfterSeconds = bl_fetch_retry_after(it->first);
            }
            bl_fetch_forget(it->first);
            ended.emplace_back(std::move(it->second), std::move(response));
            it = _pending.erase(it);
        }
        for (auto& [done, response] : ended) {
            done(response);
        }
    }

    std::size_t InFlight() const override { return _pending.size(); }

    // A page cannot wait: its answers come between animation frames.
    bool WaitAll(double) override {
        Poll();
        return _pending.empty();
    }

private:
    // One count for the page, not one per transport: a fetch still on its way when its transport goes
    // (the game is made anew to watch a run) answers into its own id, never into a later request's.
    static inline int _nextId = 1;
    std::map<int, Done> _pending;
};

} // namespace

namespace bl::platform {

std::unique_ptr<services::HttpTransport> MakeHttpTransport() {
    return std::make_unique<FetchTransport>();
}

} // namespace bl::platform
#endif
