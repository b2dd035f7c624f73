#pragma once
// A caller's reference to a running tween or sequence. Copyable and cheap; an empty handle, or one
// whose tween has ended, been stopped or belongs to an engine that is gone, is valid: IsActive() is
// false and Stop() does nothing. Main thread only.

#include <cstdint>

namespace bl {

class TweenHandle {
public:
    TweenHandle() = default;

    /// True while the tween or sequence plays (including its start delay).
    bool IsActive() const;
    /// Stops it where it stands: the targets keep their current values, no callback runs.
    void Stop();
    /// For an active sequence: seconds of its clock from its start to the clock's current time (where its
    /// next update brings it), every cycle counted; 0 for anything else.
    double PlayedSeconds() const;

    friend bool operator==(const TweenHandle&, const TweenHandle&) = default;

private:
    friend class TweenEngine;
    enum class Kind : uint8_t { None, Tween, Sequence };
    TweenHandle(uint32_t engine, Kind kind, uint32_t index, uint32_t generation)
        : _engine(engine), _index(index), _generation(generation), _kind(kind) {}

    uint32_t _engine = 0;
    uint32_t _index = 0;
    uint32_t _generation = 0;
    Kind _kind = Kind::None;
};

} // namespace bl
