#include "engine/platform/FramePacer.h"

#include <algorithm>

namespace bl::platform {

bool FramePacer::AnimationFrame(double now) {
    if (_previousAnimation >= 0.0) {
        const double delta = now - _previousAnimation;
        // The display's interval follows the shortest recent gaps; a stall (a hidden tab, a long frame)
        // says nothing about the display, so only short gaps count.
        if (delta > 0.0 && delta < 0.1) {
            _interval = _interval <= 0.0 ? delta : std::min(delta, _interval * 0.95 + delta * 0.05);
        }
    }
    _previousAnimation = now;

    if (_previousGame < 0.0) {
        _previousGame = now;
        _deadline = now;
        _frameSeconds = 0.0;
        return true;
    }
    if (_fps > 0) {
        const double period = 1.0 / _fps;
        const double slack = _interval > 0.0 ? std::min(_interval * 0.5, period * 0.5) : period * 0.25;
        const double next = _deadline + period;
        if (now < next - slack) {
            return false;
        }
        // Far behind (a stall, a throttled tab): start afresh instead of racing to catch up.
        _deadline = now - next > period ? now : next;
    } else {
        _deadline = now;
    }
    _frameSeconds = now - _previousGame;
    _previousGame = now;
    return true;
}

} // namespace bl::platform
