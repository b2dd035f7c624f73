#include "engine/services/AnalyticsService.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"

#include <algorithm>
#include <cmath>

namespace bl::services {
namespace {

constexpr int kFormat = 1;

void Record(const char* op, nlohmann::json arg = nullptr) {
    if (Trace::Enabled()) {
        Trace::Emit("analytics", {{"op", op}, {"arg", std::move(arg)}});
    }
}

bool ValidQueue(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto events = content.find("events");
    return events != content.end() && events->is_array() &&
           std::all_of(events->begin(), events->end(), [](const nlohmann::json& e) {
               return e.is_object() && e.contains("name") && e["name"].is_string() && e.contains("seq") &&
                      IsSafeInteger(e["seq"]) &&
                      e["seq"].get<int64_t>() >= 0;
           });
}

} // namespace

AnalyticsService::AnalyticsService() : AnalyticsService({}, {}) {}

AnalyticsService::AnalyticsService(std::filesystem::path folder, AnalyticsInitBehaviour init, PrefsFileSystem& fs,
                                   RealClock clock)
    : _file("Analytics", std::move(folder), kQueueFileName, fs), _init(init), _clock(std::move(clock)) {}

PrefsFileSystem& AnalyticsService::DefaultFileSystem() { return PlayerPrefs::DefaultFileSystem(); }

// Initialisation

void AnalyticsService::BeginInitialize(InitDone done, std::weak_ptr<const void> owner) {
    const bool owned = !owner.expired();
    _waiters.push_back({std::move(done), std::move(owner), owned});
    if (_state != AnalyticsInitState::NotInitialized) {
        return;
    }
    Record("init", "begin");
    _state = AnalyticsInitState::Initializing;
    const double seconds = std::isfinite(_init.seconds) ? std::max(_init.seconds, 0.0) : 0.0;
    _initEndsAt = _clock() + seconds;
}

void AnalyticsService::Poll() {
    if (_state == AnalyticsInitState::Initializing && _initEndsAt && _clock() >= *_initEndsAt) {
        _initEndsAt.reset();
        _state = _init.succeeds ? AnalyticsInitState::Initialized : AnalyticsInitState::NotInitialized;
        Record("init", _init.succeeds ? "initialized" : "failed");
    }
    if (_state == AnalyticsInitState::Initializing || _waiters.empty()) {
        return;
    }
    const bool ok = _state == AnalyticsInitState::Initialized;
    // A callback may begin another initialisation; it waits for a later Poll.
    std::vector<Waiter> waiters = std::move(_waiters);
    _waiters.clear();
    for (Waiter& waiter : waiters) {
        if (waiter.owned && waiter.owner.expired()) {
            continue;
        }
        if (waiter.done) {
            waiter.done(ok, ok ? "" : "the analytics service did not start");
        }
    }
}

// Collection

void AnalyticsService::StartDataCollection() {
    Record("start");
    if (_collecting) {
        return;
    }
    _collecting = true;
    RecordEvent("sessionStart");
}

void AnalyticsService::StopDataCollection() {
    Record("stop");
    _collecting = false;
    DiscardQueue("stop");
}

void AnalyticsService::RequestDataDeletion() {
    Record("delete");
    DiscardQueue("delete");
}

void AnalyticsService::DiscardQueue(const char* op) {
    _queue.clear();
    _queueLoaded = true;
    // An unreadable queue set aside earlier holds this player's events too.
    if (!_file.Remove() || !_file.RemoveSetAsideCopies()) {
        Log::Error(std::string("Analytics: the queue could not be erased on ") + op + "; it is retried on the next one");
    }
}

void AnalyticsService::RecordEvent(std::string_view name, nlohmann::json params) {
    if (!_collecting) {
        return;
    }
    LoadQueue();
    nlohmann::json event = {{"seq", _nextSeq++}, {"t", std::round(_clock() * 1000.0) / 1000.0},
                            {"name", name}, {"params", params.is_object() ? params : nlohmann::json::object()}};
    Record("event", event);
    _queue.push_back(std::move(event));
    if (_queue.size() > kMaxQueuedEvents) {
        _queue.erase(_queue.begin(), _queue.end() - static_cast<std::ptrdiff_t>(kMaxQueuedEvents));
        if (!_dropLogged) {
            _dropLogged = true;
            Log::Warning("Analytics: the queue is full; the oldest events are dropped");
        }
    }
    SaveQueue();
}

const std::vector<nlohmann::json>& AnalyticsService::QueuedEvents() {
    LoadQueue();
    return _queue;
}

// The queue file

void AnalyticsService::LoadQueue() {
    if (_queueLoaded) {
        return;
    }
    _queueLoaded = true;
    const std::optional<nlohmann::json> content = _file.Load(ValidQueue);
    if (!content) {
        return;
    }
    for (const nlohmann::json& event : content->at("events")) {
        _queue.push_back(event);
        _nextSeq = std::max(_nextSeq, event["seq"].get<int64_t>() + 1);
    }
}

void AnalyticsService::SaveQueue() {
    _file.Save({{"format", kFormat}, {"events", _queue}});
}

} // namespace bl::services
