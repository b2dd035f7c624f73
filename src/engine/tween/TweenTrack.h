#pragma once
// The animated property of one tween step and its playback state. Internal to the tween library:
// TweenSpec carries one as a description, the engine's pools keep them while they play.

#include "engine/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <variant>

namespace bl {

class Transform;
class RectTransform;

enum class CycleMode { Restart, Yoyo };
enum class TweenTime { Scaled, Real };

namespace detail {

// clang-format off
enum class TrackKind : uint8_t {
    Float, Vec2, Vec3, Vec4,                                       // custom getter and setter
    LocalPosition, LocalPositionX, LocalPositionY, LocalPositionZ, // Transform
    AnchoredPosition, AnchoredPositionX, AnchoredPositionY,        // RectTransform
    LocalRotation,                                                 // values are quaternions (x, y, z, w)
    LocalScale, LocalScaleX, LocalScaleY, LocalScaleZ,
};
// clang-format on

template <typename T>
struct Accessor {
    std::function<void(T)> set; // first: the per-frame path reads only this
    std::function<T()> get;
};

struct TweenTrack {
    // Description.
    std::variant<std::monostate, Accessor<float>, Accessor<glm::vec2>, Accessor<glm::vec3>,
                 Accessor<glm::vec4>>
        accessor;
    TrackKind kind = TrackKind::Float;
    Transform* transform = nullptr;
    glm::vec4 end{0.0f};
    glm::vec4 from{0.0f};
    bool hasFrom = false;
    bool hasLifetime = false;
    Ease ease = kDefaultEase;
    CycleMode mode = CycleMode::Restart;
    TweenTime time = TweenTime::Scaled;
    int cycles = 1; // -1: for ever
    double duration = 0.0;
    double delay = 0.0;
    std::function<void()> onComplete;
    std::weak_ptr<const void> lifetime;
    /// When set, a custom float is written through this instead of its accessor (the engine keeps the
    /// setter of a running tween next to its per-frame state).
    const std::function<void(float)>* setFloat = nullptr;

    // Playback.
    glm::vec4 start{0.0f};
    bool started = false; // start value captured
    double local = -1.0;  // local time last applied; -1 before the first
    long completedCycles = 0;

    /// Delay plus every cycle; infinite for endless cycles.
    double Span() const;
    /// False once the target's lifetime token has expired.
    bool TargetAlive() const { return !hasLifetime || !lifetime.expired(); }
    bool IsRotation() const { return kind == TrackKind::LocalRotation; }

    glm::vec4 Read() const;
    void Write(glm::vec4 value);
    /// The value at ease weight `w` between the captured start and the end.
    glm::vec4 ValueAt(float w) const;
    /// Captures the start value (the given one, or the property's current value).
    void Capture();
    /// Writes the value at local time `t` (delay included, 0 <= t <= Span()).
    void WriteAt(double t);
    /// Back to the state before the first start, keeping the description.
    void ResetPlayback();
};

} // namespace detail
} // namespace bl
