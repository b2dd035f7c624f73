// The server's replay checks end to end: runs of level 16 sent to bottleline-server's worker pool
// (ReplayWorkerPool: worker processes, the socket protocol, the re-simulation), as many at once as the
// queue takes. Verifications per second for a pool of `workers` processes on this machine.

#include "app/SimOptions.h"
#include "app/SimRunner.h"
#include "game/Replay.h"
#include "server/ReplayChecks.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// Records a run by playing level 16 with the perfect bot until onFinished, in a temporary data
// folder, and returns it as link text. The result is empty if the folder could not be made or no
// recording was found.
std::string Level16Replay() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-bench-checks-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const std::filesystem::path dataDir = pattern;
    bl::app::SimOptions options;
    options.level = 16;
    options.bot.perfect = true;
    options.until = {bl::app::UntilKind::Event, 0.0, "onFinished"};
    options.dataDir = dataDir;
    std::ostringstream ignored;
    // The runner is a temporary, destroyed at the end of this statement, before the recording is
    // opened.
    bl::app::SimRunner(options, ignored).Run();
    std::ifstream in(dataDir / "replays" / "best-16.blr", std::ios::binary);
    // A file that did not open yields no bytes, which the return below turns into an empty string.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove_all(dataDir);
    return bytes.empty() ? std::string() : bl::game::ReplayLinkFragment(bytes).substr(8);
}

void BM_ServerReplayChecks(benchmark::State& state) {
    const std::string replay = Level16Replay();
    if (replay.empty()) {
        state.SkipWithError("the run was not recorded");
        return;
    }
    bl::server::ReplayWorkerOptions options;
    options.executable = BL_SERVER_PATH;
    options.workers = static_cast<int>(state.range(0));
    options.queueLimit = 1024;
    bl::server::ReplayWorkerPool pool(options);
    // Eight checks per worker, 8 or 32 with the arguments registered below, well under the queue
    // limit of 1024.
    const int perRound = 8 * options.workers;
    // A first round starts the workers, outside the measurement.
    std::mutex mutex;
    std::condition_variable all;
    int done = 0, verified = 0;
    const auto round = [&] {
        // Reset without the lock: the previous round returned only once all its results were
        // counted, and this round has sent nothing yet.
        done = verified = 0;
        for (int i = 0; i < perRound; ++i) {
            // The callback captures the counters by reference and changes them under the mutex; a
            // verdict other than Verified still counts as done, so the wait below ends.
            pool.Check(replay, 15, [&](bl::server::ReplayCheckResult result) {
                std::lock_guard lock(mutex);
                ++done;
                verified += result.verdict == bl::server::ReplayCheckVerdict::Verified ? 1 : 0;
                all.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        all.wait(lock, [&] { return done == perRound; });
    };
    // Its verdicts are not looked at; a run that fails to verify is reported by the first measured
    // round.
    round();
    double seconds = 0.0;
    int checks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        round();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        checks += perRound;
        if (verified != perRound) {
            state.SkipWithError("a run did not verify");
            return;
        }
    }
    state.counters["verifications_per_s"] = checks / seconds;
    // Scaled by the workers to give the time one worker spends per check: 96 checks in 2.4 s on 4
    // workers are 40 per second, yet 100 ms each.
    state.counters["ms_per_check"] = seconds * 1e3 / checks * options.workers;
}
// The checks run in other processes, so wall time is what counts; this thread's CPU time would
// miss them.
BENCHMARK(BM_ServerReplayChecks)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
