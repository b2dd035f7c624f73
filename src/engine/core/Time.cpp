/*
 * Keeps the frame clocks. BeginFrame limits the real time, scales it and adds both to their
 * totals, so a new time scale shows in deltaTime only from the next BeginFrame.
 */
#include "engine/core/Time.h"

#include <cmath>

namespace bl {

void Time::SetTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0.0f) {
        return;
    }
    s_timeScale = scale;
    if (s_observer != nullptr) {
        s_observer(scale);
    }
}

void Time::BeginFrame(double realSeconds) {
    // A clock that jumps backwards or stalls gives a frame of 0, a huge jump one of maximumDeltaTime.
    if (!std::isfinite(realSeconds) || realSeconds < 0.0) {
        realSeconds = 0.0;
    }
    if (realSeconds > maximumDeltaTime) {
        realSeconds = maximumDeltaTime;
    }
    s_unscaledDeltaTime = static_cast<float>(realSeconds);
    // After a 2 s stall at scale 0.5, the real delta is 1/3 s and this one 1/6 s.
    s_deltaTime = s_unscaledDeltaTime * s_timeScale;
    s_unscaledTime += s_unscaledDeltaTime;
    s_time += s_deltaTime;
    ++s_frameCount;
}

void Time::SetClocks(double time, double unscaledTime) {
    s_time = time;
    s_unscaledTime = unscaledTime;
}

// The observer stays installed and is not told that the scale is 1 again.
void Time::Reset() {
    s_deltaTime = 0.0f;
    s_unscaledDeltaTime = 0.0f;
    s_time = 0.0;
    s_unscaledTime = 0.0;
    s_frameCount = 0;
    s_timeScale = 1.0f;
}

} // namespace bl
