#include "server/IndexReloader.h"

#include <algorithm>

namespace bl::server {

IndexReloader::IndexReloader(RankIndex& index, Store& store, std::function<Millis()> clock,
                             std::function<void(const std::string&)> log, Backoff backoff)
    : _index(index), _store(store), _clock(std::move(clock)), _log(std::move(log)), _backoff(backoff),
      _thread([this] { Loop(); }) {}

IndexReloader::~IndexReloader() {
    Stop();
}

void IndexReloader::Request() {
    {
        std::lock_guard lock(_mutex);
        _requested = true;
    }
    _wake.notify_one();
}

void IndexReloader::Stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) {
            return;
        }
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void IndexReloader::Loop() {
    std::unique_lock lock(_mutex);
    std::chrono::milliseconds wait = _backoff.first;
    bool failing = false;
    for (;;) {
        _wake.wait(lock, [&] { return _stopping || _requested || failing; });
        if (_stopping) {
            return;
        }
        _requested = false;
        lock.unlock();
        std::string why;
        const bool reloaded = _index.Rebuild(_store, _clock(), why);
        if (reloaded) {
            _index.SetStale(false);
            if (failing) {
                _log("the leaderboards are reloaded");
            }
        } else {
            // Ranks from the index as it was may be wrong: say so until a reload succeeds.
            _index.SetStale(true);
            if (!failing) {
                _log("store fault: cannot reload the leaderboards (trying again until it works): " + why);
            }
        }
        lock.lock();
        if (reloaded) {
            failing = false;
            wait = _backoff.first;
            continue;
        }
        failing = true;
        // A new request does not cut the wait short: the store has just failed, and the next try comes
        // soon enough.
        _wake.wait_for(lock, wait, [&] { return _stopping; });
        wait = std::min(wait * 2, _backoff.longest);
    }
}

} // namespace bl::server
