#pragma once
// The frame-rate overlay: every updateInterval seconds of scaled time it writes the mean of the real
// per-frame rates since its last update and the display's current mode into infoText, e.g.
// "FPS - 59.94 / Resolution - 1920 x 1080 @ 60Hz", in the language in use ("FPS - 59,94 / Auflösung -
// 1920 x 1080 @ 60 Hz"). Its start step sets the target frame rate (frameLimit
// when limitFramerate, else 30) and the render size (maxScreenWidth wide, at the current aspect).
//
// A paused frame (time scale 0) has a scaled frame time of 0: the timer stands still, and the frame adds
// its real rate, 1 / real frame time, so the first text after a pause is still the mean real rate. A frame
// with no real time either adds nothing and is not counted.

#include "engine/scene/Component.h"

#include <cstdint>
#include <string>

namespace bl {
class Text;
}

namespace bl::game {

class KXFrameRateCounter : public Component {
public:
    Text* infoText = nullptr;
    /// Seconds between text updates.
    float updateInterval = 0.5f;
    bool limitFramerate = false;
    /// Frames per second when limitFramerate is set.
    int32_t frameLimit = 60;
    /// Render width set at start, in pixels.
    int32_t maxScreenWidth = 1920;

    void Start() override;
    void Update() override;

private:
    float _time = 0.0f;
    int32_t _frames = 0;
    float _nextUpdate = 0.0f;
    std::string _scratch;
};

} // namespace bl::game
