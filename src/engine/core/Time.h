#pragma once
// The frame clock: scaled and real frame time and the time scale. The engine advances it once per frame
// (step 2 of the frame); everything else reads it. Main thread only.

namespace bl {

class Time {
public:
    /// Scaled frame time in seconds: real frame time × time scale; 0 while paused.
    static float deltaTime() { return s_deltaTime; }
    /// Real frame time in seconds, clamped to maximumDeltaTime.
    static float unscaledDeltaTime() { return s_unscaledDeltaTime; }
    /// Seconds of scaled time since the run started.
    static double time() { return s_time; }
    /// Seconds of real time since the run started.
    static double unscaledTime() { return s_unscaledTime; }
    /// Frames begun since the run started; the first frame is 1.
    static long frameCount() { return s_frameCount; }

    static float timeScale() { return s_timeScale; }
    /// Sets the time scale; negative and non-finite values are refused and leave it as it was.
    static void SetTimeScale(float scale);

    /// Longest real frame time the engine accepts, in seconds (1/3 s).
    static constexpr float maximumDeltaTime = 1.0f / 3.0f;

    /// Begins a frame of `realSeconds` (clamped to [0, maximumDeltaTime]). Engine only.
    static void BeginFrame(double realSeconds);
    /// Back to the state of a new run. Engine and tests only.
    static void Reset();
    /// Sets the two clocks of the frame that runs, so that a recorded run's replay stands where the
    /// recording began: what a press starts is stamped with the clocks, and the times of everything after
    /// it follow from them. Replays only; call before anything in the frame is stamped.
    static void SetClocks(double time, double unscaledTime);

    using TimeScaleObserver = void (*)(float);
    /// Called after every change of the time scale; for traces.
    static void SetTimeScaleObserver(TimeScaleObserver observer) { s_observer = observer; }

private:
    static inline float s_deltaTime = 0.0f;
    static inline float s_unscaledDeltaTime = 0.0f;
    static inline double s_time = 0.0;
    static inline double s_unscaledTime = 0.0;
    static inline long s_frameCount = 0;
    static inline float s_timeScale = 1.0f;
    static inline TimeScaleObserver s_observer = nullptr;
};

} // namespace bl
