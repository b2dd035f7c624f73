#pragma once
// Where a frame's GPU time goes, for tuning: with BL_RENDER_TIMINGS=1 in the environment the renderer
// waits for the GPU after each pass (glFinish) and logs, every 120 frames, the mean milliseconds of every
// pass, by the wall clock and in CPU time over all the process's threads (software GL draws on several).
// Timer queries are missing on software GL, hence the waits; they slow the frame down. Off, a mark costs
// a branch. Renderer only; main thread only.

#include <array>

namespace bl {

class PassTimer {
public:
    enum Pass { Clear, Opaque, Sky, Glass, DepthOfField, Ui, Window, kPassCount };

    PassTimer();

    /// Starts the frame's clocks (after waiting for earlier work).
    void BeginFrame();
    /// Waits for the GPU and books the time since the previous mark to `pass`.
    void Mark(Pass pass);
    /// Counts the frame; every 120 frames logs the means and starts over.
    void EndFrame();

private:
    struct Clocks {
        double wall = 0.0;
        double cpu = 0.0;
    };
    static Clocks Now();

    bool _enabled = false;
    Clocks _last;
    std::array<Clocks, kPassCount> _spent{};
    int _frames = 0;
};

} // namespace bl
