#pragma once
// Holds the frame rate where drawing is the bottleneck, as on software GL: it watches how long each frame
// takes to make and draw, and draws the 3D scene smaller while frames overrun their period, larger again
// once they are well within it (Renderer::SetSceneScale). The canvases are never scaled. It looks at
// windows of kWindowFrames frames; a scale that overran soon after being raised waits twice as long
// before it is tried again, so that the scale does not swing to and fro. Pure logic; main thread only.

namespace bl {

class SceneScaleGovernor {
public:
    static constexpr int kWindowFrames = 30;
    static constexpr float kStep = 0.1f;

    explicit SceneScaleGovernor(float minScale);

    /// Books one frame: `workSeconds` from its start to its presentation, without the limiter's wait, in a
    /// frame period of `periodSeconds` (0 or less: 1/60 s). Returns the scale to draw the next frame at.
    float Update(double workSeconds, double periodSeconds);
    float scale() const { return _scale; }

private:
    float _minScale;
    float _scale = 1.0f;
    int _frames = 0;
    double _work = 0.0;
    int _calmWindows = 0;
    // Calm windows needed before a raise, and windows since the last raise.
    int _calmNeeded = 4;
    int _sinceRaise = 1000;
};

} // namespace bl
