/*
 * Queues analytics events in memory and in a file, and sends them to a server in batches once one
 * is set. RecordEvent appends and saves, Poll calls SendDue each frame, and SendBatch copies
 * events from the front of the queue. They leave the queue only when an answer takes or refuses
 * them, so a failed send loses nothing. Sequence numbers tie an answer to its events, and a
 * nonzero _batchOutTo holds back both a second batch and a deletion. LoadQueue has to run before
 * the queue or the next number is used.
 */
#include "engine/services/AnalyticsService.h"

#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/services/wire/Wire.h"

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

// LoadQueue and SendBatch read "name" and "seq" without checking them, so a file lacking either is
// refused here. The other fields may be missing and get defaults later. An empty event list is
// valid.
bool ValidQueue(const nlohmann::json& content) {
    if (content.value("format", 0) != kFormat) {
        return false;
    }
    const auto events = content.find("events");
    return events != content.end() && events->is_array() &&
           std::all_of(events->begin(), events->end(), [](const nlohmann::json& e) {
               // The contains checks come first because indexing a const JSON object by a missing
               // key is undefined.
               return e.is_object() && e.contains("name") && e["name"].is_string() && e.contains("seq") &&
                      IsSafeInteger(e["seq"]) && e["seq"].get<int64_t>() >= 0;
           });
}

} // namespace

AnalyticsService::AnalyticsService() : AnalyticsService({}, {}) {}

// _file is declared before _folder, so it is built from the path before the path is moved away.
AnalyticsService::AnalyticsService(std::filesystem::path folder, AnalyticsInitBehaviour init,
                                   PrefsFileSystem& fs, RealClock clock, WallClock wall)
    : _file("Analytics", folder, kQueueFileName, fs), _init(init), _clock(std::move(clock)),
      _wall(std::move(wall)), _folder(std::move(folder)), _fs(&fs) {}

AnalyticsService::~AnalyticsService() = default;

// Call this before StartDataCollection: an id is made only there or on a deletion request, and no
// batch goes without one. An id saved by an earlier run is taken up again.
void AnalyticsService::UseServer(ServicesServer& server) {
    _server = &server;
    _outbox = std::make_unique<Outbox>("Analytics", _folder, kOutboxFileName, *_fs, _clock);
    _idFile = std::make_unique<ServiceFile>("Analytics", _folder, kIdFileName, *_fs);
    LoadId();
}

PrefsFileSystem& AnalyticsService::DefaultFileSystem() {
    return PlayerPrefs::DefaultFileSystem();
}

// Initialisation

void AnalyticsService::BeginInitialize(InitDone done, std::weak_ptr<const void> owner) {
    // An empty weak_ptr also reads as expired, so this flag tells a waiter that never had an owner
    // from one whose owner has gone.
    const bool owned = !owner.expired();
    _waiters.push_back({std::move(done), std::move(owner), owned});
    if (_state != AnalyticsInitState::NotInitialized) {
        return;
    }
    Record("init", "begin");
    _state = AnalyticsInitState::Initializing;
    // A negative or non-finite duration counts as zero, so the initialisation ends on the first
    // Poll.
    const double seconds = std::isfinite(_init.seconds) ? std::max(_init.seconds, 0.0) : 0.0;
    _initEndsAt = _clock() + seconds;
}

void AnalyticsService::Poll() {
    if (_server != nullptr) {
        _server->Poll();
        SendDue();
    }
    if (_state == AnalyticsInitState::Initializing && _initEndsAt && _clock() >= *_initEndsAt) {
        _initEndsAt.reset();
        // A failure goes back to NotInitialized, which lets a later BeginInitialize try again.
        _state = _init.succeeds ? AnalyticsInitState::Initialized : AnalyticsInitState::NotInitialized;
        Record("init", _init.succeeds ? "initialized" : "failed");
    }
    if (_state == AnalyticsInitState::Initializing || _waiters.empty()) {
        return;
    }
    const bool ok = _state == AnalyticsInitState::Initialized;
    // A callback may begin another initialisation; it waits for a later Poll.
    std::vector<Waiter> waiters = std::move(_waiters);
    // A moved-from vector has unspecified contents, so it is emptied before callbacks can add to
    // it.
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
    // Set before the event below, which RecordEvent would otherwise ignore.
    _collecting = true;
    if (_server != nullptr && _analyticsId.empty()) {
        NewId();
    }
    RecordEvent("sessionStart");
}

