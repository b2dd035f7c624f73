// Level 15, the longest level, simulated headless by the perfect bot from the press of continue to the
// result buttons at 60 frames per second: how fast the game simulates, and what the engine's frame
// allocates during play (the bot's own bookkeeping and its simulated touches are left out).
#include "Allocations.h"
#include "app/GameWiring.h"
#include "app/ReplayVerifier.h"
#include "app/SimBot.h"
#include "app/SimRunner.h"
#include "engine/core/Log.h"
#include "engine/platform/FrameSnapper.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/GameManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using bl::game::GameManager;

// This thread's processor time, which other processes on a busy machine do not inflate.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_SimLevel15(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-bench-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dataDir = pattern;
    bl::Log::SetEchoToStderr(false);
    constexpr double kDt = 1.0 / 60.0;
    double simulated = 0.0, wall = 0.0, cpu = 0.0;
    uint64_t allFrames = 0;
    uint64_t playFrames = 0, playAllocs = 0;
    for (auto _ : state) {
        bl::app::GameWiring game(bl::app::GameConfig{dataDir, true});
        bl::PlayerPrefs::Default().SetInt("UnlockedLevelIndex", 14);
        game.Start(false);
        bl::Scene& scene = *game.engine().activeScene();
        bl::app::SimBot bot({true, 0, 0, {}}, [&scene](const std::string& action) {
            (*scene.FindHandler(action))(std::nullopt);
        });
        bl::GameObject* success = scene.Find("successButtons");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadSeconds();
        (*scene.FindHandler("ContinueGameClicked"))(std::nullopt);
        int frames = 0;
        while (!success->activeSelf() && frames < 400 * 60) {
            const bool playing = GameManager::Instance()->gameState == GameManager::GameState::GAME;
            bot.Step();
            const uint64_t before = bl::bench::AllocationCount();
            game.engine().Frame(kDt);
            // The first frames of play still warm pools and caches.
            if (playing && GameManager::Instance()->gameState == GameManager::GameState::GAME &&
                frames > 1000) {
                playAllocs += bl::bench::AllocationCount() - before;
                ++playFrames;
            }
            ++frames;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadSeconds() - cpuStart;
        simulated += frames * kDt;
        allFrames += static_cast<uint64_t>(frames);
    }
    std::filesystem::remove_all(dataDir);
    bl::Log::SetEchoToStderr(true);
    state.counters["sim_speed"] = simulated / wall;
    // Per frame of the run, the bot's steps included.
    state.counters["cpu_us_per_frame"] = allFrames > 0 ? cpu * 1e6 / static_cast<double>(allFrames) : 0.0;
    state.counters["allocs_per_frame"] =
        playFrames > 0 ? static_cast<double>(playAllocs) / static_cast<double>(playFrames) : 0.0;
}
BENCHMARK(BM_SimLevel15)->Unit(benchmark::kMillisecond)->Iterations(3);

// Frame times of a game played in real time on a display of `hz`: a whole number of its periods (a
// dropped frame now and then), measured up to a tenth of a period off, snapped as the window snaps them.
std::function<double(long)> RealTimeFrames(double hz) {
    struct Frames {
        bl::platform::FrameSnapper snapper;
        std::vector<double> steps;
        double shown = 0.0, measuredAt = 0.0;
        uint32_t random = 1;
    };
    auto frames = std::make_shared<Frames>();
    frames->snapper.SetRefreshPeriod(1.0 / hz);
    return [frames, hz](long frame) {
        Frames& f = *frames;
        while (f.steps.size() < static_cast<size_t>(frame)) {
            f.random = f.random * 1664525u + 1013904223u;
            const double off = (double(f.random >> 8) / double(1u << 24) * 2.0 - 1.0) * 0.1;
            const size_t i = f.steps.size();
            f.shown += (i % 61 == 60 ? 2.0 : 1.0) / hz;
            const double now = f.shown + off / hz;
            f.steps.push_back(f.snapper.Step(now - f.measuredAt));
            f.measuredAt = now;
        }
        return f.steps[static_cast<size_t>(frame) - 1];
    };
}

// A recorded run of level 16 by the perfect bot, checked as the server would check a submission: played
// again headless from its press to its outcome. How long one check takes, and how much faster than the
// run itself it goes, on one core; with an argument, the run was played in real time at that many Hz
// (0: `sim`'s fixed 60).
void BM_ReplayVerifyLevel16(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bl-bench-replay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dataDir = pattern;
    bl::app::SimOptions options;
    options.level = 16;
    options.bot.perfect = true;
    options.until = {bl::app::UntilKind::Event, 0.0, "onFinished"};
    options.dataDir = dataDir;
    if (state.range(0) > 0) {
        options.dt = 1.0 / static_cast<double>(state.range(0));
        options.frameSeconds = RealTimeFrames(static_cast<double>(state.range(0)));
    }
    std::ostringstream ignored;
    bl::app::SimRunner(options, ignored).Run();
    std::ifstream in(dataDir / "replays" / "best-16.blr", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove_all(dataDir);
    bl::game::ReplayDecodeError error;
    const std::optional<bl::game::Replay> replay = bl::game::DecodeReplay(bytes, error);
    if (!replay) {
        state.SkipWithError("the run was not recorded");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        const double cpuStart = ThreadSeconds();
        const bl::app::ReplayCheck check = bl::app::VerifyReplay(bytes);
        cpu += ThreadSeconds() - cpuStart;
        if (check.verdict != bl::app::ReplayVerdict::Verified) {
            state.SkipWithError(check.text.c_str());
            return;
        }
    }
    const double perCheck = cpu / static_cast<double>(state.iterations());
    state.counters["replay_bytes"] = static_cast<double>(bytes.size());
    state.counters["link_chars"] = static_cast<double>(bl::game::ReplayLinkFragment(bytes).size());
    state.counters["cpu_ms_per_check"] = perCheck * 1e3;
    state.counters["x_real_time"] = bl::game::ReplaySeconds(*replay) / perCheck;
}
BENCHMARK(BM_ReplayVerifyLevel16)->Arg(0)->Arg(60)->Arg(144)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
