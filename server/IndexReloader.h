#pragma once
// Reloads the rank index from the store when the store asks for a resync, on a thread of its own so that
// the store's thread that asked is not held. A reload that fails (the store cannot be read) is tried
// again with a growing wait until one succeeds; meanwhile the index is marked stale, so that the routes
// that answer ranks say 503 rather than ranks that may be wrong. The failure is logged once, and the
// recovery once.
//
//     IndexReloader reloader(index, store, Now, Log);
//     index.SetResyncHandler([&] { reloader.Request(); });
//     ...
//     reloader.Stop();                              // before the store stops

#include "server/RankIndex.h"
#include "server/Store.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace bl::server {

class IndexReloader {
public:
    struct Backoff {
        std::chrono::milliseconds first{250};
        std::chrono::milliseconds longest{30000};
    };

    IndexReloader(RankIndex& index, Store& store, std::function<Millis()> clock,
                  std::function<void(const std::string&)> log, Backoff backoff);
    IndexReloader(RankIndex& index, Store& store, std::function<Millis()> clock,
                  std::function<void(const std::string&)> log)
        : IndexReloader(index, store, std::move(clock), std::move(log), Backoff{}) {}
    ~IndexReloader();
    IndexReloader(const IndexReloader&) = delete;
    IndexReloader& operator=(const IndexReloader&) = delete;

    /// Asks for a reload; requests that come while one waits or runs make one more reload after it.
    void Request();
    /// Stops retrying and joins the thread (a reload under way finishes first).
    void Stop();

private:
    void Loop();

    RankIndex& _index;
    Store& _store;
    std::function<Millis()> _clock;
    std::function<void(const std::string&)> _log;
    Backoff _backoff;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _requested = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace bl::server