// A batch that is already out is not recalled. Its answer then finds none of its events in the
// queue. The analytics id is kept for the next start.
void AnalyticsService::StopDataCollection() {
    Record("stop");
    _collecting = false;
    DiscardQueue("stop");
}

void AnalyticsService::RequestDataDeletion() {
    Record("delete");
    DiscardQueue("delete");
    if (_server == nullptr) {
        return;
    }
    if (!_analyticsId.empty()) {
        // Kept until the server has answered, however long that takes.
        _outbox->Add({"deleteEvents", "DELETE", "/v1/events/" + _analyticsId, nullptr, false});
    }
    // The old id must be in the outbox by now, because this overwrites it in memory and on disk.
    // Later events go under the new id and are not covered by the deletion.
    NewId();
    SendDue();
}

void AnalyticsService::DiscardQueue(const char* op) {
    _queue.clear();
    // The empty queue in memory now counts as the true one. Without this, a later LoadQueue could
    // bring back events from a file that could not be removed.
    _queueLoaded = true;
    // An unreadable queue set aside earlier holds this player's events too.
    if (!_file.Remove() || !_file.RemoveSetAsideCopies()) {
        Log::Error(std::string("Analytics: the queue could not be erased on ") + op +
                   "; it is retried on the next one");
    }
}

void AnalyticsService::RecordEvent(std::string_view name, nlohmann::json params) {
    if (!_collecting) {
        return;
    }
    // Loading first lets the numbering continue after the saved events: with 7 as the highest
    // saved number, this event gets 8.
    LoadQueue();
    nlohmann::json event = {{"seq", _nextSeq++},
                            {"t", std::round(_clock() * 1000.0) / 1000.0},
                            {"name", name},
                            {"params", params.is_object() ? params : nlohmann::json::object()}};
    Record("event", event);
    // When it happened by the calendar, for the server; not part of the record.
    event["at"] = _wall() * 1000;
    _queue.push_back(std::move(event));
    if (_queue.size() > kMaxQueuedEvents) {
        // A loaded file may hold more than the limit, so the whole excess goes at once, from the
        // oldest end.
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
    // Set before reading, so a missing or refused file is not tried again on every event.
    _queueLoaded = true;
    const std::optional<nlohmann::json> content = _file.Load(ValidQueue);
    if (!content) {
        return;
    }
    for (const nlohmann::json& event : content->at("events")) {
        _queue.push_back(event);
        // The counter is not saved itself but derived from the highest number found: 4 and 9 give
        // 10. With no saved events it starts at 1.
        _nextSeq = std::max(_nextSeq, event["seq"].get<int64_t>() + 1);
    }
}

void AnalyticsService::SaveQueue() {
    _file.Save({{"format", kFormat}, {"events", _queue}});
}

} // namespace bl::services

