#pragma once
// The clocks the local services read. They are plain functions so that tests can drive them.

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/core/Time.h"

namespace bl::services {

/// Seconds of real time since the run started.
using RealClock = std::function<double()>;
/// Seconds since the Unix epoch, from the device's calendar clock.
using WallClock = std::function<int64_t()>;

inline RealClock EngineRealClock() {
    return [] { return Time::unscaledTime(); };
}

inline WallClock SystemWallClock() {
    return [] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
}

} // namespace bl::services
