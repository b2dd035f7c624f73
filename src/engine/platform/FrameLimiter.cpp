#include "engine/platform/FrameLimiter.h"

#include <SDL2/SDL.h>
#include <cmath>

namespace bl::platform {

FrameLimiter::FrameLimiter(Clock clock, Sleep sleep) : _clock(std::move(clock)), _sleep(std::move(sleep)) {}

void FrameLimiter::SetTargetFrameRate(int fps) {
    _fps = fps;
    _deadline = _clock();
}

double FrameLimiter::EndFrame() {
    double now = _clock();
    if (_fps > 0) {
        const double period = 1.0 / _fps;
        _deadline += period;
        if (now < _deadline) {
            _sleep(_deadline - now);
            now = _clock();
        } else if (now - _deadline > period) {
            // Far behind: start afresh instead of racing to catch up.
            _deadline = now;
        }
    }
    const double elapsed = _previous < 0.0 ? 0.0 : now - _previous;
    _previous = now;
    return elapsed;
}

FrameLimiter MakeSdlFrameLimiter() {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto clock = [frequency] { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    auto sleep = [clock](double seconds) {
        const double until = clock() + seconds;
        // SDL_Delay may oversleep by a millisecond or so; sleep short of the deadline and spin the rest.
        const double coarse = seconds - 0.0015;
        if (coarse > 0.0) {
            SDL_Delay(static_cast<Uint32>(coarse * 1000.0));
        }
        while (clock() < until) {
        }
    };
    return FrameLimiter(clock, sleep);
}

} // namespace bl::platform
