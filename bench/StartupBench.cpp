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

void BM_Startup(benchmark::State& state) {
    const char* binary = BL_BOTTLELINE_PATH;
    double cpu = 0.0, peakMb = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0) {
            state.SkipWithError(("fork: " + std::string(std::strerror(errno))).c_str());
            return;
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
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((std::string(binary) + " sim did not exit cleanly").c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        // Linux reports ru_maxrss in kilobytes.
        peakMb = std::max(peakMb, static_cast<double>(usage.ru_maxrss) / 1024.0);
        ++runs;
    }
    state.counters["cpu_s"] = runs > 0 ? cpu / runs : 0.0;
    state.counters["peak_rss_mb"] = peakMb;
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
