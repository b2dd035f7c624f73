// The busiest frame of level 15 drawn at 1280 × 720 offscreen (under Mesa's llvmpipe on a machine
// without a GPU): the moment play begins, when every bottle of the level's row is on the bar and the
// action buttons start their choreography. Counters: draw calls per frame and heap allocations per
// frame once the renderer has seen the frame (every mesh, sprite and glyph uploaded); the mesh batches,
// the instances drawn and those culled as outside the view, and the triangles drawn; `cpu_ms`, the CPU
// milliseconds per frame of every thread of the process, software GL's rasterising threads included (on
// a shared machine it holds steadier than the wall clock). With BL_RENDER_TIMINGS=1 the renderer's
// per-pass timings reach stderr.
#include "Allocations.h"

#include "app/SimRunner.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <ostream>
#include <string_view>

namespace {

// Play begins at about 8.5 s after continue: 1.5 s of screen transition, then the 7 s countdown.
constexpr double kPlayBegins = 8.6;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_RenderFrameLevel15(benchmark::State& state) {
    bl::platform::SdlPlatform platform;
    bl::platform::WindowOptions window;
    window.offscreen = true;
    window.width = 1280;
    window.height = 720;
    if (!platform.Open(window)) {
        state.SkipWithError(platform.error().c_str());
        return;
    }
    bl::Log::SetEchoToStderr(false);
    const int timings = bl::Log::AddSink([](bl::LogLevel, std::string_view line) {
        if (line.starts_with("Renderer: ms per frame")) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        }
    });
    bl::app::SimOptions options;
    options.level = 15;
    options.bot.perfect = true;
    options.screenWidth = options.displayWidth = 1280;
    options.screenHeight = options.displayHeight = 720;
    std::ostream discard(nullptr);
    bl::app::SimRunner runner(options, discard);
    runner.RunTo(kPlayBegins, [&] {
        bl::Renderer renderer(bl::AssetDir() / "fonts");
        if (!renderer.ready()) {
            state.SkipWithError("the renderer did not start");
            return 1;
        }
        // Warm up: uploads and first-use allocations.
        for (int i = 0; i < 3; ++i) {
            renderer.RenderFrame(1280, 720);
            renderer.Finish();
        }
        const uint64_t allocsBefore = bl::bench::AllocationCount();
        const double cpuBefore = ProcessCpuSeconds();
        int64_t frames = 0;
        for (auto _ : state) {
            renderer.RenderFrame(1280, 720);
            renderer.Finish();
            ++frames;
        }
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const uint64_t allocs = bl::bench::AllocationCount() - allocsBefore;
        state.counters["draw_calls"] = renderer.stats().drawCalls;
        state.counters["mesh_batches"] = renderer.stats().meshBatches;
        state.counters["mesh_instances"] = renderer.stats().meshInstances;
        state.counters["culled"] = renderer.stats().culled;
        state.counters["triangles"] = renderer.stats().triangles;
        state.counters["ui_quads"] = renderer.stats().uiQuads;
        state.counters["cpu_ms"] = frames > 0 ? cpu * 1000.0 / static_cast<double>(frames) : 0.0;
        state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
        return 0;
    });
    bl::Log::RemoveSink(timings);
    bl::Log::SetEchoToStderr(true);
}
// No UseRealTime or MeasureProcessCPUTime: either would add to the benchmark's name.
BENCHMARK(BM_RenderFrameLevel15)->Unit(benchmark::kMillisecond);

} // namespace
