#pragma once
// Checking the replay that comes with a leaderboard submission: the run is played again with the game's
// own simulation, and the score counts as verified only when the run finishes the level the score names.
//
//     ReplayWorkerPool pool(options);                  // worker processes start when first needed
//     if (!pool.Check(replayText, score, [](ReplayCheckResult r) { ... })) { ... 503, the queue is full }
//
// The simulation keeps its clocks and random generator per process, and a replay is outside input, so
// each check runs in a worker process (`bottleline-server --verify-worker`, which links the game's
// simulation) with a memory limit, a frame and simulated-time cap and a real-time limit; a worker that
// overruns is killed and a fresh one started for the next check. A bounded number of threads of the
// pool's own each drive one worker; the HTTP threads never wait for a check.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bl::server {

enum class ReplayCheckVerdict {
    Verified,    // the run finishes the level the score names, under this server's rules
    NotVerified, // a replay, but it does not prove the score
    NotAReplay,  // the text is not a sound replay: the request is malformed
    Unchecked    // it could not be checked now (no worker could start, the check ran out of time on a
                 // loaded machine, the server is stopping): retry
};

struct ReplayCheckResult {
    ReplayCheckVerdict verdict = ReplayCheckVerdict::NotVerified;
    /// One line: what the run reproduced, or why it was refused.
    std::string text;
};

using ReplayCheckDone = std::function<void(ReplayCheckResult)>;

/// What the API asks of a checker. Thread-safe.
class ReplayChecks {
public:
    virtual ~ReplayChecks() = default;
    /// Queues a check of `replay` (url-safe base64, as in a replay link) against the leaderboard score
    /// `score` (a level index). `done` is called exactly once, from a thread of the checker. False, with
    /// `done` not called, when the queue is full.
    virtual bool Check(std::string replay, int64_t score, ReplayCheckDone done) = 0;
};

struct ReplayWorkerOptions {
    /// The worker's executable (bottleline-server itself); it is run with --verify-worker.
    std::string executable;
    /// Worker processes, each checking one run at a time.
    int workers = 2;
    /// Checks waiting for a worker; more are refused (503).
    std::size_t queueLimit = 64;
    /// Real seconds one check may take; after that the worker is stopped and the score answered "try again
    /// shortly" (a check that slow is a loaded machine: every run the server takes ends within its length).
    double realSeconds = 10.0;
    /// The worker's address space (RLIMIT_AS), in MiB; 0 for none.
    int64_t memoryMiB = 512;
    /// The longest run checked, in frames and simulated seconds; a longer one is not verified.
    int64_t maxFrames = 20 * 60 * 150;
    double maxSeconds = 20 * 60;
};

class ReplayWorkerPool final : public ReplayChecks {
public:
    explicit ReplayWorkerPool(ReplayWorkerOptions options);
    /// Answers every queued check (not verified: the server is stopping), stops the workers.
    ~ReplayWorkerPool() override;
    ReplayWorkerPool(const ReplayWorkerPool&) = delete;
    ReplayWorkerPool& operator=(const ReplayWorkerPool&) = delete;

    bool Check(std::string replay, int64_t score, ReplayCheckDone done) override;

    /// Checks queued or running, for /metrics.
    std::size_t Pending() const;

private:
    struct Job {
        std::string replay;
        int64_t score = 0;
        ReplayCheckDone done;
    };
    struct Worker;
    void Loop();

    ReplayWorkerOptions _options;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _queue;
    std::size_t _running = 0;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

/// The worker's side (`bottleline-server --verify-worker ...`): reads checks from file descriptor 3 and
/// answers each on it. Defined where the game's simulation is linked in (server/VerifyWorker.cpp).
int RunVerifyWorker(int argc, char** argv);

} // namespace bl::server
