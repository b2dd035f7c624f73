#pragma once
// The local analytics service: what a phone's analytics platform offers, kept on the device. It is
// initialised asynchronously (how that ends is configurable for tests), and collects events only while
// data collection runs: every event then goes to a local queue, `analytics-queue.json` in the data
// folder, rewritten atomically on each event. Stopping collection discards the queued events, and a
// deletion request erases the queue whether or not collection runs (with any unreadable queue that was
// set aside), so that no data of a player who opted out stays on the device.
//
// Without a server nothing is sent anywhere. Given one (UseServer), the events go from the queue to
// POST /v1/events in batches under a random analytics id (`analytics-id.json`), made when collection
// first starts and made anew after every deletion; a deletion request for the old id waits in
// `analytics-outbox.json` until the server has answered it, across restarts.
//
//     bl::services::AnalyticsService analytics(dataDir, {});
//     analytics.BeginInitialize([](bool ok, std::string_view why) { ... });  // later, from Poll
//     analytics.StartDataCollection();                                        // records "sessionStart"
//     analytics.RecordEvent("levelStart", {{"level", 3}});
//
// Collection may start before the initialisation has ended; events are queued all the same.
// Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/Outbox.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceDefault.h"
#include "engine/services/ServiceFile.h"
#include "engine/services/ServicesServer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl::services {

enum class AnalyticsInitState { NotInitialized, Initializing, Initialized };

/// How an initialisation ends.
struct AnalyticsInitBehaviour {
    /// Seconds of real time from its start to its end.
    double seconds = 0.0;
    bool succeeds = true;
};

class AnalyticsService : public ServiceDefault<AnalyticsService> {
public:
    static constexpr const char* kQueueFileName = "analytics-queue.json";
    /// The queue keeps the newest events up to this many; older ones are dropped (logged once).
    static constexpr std::size_t kMaxQueuedEvents = 5000;
    static constexpr const char* kIdFileName = "analytics-id.json";
    static constexpr const char* kOutboxFileName = "analytics-outbox.json";
    /// With a server, a batch goes once the oldest queued event is this old, or this many are queued.
    static constexpr double kBatchSeconds = 10.0;
    static constexpr std::size_t kBatchEvents = 50;

    /// Called on the main thread, from Poll, when an initialisation ends: whether it succeeded, and why
    /// not.
    using InitDone = std::function<void(bool succeeded, std::string_view error)>;

    /// A service kept in memory only: it reads and writes no file.
    AnalyticsService();
    /// A service whose queue lives in `folder` (not created; empty: memory only).
    AnalyticsService(std::filesystem::path folder, AnalyticsInitBehaviour init,
                     PrefsFileSystem& fs = DefaultFileSystem(), RealClock clock = EngineRealClock(),
                     WallClock wall = SystemWallClock());
    ~AnalyticsService();

    /// From now on sends the queue to `server` (which must outlive the service).
    void UseServer(ServicesServer& server);
    /// The id the events go under; empty before collection first starts with a server.
    const std::string& AnalyticsId() const { return _analyticsId; }
    /// Deletion requests not yet answered by the server.
    std::size_t PendingDeletions() const { return _outbox ? _outbox->Size() : 0; }
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    AnalyticsInitState State() const { return _state; }
    /// Begins the initialisation and returns at once; `done` runs from a later Poll. While one is under
    /// way `done` waits for that one; when the service is initialised it runs from the next Poll.
    /// `owner` (optional) expiring cancels the call of `done`.
    void BeginInitialize(InitDone done, std::weak_ptr<const void> owner = {});

    /// Starts collecting; a start from stopped records a "sessionStart" event.
    void StartDataCollection();
    /// Stops collecting and discards the queued events.
    void StopDataCollection();
    bool Collecting() const { return _collecting; }
    /// Erases the queue from the device.
    void RequestDataDeletion();

    /// Queues an event while collecting; does nothing otherwise. `params` is a JSON object (or null).
    void RecordEvent(std::string_view name, nlohmann::json params = nullptr);
    /// The queued events, oldest first: {"seq", "t", "name", "params"}.
    const std::vector<nlohmann::json>& QueuedEvents();

    /// With a server, sends the queued events now rather than when the batch is due (the run is
    /// ending).
    void Flush();
    /// Ends an initialisation whose time has come; with a server, sends what is due. Called once per
    /// frame.
    void Poll();

    static PrefsFileSystem& DefaultFileSystem();

private:
    struct Waiter {
        InitDone done;
        std::weak_ptr<const void> owner;
        bool owned = false;
    };

    void LoadQueue();
    void SaveQueue();
    void DiscardQueue(const char* op);
    void LoadId();
    void NewId();
    void SendDue(bool flush = false);
    void SendBatch();

    ServiceFile _file;
    AnalyticsInitBehaviour _init;
    RealClock _clock;
    WallClock _wall;
    std::filesystem::path _folder;
    PrefsFileSystem* _fs;
    ServicesServer* _server = nullptr;
    std::unique_ptr<Outbox> _outbox;
    std::unique_ptr<ServiceFile> _idFile;
    std::string _analyticsId;
    // The last event of the batch that is out (0: none), and when a batch may go again.
    int64_t _batchOutTo = 0;
    double _batchNotBefore = 0.0;
    int _batchFailures = 0;
    AnalyticsInitState _state = AnalyticsInitState::NotInitialized;
    std::optional<double> _initEndsAt;
    std::vector<Waiter> _waiters;
    bool _collecting = false;
    bool _queueLoaded = false;
    bool _dropLogged = false;
    int64_t _nextSeq = 1;
    std::vector<nlohmann::json> _queue;
};

} // namespace bl::services
