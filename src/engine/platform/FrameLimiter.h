#pragma once
// Holds the frame loop to a target rate by sleeping, for when vsync is missing or runs faster. Each frame
// has a deadline one period after the previous one; a frame that finishes early sleeps until its deadline,
// a frame that runs late starts the next period from now, so a slow frame is never followed by a burst of
// catching up. The clock and the sleep are given, so that tests can drive it. Main thread only.

#include <functional>

namespace bl::platform {

class FrameLimiter {
public:
    using Clock = std::function<double()>;           // seconds, monotonic
    using Sleep = std::function<void(double seconds)>;

    FrameLimiter(Clock clock, Sleep sleep);

    /// Frames per second to hold; 0 or less leaves the rate to vsync (no sleeping).
    void SetTargetFrameRate(int fps);
    int targetFrameRate() const { return _fps; }

    /// Waits for the end of this frame's period and returns the seconds since the previous call (the real
    /// frame time of the frame that begins now). The first call returns 0.
    double EndFrame();

private:
    Clock _clock;
    Sleep _sleep;
    int _fps = 0;
    double _deadline = 0.0;
    double _previous = -1.0;
};

/// A limiter on SDL's high-resolution counter, sleeping with SDL_Delay and spinning the last millisecond.
FrameLimiter MakeSdlFrameLimiter();

} // namespace bl::platform
