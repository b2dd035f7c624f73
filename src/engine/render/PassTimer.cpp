/*
 * Splits a frame's time among its render passes. BeginFrame sets the starting clocks, each Mark
 * charges the time since the previous reading to one pass, and EndFrame averages the sums. Marks
 * must therefore follow the order of the work, each after its pass.
 */
#include "engine/render/PassTimer.h"

#include "engine/core/Log.h"
#include "engine/render/GlCommon.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bl {
namespace {

constexpr int kReportFrames = 120;
// Indexed by Pass, so the order must match the enum.
constexpr const char* kPassNames[PassTimer::kPassCount] = {
    "clear and cull", "opaque", "sky", "glass and particles", "depth of field", "ui", "window"};

} // namespace

PassTimer::PassTimer() {
    const char* env = std::getenv("BL_RENDER_TIMINGS");
    _enabled = env != nullptr && std::strcmp(env, "1") == 0;
}

PassTimer::Clocks PassTimer::Now() {
    timespec cpu{};
    // This clock adds up all threads: four busy for 10 ms read as 40 ms, so CPU time can exceed
    // wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration<double>(wall).count(),
            static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9};
}

void PassTimer::BeginFrame() {
    if (!_enabled) {
        return;
    }
    // Drains earlier GL work, which would otherwise be charged to the first pass.
    glFinish();
    _last = Now();
}

void PassTimer::Mark(Pass pass) {
    if (!_enabled) {
        return;
    }
    glFinish();
    const Clocks now = Now();
    Clocks& spent = _spent[static_cast<size_t>(pass)];
    spent.wall += now.wall - _last.wall;
    spent.cpu += now.cpu - _last.cpu;
    _last = now;
}

void PassTimer::EndFrame() {
    if (!_enabled || ++_frames < kReportFrames) {
        return;
    }
    char line[1024];
    int used =
        std::snprintf(line, sizeof line, "Renderer: ms per frame (wall / cpu) over %d frames:", _frames);
    Clocks total;
    for (size_t i = 0; i < _spent.size(); ++i) {
        // Seconds summed over the frames become mean milliseconds: 0.24 s over 120 frames prints
        // 2.00.
        const double wall = _spent[i].wall * 1000.0 / _frames;
        const double cpu = _spent[i].cpu * 1000.0 / _frames;
        total.wall += wall;
        total.cpu += cpu;
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %s %.2f / %.1f,",
                              kPassNames[i], wall, cpu);
    }
    std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " total %.2f / %.1f", total.wall,
                  total.cpu);
    Log::Info(line);
    _spent = {};
    _frames = 0;
}

} // namespace bl