namespace bl::services {

// The server

void AnalyticsService::LoadId() {
    const std::optional<nlohmann::json> content = _idFile->Load([](const nlohmann::json& c) {
        return c.value("format", 0) == kFormat && c.contains("analytics_id") &&
               c["analytics_id"].is_string() &&
               wire::IsValidAnalyticsId(c["analytics_id"].get<std::string>());
    });
    if (content) {
        _analyticsId = content->at("analytics_id").get<std::string>();
    }
}

void AnalyticsService::NewId() {
    _analyticsId = MakeRandomId("a_");
    _idFile->Save({{"format", kFormat}, {"analytics_id", _analyticsId}});
}

// Sends at most one batch, and still none while another request is out or a retry delay runs.
void AnalyticsService::Flush() {
    if (_server != nullptr) {
        SendDue(true);
    }
}

void AnalyticsService::SendDue(bool flush) {
    // A deletion waits for the batch that is out, so that the server takes the batch first.
    if (const OutboxEntry* due = _batchOutTo == 0 ? _outbox->Due() : nullptr) {
        const int64_t id = due->id;
        _outbox->Sending(id);
        _server->Send({due->method, due->path, due->body, "", "DELETE /v1/events/{analytics_id}"},
                      [this, id](const HttpResponse& r) { _outbox->Answered(id, r); });
    }
    // Flushing does not override these conditions. Events stay queued until answered, so a second
    // batch sent now would repeat those in the first.
    if (!_collecting || _batchOutTo != 0 || _outbox->HasOut() || _analyticsId.empty() ||
        _clock() < _batchNotBefore) {
        return;
    }
    LoadQueue();
    if (_queue.empty()) {
        return;
    }
    const double oldest = _queue.front().value("t", 0.0);
    // With the oldest event at 5.0 s, a batch goes at 15.0 s however few are queued, or sooner
    // once 50 are.
    if (flush || _queue.size() >= kBatchEvents || _clock() - oldest >= kBatchSeconds) {
        SendBatch();
    }
}

void AnalyticsService::SendBatch() {
    wire::PostEvents body{_analyticsId, {}};
    std::size_t bytes = 64;
    std::vector<int64_t> unsendable;
    int64_t last = 0;
    for (const nlohmann::json& queued : _queue) {
        if (body.events.size() >= wire::kMaxEventsPerBatch) {
            break;
        }
        const int64_t at = queued.contains("at") && IsSafeInteger(queued["at"]) ? queued["at"].get<int64_t>()
                                                                                : _wall() * 1000;
        wire::Event event{queued["name"].get<std::string>(), wire::FormatTime(at), at,
                          queued.value("params", nlohmann::json::object())};
        // The server would refuse the whole batch for one event it cannot take.
        wire::Error error;
        // Each event is wrapped in a batch of its own and put through the wire parser, so a bad
        // one is found singly.
        const nlohmann::json one = wire::ToJson(wire::PostEvents{_analyticsId, {event}});
        if (!wire::Parse<wire::PostEvents>(one, error)) {
            unsendable.push_back(queued["seq"].get<int64_t>());
            continue;
        }
        const std::size_t size = wire::ToJson(event).dump().size() + 1;
        // The event that would pass the size limit stays queued, as do those after it, for a later
        // batch.
        if (bytes + size > wire::kMaxEventsBodyBytes) {
            break;
        }
        bytes += size;
        body.events.push_back(std::move(event));
        last = queued["seq"].get<int64_t>();
    }
    if (!unsendable.empty()) {
        Log::Warning("Analytics: " + std::to_string(unsendable.size()) +
                     " events the server cannot take are dropped");
        // Removal waits until the loop is over, since erasing inside it would invalidate the
        // iteration.
        std::erase_if(_queue, [&](const nlohmann::json& e) {
            return std::find(unsendable.begin(), unsendable.end(), e["seq"].get<int64_t>()) !=
                   unsendable.end();
        });
        SaveQueue();
    }
    if (body.events.empty()) {
        return;
    }
    // Set before Send, so that an answer arriving within that call is not overwritten by a late
    // assignment.
    _batchOutTo = last;
    _server->Send({"POST", "/v1/events", wire::ToJson(body), "", ""}, [this, last](const HttpResponse& r) {
        _batchOutTo = 0;
        const bool taken = r.status >= 200 && r.status < 300;
        // No answer, a timeout, throttling and server errors leave the events queued. Other
        // refusals, such as 400, would only repeat, so that batch is dropped.
        const bool retry = r.status == 0 || r.status == 408 || r.status == 429 || r.status >= 500;
        if (retry) {
            _batchFailures = std::min(_batchFailures + 1, 20);
            // The delay doubles from 1 s: the fourth failure gives 8 s, the ninth 256 s, and the
            // tenth is cut from 512 to 300. A longer wait asked for by the server wins, up to an
            // hour.
            const double backoff = std::min(300.0, std::exp2(_batchFailures - 1));
            _batchNotBefore = _clock() + std::max(backoff, std::min(r.retryAfterSeconds, 3600.0));
            return;
        }
        _batchFailures = 0;
        if (!taken) {
            Log::Warning("Analytics: the server refused a batch (" + AnswerProblem(r) + "); it is dropped");
        }
        // Events discarded meanwhile (an opt-out, a deletion) are not in the queue any more.
        const auto before = _queue.size();
        // Events recorded while the batch was out have higher numbers and stay: after 1 to 50 are
        // answered, 51 remains.
        std::erase_if(_queue, [last](const nlohmann::json& e) { return e["seq"].get<int64_t>() <= last; });
        // Saving only on a change avoids writing a file again after the queue was erased.
        if (_queue.size() != before) {
            SaveQueue();
        }
    });
}

} // namespace bl::services
