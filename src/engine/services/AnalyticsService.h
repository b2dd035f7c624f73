#pragma once
// The local analytics service: what a phone's analytics platform offers, kept on the device. It is
// initialised asynchronously (how that ends is configurable for tests), and collects events only while
// data collection runs: every event then goes to a local queue, `analytics-queue.json` in the data
// folder, rewritten atomically on each event. Nothing is sent anywhere. Stopping collection discards the
// queued events, and a deletion request erases the queue whether or not collection runs (with any
// unreadable queue that was set aside), so that no data of a player who opted out stays on the device.
//
//     bl::services::AnalyticsService analytics(dataDir, {});
//     analytics.BeginInitialize([](bool ok, std::string_view why) { ... });  // later, from Poll
//     analytics.StartDataCollection();                                        // records "sessionStart"
//     analytics.RecordEvent("levelStart", {{"level", 3}});
//
// Collection may start before the initialisation has ended; events are queued all the same.
// Main thread only; nothing throws.

#include "engine/prefs/PrefsFileSystem.h"
#include "engine/services/ServiceClock.h"
#include "engine/services/ServiceDefault.h"
#include "engine/services/ServiceFile.h"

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

    /// Called on the main thread, from Poll, when an initialisation ends: whether it succeeded, and why
    /// not.
    using InitDone = std::function<void(bool succeeded, std::string_view error)>;

    /// A service kept in memory only: it reads and writes no file.
    AnalyticsService();
    /// A service whose queue lives in `folder` (not created; empty: memory only).
    AnalyticsService(std::filesystem::path folder, AnalyticsInitBehaviour init,
                     PrefsFileSystem& fs = DefaultFileSystem(), RealClock clock = EngineRealClock());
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

    /// Ends an initialisation whose time has come. Called once per frame.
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

    ServiceFile _file;
    AnalyticsInitBehaviour _init;
    RealClock _clock;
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
