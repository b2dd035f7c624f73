#include "engine/platform/FrameSnapper.h"

#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace bl::platform {

double FrameSnapper::Step(double measuredSeconds) {
    if (!std::isfinite(measuredSeconds) || measuredSeconds < 0.0 ||
        measuredSeconds >= static_cast<double>(Time::maximumDeltaTime)) {
        _owed = 0.0;
        return measuredSeconds;
    }
    const double due = measuredSeconds + _owed;
    double step = 0.0;
    if (due > 0.0) {
        const double periods = _period > 0.0 ? std::round(due / _period) : 0.0;
        if (periods >= 1.0 && std::abs(due - periods * _period) <= kTolerance * _period) {
            step = periods * _period;
        } else {
            step = std::round(due * 1e6) / 1e6;
        }
    }
    // The clock keeps the step as a float: what it takes is what is owed from.
    step = static_cast<double>(static_cast<float>(step));
    _owed = due - step;
    return step;
}

void RefreshEstimator::DisplayFrame(double now) {
    const double interval = now - _previous;
    const bool first = _previous < 0.0;
    _previous = now;
    // A stall (a hidden page, a long frame) says nothing about the display.
    if (first || !(interval > 0.002 && interval < 0.1)) {
        return;
    }
    _intervals.push_back(interval);
    if (_intervals.size() < kWindow) {
        return;
    }
    std::vector<double> sorted = _intervals;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    // The window's span over the display periods it holds (a dropped frame holds two or three): the
    // error of a coarse clock or of a late timestamp is that of the window's two ends, not of each frame.
    double span = 0.0, periods = 0.0;
    std::size_t steady = 0;
    for (const double d : _intervals) {
        const double n = std::round(d / median);
        if (n >= 1.0 && n <= 4.0 && std::abs(d - n * median) <= median * 0.25) {
            span += d;
            periods += n;
            steady += n == 1.0 ? 1 : 0;
        }
    }
    _intervals.clear();
    if (steady < kWindow / 2) {
        return; // no steady display rate in this window
    }
    const double estimate = std::round(span / periods * 1e7) / 1e7;
    if (_period <= 0.0 || std::abs(estimate - _period) > _period * 0.02) {
        _period = estimate;
    }
}

} // namespace bl::platform
