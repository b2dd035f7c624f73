#pragma once
// The animated property of one tween step and its playback state. Internal to the tween library:
// TweenBuilder carries one as a description, the engine's pools keep them while they play.

#include "engine/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <new>
#include <type_traits>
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

/// A setter the tween engine can keep by value: no bigger than a pointer and trivially copied (a
/// lambda that captures one pointer or reference).
template <typename F>
concept InlineFloatSetter = std::is_trivially_copyable_v<F> && sizeof(F) <= sizeof(void*) &&
                            alignof(F) <= alignof(void*) && std::is_invocable_v<const F&, float>;

using FloatCall = void (*)(const void* context, float value);

/// Numbers for setter functions, so that the engine's per-frame list names one in two bytes.
class FloatCalls {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kCapacity = 1024;

    /// A new number for `call`, or kNone once all are taken (its tweens are then written the slower way).
    static uint16_t Register(FloatCall call);
    static FloatCall At(uint16_t id) { return s_calls[id]; }

private:
    static inline FloatCall s_calls[kCapacity] = {};
    static inline uint16_t s_count = 0;
};

/// A float setter as a plain function and its context, so that the per-frame loop calls it without
/// going through std::function: a small callable copied in (which may be a reference to a
/// std::function that lives somewhere stable).
struct FloatSink {
    FloatCall call = nullptr;
    alignas(void*) unsigned char context[sizeof(void*)] = {};
    uint16_t id = FloatCalls::kNone; // call's number

    template <InlineFloatSetter F>
    static FloatSink Of(const F& f) {
        // The setter is copied out before it runs: it may start tweens, which can move the context.
        static const FloatCall call = [](const void* c, float v) {
            const F setter = *std::launder(static_cast<const F*>(c));
            setter(v);
        };
        static const uint16_t id = FloatCalls::Register(call);
        FloatSink sink;
        ::new (static_cast<void*>(sink.context)) F(f);
        sink.call = call;
        sink.id = id;
        return sink;
    }

    explicit operator bool() const { return call != nullptr; }
    void operator()(float v) const { call(context, v); }
};

template <typename T>
struct Accessor {
    std::function<void(T)> set;
    std::function<T()> get;
};

/// The ease input at local time `t` (t >= delay) of a step of `duration` > 0 seconds per cycle and
/// `cycles` cycles (-1: for ever): the progress in its cycle, mirrored in a yoyo's backward cycles. A
/// boundary belongs to the cycle that ends there.
float CycleProgress(double t, double delay, double duration, int cycles, CycleMode mode);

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
    /// When set, a custom float is written through this instead of its accessor's setter.
    FloatSink sink;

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
