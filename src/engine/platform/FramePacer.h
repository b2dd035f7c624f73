#pragma once
// Decides, at each of the browser's animation frames, whether the game runs a frame now, so that the
// target frame rate holds whatever the display's refresh rate: every animation frame on a 60 Hz display
// at 60, every second one at 120 Hz, two of three at 90 Hz. Like FrameLimiter, each game frame has a
// deadline one period after the previous one; an animation frame that lands within half a display
// interval of the deadline runs it, and one far behind starts afresh rather than catching up. Pure
// arithmetic on the timestamps it is given, so that tests can drive it. Main thread only.

namespace bl::platform {

class FramePacer {
public:
    /// Frames per second to hold; 0 or less runs a game frame at every animation frame.
    void SetTargetFrameRate(int fps) { _fps = fps; }
    int targetFrameRate() const { return _fps; }

    /// Called at each animation frame with its timestamp in seconds (monotonic). True when the game
    /// runs a frame at this animation frame; frameSeconds() is then its real frame time.
    bool AnimationFrame(double now);
    /// Seconds since the previous game frame, as of the last AnimationFrame that returned true (0 for
    /// the first).
    double frameSeconds() const { return _frameSeconds; }
    /// The display's interval between animation frames as measured so far (0 until two have come).
    double displayInterval() const { return _interval; }

private:
    int _fps = 0;
    double _previousAnimation = -1.0;
    double _previousGame = -1.0;
    double _deadline = 0.0;
    double _interval = 0.0;
    double _frameSeconds = 0.0;
};

} // namespace bl::platform
