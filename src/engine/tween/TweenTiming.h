#pragma once
// Tolerances and time helpers shared by the tween engine's sources. Internal to the tween library.

#include "engine/tween/TweenTrack.h"

#include <cstdint>
#include <limits>

namespace bl::detail {

// Seconds within which two timeline times are the same moment; sums of durations differ by rounding.
inline constexpr double kEps = 1e-9;
// The per-frame path leaves a cycle's end (progress past kFastEnd) to the cycle-end path; for a cycle of
// at least kFastShortest seconds that is more than kEps plus the rounding of the single-precision
// progress.
inline constexpr float kFastEnd = 1.0f - 0x1p-20f;
inline constexpr double kFastShortest = 0.002;
inline constexpr float kNotFast = std::numeric_limits<float>::infinity();

/// Whether a whole number of cycles (>= 0) is odd; std::fmod(cycle, 2.0) == 1.0 without the division.
inline bool IsOdd(double cycle) {
    // From 2^53 on every double is even.
    return cycle < 0x1p53 && (static_cast<int64_t>(cycle) & 1) != 0;
}

inline int Clock(TweenTime time) {
    return time == TweenTime::Scaled ? 0 : 1;
}

inline double Clamp(double x, double span) {
    if (x < kEps) {
        return 0.0;
    }
    if (x > span - kEps) {
        return span;
    }
    return x;
}

// A step's local time when moving backwards: before its element's start it stays negative, so that
// an instant step there is rewound to before its moment.
inline double BackwardLocal(double x, double span) {
    return x < -kEps ? x : Clamp(x, span);
}

} // namespace bl::detail
