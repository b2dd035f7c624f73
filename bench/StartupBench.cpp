// Start-up: `bottleline sim --until seconds=0.02` run as a child process, from process start to the first
// frames of the start scene. Reports the child's CPU time (user + system) and its peak resident memory,
// the figures a phone's slower core and smaller memory feel first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

struct ChildRun {
    int ok = 0;
    double cpuSeconds = 0.0;
    double peakMb = 0.0;
};

// Runs `bottleline sim --until seconds=0.02` once as a child and measures it.
ChildRun RunChild(const char* binary) {
    ChildRun run;
    const pid_t child = fork();
    if (child < 0) {
        return run;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
        }
        char* const argv[] = {const_cast<char*>(binary), const_cast<char*>("sim"), const_cast<char*>("--until"),
                              const_cast<char*>("seconds=0.02"), nullptr};
        execv(binary, argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = 1;
        run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        // Linux reports ru_maxrss in kilobytes.
        run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    return run;
}

// The children are started by a small helper process forked before any benchmark has run: a child forked
// from this process once it has grown would start with all its pages mapped, and Linux counts those in
// the child's peak memory (the figure read 105 MB after the other benchmarks, 45 MB on its own).
class Spawner {
public:
    Spawner() {
        if (pipe(_request) != 0 || pipe(_reply) != 0) {
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(_request[1]);
            close(_reply[0]);
            char go = 0;
            while (read(_request[0], &go, 1) == 1) {
                const ChildRun run = RunChild(BL_BOTTLELINE_PATH);
                if (write(_reply[1], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
                    break;
                }
            }
            _exit(0);
        }
        close(_request[0]);
        close(_reply[1]);
    }
    ~Spawner() {
        if (_pid > 0) {
            close(_request[1]);
            close(_reply[0]);
            waitpid(_pid, nullptr, 0);
        }
    }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    ChildRun Run() {
        ChildRun run;
        const char go = 1;
        if (_pid <= 0 || write(_request[1], &go, 1) != 1 ||
            read(_reply[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
            return {};
        }
        return run;
    }

private:
    int _request[2] = {-1, -1};
    int _reply[2] = {-1, -1};
    pid_t _pid = -1;
};

Spawner s_spawner;

void BM_Startup(benchmark::State& state) {
    double cpu = 0.0, peakMb = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ChildRun run = s_spawner.Run();
        if (run.ok == 0) {
            state.SkipWithError(BL_BOTTLELINE_PATH " sim did not exit cleanly");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += run.cpuSeconds;
        peakMb = std::max(peakMb, run.peakMb);
        ++runs;
    }
    state.counters["cpu_s"] = runs > 0 ? cpu / runs : 0.0;
    state.counters["peak_rss_mb"] = peakMb;
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
