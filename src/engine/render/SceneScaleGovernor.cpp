#include "engine/render/SceneScaleGovernor.h"

#include <algorithm>
#include <cmath>

namespace bl {
namespace {

// A window whose mean frame takes more than this share of the period overruns (the limiter needs a
// little slack); one under the lower share leaves room for a larger scene.
constexpr double kOverrun = 0.92;
constexpr double kCalm = 0.8;
// Calm windows before a raise: at first, and at most after repeated swings (2 s and 30 s at 60 fps).
constexpr int kFirstCalmNeeded = 4;
constexpr int kMostCalmNeeded = 60;

} // namespace

SceneScaleGovernor::SceneScaleGovernor(float minScale) : _minScale(std::clamp(minScale, 0.1f, 1.0f)) {}

float SceneScaleGovernor::Update(double workSeconds, double periodSeconds) {
    if (!std::isfinite(workSeconds) || workSeconds < 0.0) {
        return _scale;
    }
    const double period = periodSeconds > 0.0 ? periodSeconds : 1.0 / 60.0;
    _work += workSeconds;
    if (++_frames < kWindowFrames) {
        return _scale;
    }
    const double mean = _work / _frames;
    _work = 0.0;
    _frames = 0;
    _sinceRaise = std::min(_sinceRaise + 1, 1000);
    if (mean > kOverrun * period) {
        _calmWindows = 0;
        if (_scale > _minScale) {
            // Overrunning right after a raise: that scale is too much for now; wait longer next time.
            if (_sinceRaise <= 2) {
                _calmNeeded = std::min(_calmNeeded * 2, kMostCalmNeeded);
            }
            _scale = std::max(_minScale, _scale - kStep);
        }
    } else if (mean < kCalm * period) {
        if (++_calmWindows >= _calmNeeded && _scale < 1.0f) {
            _scale = std::min(1.0f, _scale + kStep);
            _calmWindows = 0;
            _sinceRaise = 0;
        }
    } else {
        _calmWindows = 0;
    }
    if (_sinceRaise > kMostCalmNeeded) {
        // A long steady spell forgets earlier swings.
        _calmNeeded = kFirstCalmNeeded;
    }
    return _scale;
}

} // namespace bl
