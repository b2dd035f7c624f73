#pragma once
// The step a frame played in real time takes. A display shows frames at whole numbers of its refresh
// period, so a frame measured within a small tolerance of such a number takes exactly that number of
// periods: motion steps as evenly as the display shows it, and a recorded run repeats a step or two
// instead of one that differs at every frame. What a snapped step leaves out or adds is carried to the
// next frames, so that the game's clock keeps to real time. Where no refresh period is known, each step
// is the measured time to the whole microsecond (the rest carried too). Pure arithmetic on the times it
// is given, so that tests can drive it. Main thread only.

#include <cstddef>
#include <vector>

namespace bl::platform {

class FrameSnapper {
public:
    /// How far from a whole number of periods a frame may be measured and still be snapped to it, as a
    /// fraction of the period.
    static constexpr double kTolerance = 0.2;

    /// The display's refresh period in seconds; 0 or less when it is not known (nothing is snapped).
    void SetRefreshPeriod(double seconds) { _period = seconds > 0.0 ? seconds : 0.0; }
    double refreshPeriod() const { return _period; }

    /// The step of a frame that began `measuredSeconds` after the previous one. A stall (a time the
    /// engine would clamp), a clock that jumps back or a time that is not a number is passed on as it is,
    /// and what was carried is dropped.
    double Step(double measuredSeconds);

private:
    double _period = 0.0;
    double _owed = 0.0;
};

/// The display's refresh period as the intervals between its frames show it (the browser tells no
/// refresh rate): over a window of recent intervals, their time over the display periods they hold,
/// taken once the window is full and changed only when the display plainly changed, so that the period a
/// snapper uses stays the same from frame to frame.
class RefreshEstimator {
public:
    /// The time of a display frame (seconds, monotonic).
    void DisplayFrame(double now);
    /// The estimate in seconds; 0 until one is known.
    double period() const { return _period; }

private:
    static constexpr std::size_t kWindow = 240;
    double _previous = -1.0;
    std::vector<double> _intervals;
    double _period = 0.0;
};

} // namespace bl::platform
