#include "server/ReplayChecks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bl::server {

// One worker process and the socket to it. The protocol, one check at a time: the server sends
// "SCORE LENGTH\n" and LENGTH bytes of the replay's text; the worker answers "V TEXT\n" with V the
// verdict (0 verified, 1 not verified, 2 not a replay).
struct ReplayWorkerPool::Worker {
    pid_t pid = -1;
    int socket = -1;

    ~Worker() { Stop(); }

    bool Start(const ReplayWorkerOptions& options, std::string& why) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            why = std::string("socketpair: ") + std::strerror(errno);
            return false;
        }
        const std::vector<std::string> args{options.executable, "--verify-worker",
                                            "--memory-mib",     std::to_string(options.memoryMiB),
                                            "--max-frames",     std::to_string(options.maxFrames),
                                            "--max-seconds",    std::to_string(options.maxSeconds),
                                            "--real-seconds",   std::to_string(options.realSeconds)};
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The worker's end as descriptor 3; its stdout goes to stderr, so that nothing the game prints
        // can be taken for an answer.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Nothing else of the server's: a worker holding a copy of a client's connection would keep it
        // open after the server closed it (the client then sends its next request into nowhere), and
        // it has no business with the database's files or the listening socket.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        const int spawned =
            ::posix_spawn(&pid, options.executable.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            pid = -1;
            why = "cannot start " + options.executable + ": " + std::strerror(spawned);
            return false;
        }
        socket = fds[0];
        return true;
    }

    void Stop() {
        if (socket >= 0) {
            ::close(socket);
            socket = -1;
        }
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // The answer's line, or nullopt when the worker died or ran out of time (it is stopped then).
    std::optional<std::string> Answer(double seconds, bool& timedOut) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(seconds));
        std::string line;
        char chunk[512];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                Stop();
                return std::nullopt;
            }
            pollfd ready{socket, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                continue;
            }
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                Stop();
                return std::nullopt;
            }
            line.append(chunk, static_cast<std::size_t>(got));
            if (const std::size_t end = line.find('\n'); end != std::string::npos) {
                line.resize(end);
                return line;
            }
            if (line.size() > 4096) {
                Stop();
                return std::nullopt;
            }
        }
    }
};

ReplayWorkerPool::ReplayWorkerPool(ReplayWorkerOptions options) : _options(std::move(options)) {
    for (int i = 0; i < std::max(1, _options.workers); ++i) {
        _threads.emplace_back([this] { Loop(); });
    }
}

ReplayWorkerPool::~ReplayWorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
    for (Job& job : _queue) {
        job.done({ReplayCheckVerdict::Unchecked, "not checked: the server is stopping"});
    }
}

bool ReplayWorkerPool::Check(std::string replay, int64_t score, ReplayCheckDone done) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping || _queue.size() >= _options.queueLimit) {
            return false;
        }
        _queue.push_back(Job{std::move(replay), score, std::move(done)});
    }
    _wake.notify_one();
    return true;
}

std::size_t ReplayWorkerPool::Pending() const {
    std::lock_guard lock(_mutex);
    return _queue.size() + _running;
}

void ReplayWorkerPool::Loop() {
    Worker worker;
    bool complained = false;
    while (true) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_stopping) {
                return;
            }
            job = std::move(_queue.front());
            _queue.pop_front();
            ++_running;
        }
        ReplayCheckResult result{ReplayCheckVerdict::NotVerified, ""};
        std::string why;
        if (worker.pid < 0 && !worker.Start(_options, why)) {
            // The server cannot check replays now: logged once, and the client comes back later.
            if (!complained) {
                std::fprintf(stderr, "bottleline-server: replays cannot be checked: %s\n", why.c_str());
                complained = true;
            }
            result = {ReplayCheckVerdict::Unchecked, "not checked: " + why};
        } else {
            bool timedOut = false;
            std::optional<std::string> line;
            if (worker.Send(std::to_string(job.score) + " " + std::to_string(job.replay.size()) + "\n") &&
                worker.Send(job.replay)) {
                line = worker.Answer(_options.realSeconds + 1.0, timedOut);
            } else {
                worker.Stop();
            }
            if (line && line->size() >= 2 && (*line)[1] == ' ' && (*line)[0] >= '0' && (*line)[0] <= '3') {
                result.verdict = static_cast<ReplayCheckVerdict>((*line)[0] - '0');
                result.text = line->substr(2);
            } else if (timedOut) {
                // The worker did not answer in time: a loaded machine, not a verdict on the run. The
                // client tries again later (the run's own length bounds every check).
                worker.Stop();
                result = {ReplayCheckVerdict::Unchecked,
                          "not checked: it took longer than the check may take"};
            } else {
                worker.Stop();
                result.text = "not verified: the check stopped";
            }
        }
        job.done(std::move(result));
        std::lock_guard lock(_mutex);
        --_running;
    }
}

} // namespace bl::server
