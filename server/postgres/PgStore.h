#pragma once
// The store for several nodes over one PostgreSQL (`--db postgresql://...`). One writer thread takes the
// queued writes in batches of up to kMaxBatch: it locks the batch's players in key order (so batches of
// different nodes never deadlock), runs each write as one call of a function of the schema, sends the
// batch's rank changes as NOTIFY payloads, commits, and only then calls the completions. Reads run on a
// small pool of connections of their own. A notification thread LISTENs for the other nodes' changes and
// hands them to the listener; when its connection breaks it reconnects and asks the listener to resync,
// so that a notification missed meanwhile cannot leave the rank index wrong.
//
// When the database cannot be reached every write and read answers a fault at once (503), nothing of a
// failed batch stays, and each thread reconnects on its next use.

#include "server/Store.h"
#include "server/WriteQueue.h"
#include "server/postgres/PgChanges.h"
#include "server/postgres/PgConnection.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace bl::server::pg {

class PgStore final : public Store {
public:
    static constexpr std::size_t kMaxBatch = 256;
    /// Writes queued beyond this are refused as unavailable rather than held without bound.
    static constexpr std::size_t kMaxQueued = 50000;
    static constexpr std::size_t kMaxReaders = 16;

    explicit PgStore(std::string url);
    ~PgStore() override;

    std::string_view Kind() const override { return "postgresql"; }
    bool Start(std::string& why) override;
    void Stop() override;
    void SetListener(ChangeListener* listener) override { _listener = listener; }
    void SetBatchObserver(std::function<void(std::size_t)> observer) override {
        _batchObserver = std::move(observer);
    }

    void CreatePlayer(NewPlayer player, Completion<PlayerRecord> done) override;
    void DeletePlayer(PlayerDeletion deletion, Completion<Done> done) override;
    void SubmitScore(ScoreWrite write, Completion<ScoreOutcome> done) override;
    void UnlockAchievement(UnlockWrite write, Completion<UnlockOutcome> done) override;
    void AddEvents(EventsWrite write, Completion<int64_t> done) override;
    void DeleteEvents(EventsDeletion deletion, Completion<int64_t> done) override;

    bool Healthy() override;
    StoreResult<std::optional<PlayerRecord>> FindPlayerByToken(const TokenHash& hash) override;
    StoreResult<std::vector<UnlockRecord>> Unlocks(PlayerKey player) override;
    StoreResult<Done> ForEachEvent(const std::vector<std::string>& names,
                                   const std::function<void(const StoredEvent&)>& visit) override;
    StoreResult<Done> LoadSnapshot(SnapshotSink& sink, Millis now) override;

    struct Batch;

private:
    struct ScoreJob;
    struct Job {
        PlayerKey player = 0; // locked for the batch; 0 for none
        // Runs inside the batch's transaction; false with `status` when a statement failed.
        std::function<bool(Batch&, PgStatus&)> run;
        std::shared_ptr<ScoreJob> score; // set for a submission, in place of run
        JobCompletion complete;
    };
    template <typename T, typename Work>
    void Enqueue(PlayerKey player, Work work, Completion<T> done);
    void RunBatch(std::vector<Job>& jobs, std::vector<JobFault>& answers);
    bool Begin(PgStatus& status, const std::vector<int64_t>& players);
    void MarkUnreachable(const std::string& detail);
    void MarkReachable();
    bool RunScores(Batch& batch, std::vector<Job>& jobs, const std::vector<std::size_t>& group,
                   PgStatus& status);
    void NotifyLoop();
    bool Listen(std::string& why);

    std::unique_ptr<PgConnection> BorrowReader(PgStatus& status);
    void ReturnReader(std::unique_ptr<PgConnection> connection);
    template <typename T, typename Work>
    StoreResult<T> Read(Work work);

    std::string _url;
    ChangeListener* _listener = nullptr;
    std::function<void(std::size_t)> _batchObserver;
    std::unique_ptr<ChangeRelay> _relay;
    std::atomic<bool> _reachable{false};

    std::unique_ptr<PgConnection> _writer;
    WriteQueue<Job> _queue;
    bool _running = false;
    uint64_t _batchNumber = 0;

    std::unique_ptr<PgConnection> _notifier;
    std::thread _notifyThread;
    int _wakeFd = -1;

    std::mutex _readersMutex;
    std::condition_variable _readerFree;
    std::vector<std::unique_ptr<PgConnection>> _readers;
    std::size_t _readersOut = 0;
};

} // namespace bl::server::pg

namespace bl::server {
/// A PostgreSQL store for `url` (postgresql://... or postgres://...), not yet started; OpenStore's.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string& why);
} // namespace bl::server
