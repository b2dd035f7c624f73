#pragma once
// The batching writer that both stores share: one thread takes the queued writes in batches of up to
// maxBatch, in the order they were queued, hands each batch to the store's own runner (which does the
// batch in one transaction and says what became of each write), and only then answers every write of
// the batch, in order. A write is answered once: with success only when its work has committed, else
// with a fault.
//
//     WriteQueue<Job> queue(512, 50000);
//     queue.Start([&](std::vector<Job>& jobs, std::vector<JobFault>& faults) { ... }, observer);
//     queue.Push(std::move(job));          // job.complete is called once, from the writer thread
//     queue.Stop();                        // what is queued is still run and answered
//
// `Job` is the store's own: anything with a `complete` member of type JobCompletion.

#include "server/Store.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bl::server {

/// Called once per write after its batch: committed true when its work is durable, else with the fault.
using JobCompletion = std::function<void(bool committed, const std::string& fault)>;

/// What became of one write of a batch: nullopt when its work committed, else the fault it answers.
using JobFault = std::optional<std::string>;

/// The completion of a write whose work leaves its result in `result`: success with the result when the
/// batch committed and the work gave one, else the fault.
template <typename T>
JobCompletion AnswerOnCommit(std::shared_ptr<std::optional<T>> result, Completion<T> done) {
    return [result = std::move(result), done = std::move(done)](bool committed, const std::string& fault) {
        if (committed && result->has_value()) {
            done(StoreResult<T>::Success(std::move(**result)));
        } else {
            done(StoreResult<T>::Failure(fault));
        }
    };
}

template <typename Job>
class WriteQueue {
public:
    /// Runs one batch in the store's transaction. `faults` comes sized to the batch, every entry
    /// "not run"; the runner sets each to nullopt for a write that committed, or to its fault.
    using RunBatch = std::function<void(std::vector<Job>& jobs, std::vector<JobFault>& faults)>;

    WriteQueue(std::size_t maxBatch, std::size_t maxQueued) : _maxBatch(maxBatch), _maxQueued(maxQueued) {}
    ~WriteQueue() { Stop(); }
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    /// Starts the writer thread. `observer` (may be empty) hears how many writes each batch committed.
    void Start(RunBatch run, std::function<void(std::size_t writes)> observer) {
        std::lock_guard lock(_mutex);
        _run = std::move(run);
        _observer = std::move(observer);
        _stopping = false;
        _running = true;
        _thread = std::thread([this] { Loop(); });
    }

    /// Stops taking writes, runs and answers what is queued, joins the writer thread.
    void Stop() {
        {
            std::lock_guard lock(_mutex);
            if (!_running) {
                return;
            }
            _stopping = true;
        }
        _ready.notify_all();
        _thread.join();
        std::lock_guard lock(_mutex);
        _running = false;
    }

    /// True between Start and Stop.
    bool Taking() const {
        std::lock_guard lock(_mutex);
        return _running && !_stopping;
    }

    /// Queues a write; one that cannot be taken (stopped, or maxQueued waiting) is answered at once.
    void Push(Job job) {
        {
            std::unique_lock lock(_mutex);
            if (_running && !_stopping && _queue.size() < _maxQueued) {
                _queue.push_back(std::move(job));
                lock.unlock();
                _ready.notify_one();
                return;
            }
        }
        job.complete(false, "the store is not taking writes");
    }

private:
    void Loop() {
        std::vector<Job> batch;
        std::vector<JobFault> faults;
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                _ready.wait(lock, [&] { return _stopping || !_queue.empty(); });
                if (_queue.empty()) {
                    return; // stopping, and everything queued has been answered
                }
                while (!_queue.empty() && batch.size() < _maxBatch) {
                    batch.push_back(std::move(_queue.front()));
                    _queue.pop_front();
                }
            }
            faults.assign(batch.size(), JobFault(std::string("the write was not run")));
            _run(batch, faults);
            std::size_t committed = 0;
            for (const JobFault& fault : faults) {
                committed += fault ? 0 : 1;
            }
            if (committed > 0 && _observer) {
                _observer(committed);
            }
            for (std::size_t i = 0; i < batch.size(); ++i) {
                batch[i].complete(!faults[i], faults[i] ? *faults[i] : std::string());
            }
            batch.clear();
        }
    }

    const std::size_t _maxBatch;
    const std::size_t _maxQueued;
    RunBatch _run;
    std::function<void(std::size_t)> _observer;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<Job> _queue;
    bool _running = false;
    bool _stopping = false;
};

} // namespace bl::server
