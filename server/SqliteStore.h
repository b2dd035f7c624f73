#pragma once
// The embedded store: one SQLite file in WAL mode. One writer thread takes the queued writes in batches
// of up to kMaxBatch, runs each in its own savepoint inside one transaction, commits with a full sync and
// only then calls the completions; reads run on a small pool of read-only connections of their own.

#include "server/Store.h"
#include "server/WriteQueue.h"

#include <atomic>
#include <memory>
#include <mutex>

struct sqlite3;

namespace bl::server {

class SqliteStore final : public Store {
public:
    static constexpr std::size_t kMaxBatch = 512;
    /// Writes queued beyond this are refused as unavailable rather than held without bound.
    static constexpr std::size_t kMaxQueued = 50000;

    explicit SqliteStore(std::string path);
    ~SqliteStore() override;

    std::string_view Kind() const override { return "sqlite"; }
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

    /// The schema version this build migrates to.
    static int SchemaVersion();

    class Connection;

private:
    struct Job {
        // Runs inside the batch's transaction; false when the job failed (its savepoint is rolled back).
        // `reported` is set once the job has told the listener of a change.
        std::function<bool(Connection&, bool& reported)> run;
        JobCompletion complete;
    };
    template <typename T, typename Work>
    void Enqueue(Work work, Completion<T> done);
    void RunBatch(std::vector<Job>& jobs, std::vector<JobFault>& faults);
    void NoteHealth(bool ok, const std::string& fault);

    std::unique_ptr<Connection> BorrowReader(std::string& why);
    void ReturnReader(std::unique_ptr<Connection> connection);
    template <typename T, typename Work>
    StoreResult<T> Read(Work work);

    std::string _path;
    ChangeListener* _listener = nullptr;
    std::function<void(std::size_t)> _batchObserver;

    std::unique_ptr<Connection> _writer;
    WriteQueue<Job> _queue;
    std::atomic<bool> _running{false};

    std::atomic<bool> _faulty{false};

    std::mutex _readersMutex;
    std::vector<std::unique_ptr<Connection>> _readers;
};

} // namespace bl::server
