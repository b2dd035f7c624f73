#pragma once
// Taps for headless runs (`sim --input "tap X Y"`) and tests, fed through bl::Input exactly as the platform
// feeds a finger: a Down event at screen pixel (x, y) (origin bottom-left, y up) in the frame of the tap, and
// an Up event at the same point in the next frame. Each tap is its own finger (ids from kFirstPointerId up),
// so taps never disturb the mouse or one another. The frame loop calls PushEvents once per frame, after
// Input::BeginFrame and before Engine::Frame:
//
//     Input::BeginFrame();
//     taps.PushEvents();
//     engine.Frame(dt);
//
// Main thread only.

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace bl {

class TapScript {
public:
    /// Far above any id the platform gives a finger; the mouse is 0.
    static constexpr int64_t kFirstPointerId = int64_t{1} << 48;

    /// Queues a tap at screen pixel `p`: its finger goes down at the next PushEvents and up at the one after.
    void Tap(glm::vec2 p);
    /// Pushes this frame's events into Input: the ups of last frame's taps, then the downs of the new ones.
    void PushEvents();
    /// True when no tap is queued or still down.
    bool idle() const { return _queued.empty() && _down.empty(); }

private:
    struct Finger {
        int64_t id;
        glm::vec2 position;
    };

    std::vector<Finger> _queued;
    std::vector<Finger> _down;
    int64_t _nextId = kFirstPointerId;
};

} // namespace bl
