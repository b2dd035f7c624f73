/*
 * Reads, writes and interpolates the property that a tween step animates. Values of every kind
 * travel as a vec4, with single numbers in x, so one formula mixes them all except rotations.
 * Capture must fix the start value before anything is interpolated; WriteAt then turns local time
 * into cycle progress, eases it, mixes start and end and passes the result to Write. ResetPlayback
 * makes the track capture afresh.
 */
#include "engine/tween/TweenTrack.h"

#include "engine/core/Log.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenTiming.h"

#include <cmath>
#include <limits>

namespace bl::detail {
namespace {

glm::vec4 FromQuat(glm::quat q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat ToQuat(glm::vec4 v) {
    // The glm constructor takes w first, while the vec4 stores it last.
    return glm::quat(v.w, v.x, v.y, v.z);
}

// Spherical interpolation along the shorter arc; w may leave [0, 1] for overshooting eases.
glm::quat Slerp(glm::quat a, glm::quat b, float w) {
    float cosTheta = glm::dot(a, b);
    // A quaternion and its negation are the same rotation; flipping one when the dot product is
    // negative selects the shorter arc.
    if (cosTheta < 0.0f) {
        b = -b;
        cosTheta = -cosTheta;
    }
    // Below about 0.032 radians between the quaternions, the sine is too small to divide by
    // accurately, so a normalized linear mix stands in. This also catches a dot product rounded
    // above 1, for which acos would give NaN.
    if (cosTheta > 0.9995f) {
        return glm::normalize(a * (1.0f - w) + b * w);
    }
    const float theta = std::acos(cosTheta);
    const float sinTheta = std::sin(theta);
    const glm::quat q = a * (std::sin((1.0f - w) * theta) / sinTheta) + b * (std::sin(w * theta) / sinTheta);
    return glm::normalize(q);
}

RectTransform& Rect(Transform* t) {
    // The cast is unchecked: the anchored kinds must be given a transform that really is a
    // RectTransform.
    return static_cast<RectTransform&>(*t);
}

} // namespace

uint16_t FloatCalls::Register(FloatCall call) {
    // Numbers are never given back. FloatSink::Of registers once per callable type, so the count
    // grows with types, not with tweens.
    if (s_count == kCapacity) {
        return kNone;
    }
    s_calls[s_count] = call;
    return s_count++;
}

float CycleProgress(double t, double delay, double duration, int cycles, CycleMode mode) {
    const double q = (t - delay) / duration;
    double cycle = 0.0;
    double p = 0.0;
    // At or past the end, the last cycle is held at full progress instead of opening another. Two
    // Yoyo cycles thus finish at 0, back on the start value.
    if (cycles > 0 && q >= static_cast<double>(cycles)) {
        cycle = static_cast<double>(cycles - 1);
        p = 1.0;
    } else {
        cycle = std::floor(q);
        p = q - cycle;
        // A boundary belongs to the cycle that ends there (within rounding of the summed times).
        if (p <= 1e-9 && cycle > 0.0) {
            // With q = 2.0, cycle 2 at progress 0 becomes cycle 1 at progress 1, which gives 1
            // under Restart and 0 under Yoyo. At q = 0 there is no earlier cycle to step back to.
            cycle -= 1.0;
            p = 1.0;
        }
    }
    const bool backwards = mode == CycleMode::Yoyo && IsOdd(cycle);
    return static_cast<float>(backwards ? 1.0 - p : p);
}

double TweenTrack::Span() const {
    // Infinity keeps UpdateTween's end test false for endless tracks. In a finite span the delay
    // counts once: delay 0.5, duration 2 and 3 cycles make 6.5.
    if (cycles < 0) {
        return std::numeric_limits<double>::infinity();
    }
    return delay + duration * static_cast<double>(cycles);
}

glm::vec4 TweenTrack::Read() const {
    switch (kind) {
    case TrackKind::Float: {
        // The accessor must hold the alternative that matches kind, or std::get throws.
        const auto& a = std::get<Accessor<float>>(accessor);
        return a.get ? glm::vec4(a.get(), 0.0f, 0.0f, 0.0f) : end;
    }
    case TrackKind::Vec2: {
        const auto& a = std::get<Accessor<glm::vec2>>(accessor);
        return a.get ? glm::vec4(a.get(), 0.0f, 0.0f) : end;
    }
    case TrackKind::Vec3: {
        const auto& a = std::get<Accessor<glm::vec3>>(accessor);
        return a.get ? glm::vec4(a.get(), 0.0f) : end;
    }
    case TrackKind::Vec4: {
        const auto& a = std::get<Accessor<glm::vec4>>(accessor);
        return a.get ? a.get() : end;
    }
    case TrackKind::LocalPosition:
        return glm::vec4(transform->localPosition(), 0.0f);
    case TrackKind::LocalPositionX:
        // A single axis is returned in x whichever axis it is, and Write takes it from there too.
        return glm::vec4(transform->localPosition().x, 0.0f, 0.0f, 0.0f);
    case TrackKind::LocalPositionY:
        return glm::vec4(transform->localPosition().y, 0.0f, 0.0f, 0.0f);
    case TrackKind::LocalPositionZ:
        return glm::vec4(transform->localPosition().z, 0.0f, 0.0f, 0.0f);
    case TrackKind::AnchoredPosition:
        return glm::vec4(Rect(transform).anchoredPosition(), 0.0f, 0.0f);
    case TrackKind::AnchoredPositionX:
        return glm::vec4(Rect(transform).anchoredPosition().x, 0.0f, 0.0f, 0.0f);
    case TrackKind::AnchoredPositionY:
        return glm::vec4(Rect(transform).anchoredPosition().y, 0.0f, 0.0f, 0.0f);
    case TrackKind::LocalRotation:
        return FromQuat(transform->localRotation());
    case TrackKind::LocalScale:
        return glm::vec4(transform->localScale(), 0.0f);
    case TrackKind::LocalScaleX:
        return glm::vec4(transform->localScale().x, 0.0f, 0.0f, 0.0f);
    case TrackKind::LocalScaleY:
        return glm::vec4(transform->localScale().y, 0.0f, 0.0f, 0.0f);
    case TrackKind::LocalScaleZ:
        return glm::vec4(transform->localScale().z, 0.0f, 0.0f, 0.0f);
    }
    return end;
}

void TweenTrack::Write(glm::vec4 v) {
    switch (kind) {
    case TrackKind::Float: {
        // The sink comes first because StartTween may have moved the accessor's setter out.
        if (sink) {
            sink(v.x);
            return;
        }
        const auto& set = std::get<Accessor<float>>(accessor).set;
        if (set) {
            set(v.x);
        }
        return;
    }
    case TrackKind::Vec2: {
        const auto& a = std::get<Accessor<glm::vec2>>(accessor);
        if (a.set) {
            a.set(glm::vec2(v));
        }
        return;
    }
    case TrackKind::Vec3: {
        const auto& a = std::get<Accessor<glm::vec3>>(accessor);
        if (a.set) {
            a.set(glm::vec3(v));
        }
        return;
    }
    case TrackKind::Vec4: {
        const auto& a = std::get<Accessor<glm::vec4>>(accessor);
        if (a.set) {
            a.set(v);
        }
        return;
    }
    case TrackKind::LocalPosition:
        transform->SetLocalPosition(glm::vec3(v));
        return;
    case TrackKind::LocalPositionX:
    case TrackKind::LocalPositionY:
    case TrackKind::LocalPositionZ: {
        // The whole vector is read back at each write, so the other two axes keep whatever else
        // has set them to.
        glm::vec3 p = transform->localPosition();
        // LocalPositionY gives index 1. This relies on X, Y and Z standing next to each other, in
        // that order, in TrackKind; the anchored and scale cases do the same.
        p[static_cast<int>(kind) - static_cast<int>(TrackKind::LocalPositionX)] = v.x;
        transform->SetLocalPosition(p);
        return;
    }
    case TrackKind::AnchoredPosition:
        Rect(transform).SetAnchoredPosition(glm::vec2(v));
        return;
    case TrackKind::AnchoredPositionX:
    case TrackKind::AnchoredPositionY: {
        glm::vec2 p = Rect(transform).anchoredPosition();
        p[static_cast<int>(kind) - static_cast<int>(TrackKind::AnchoredPositionX)] = v.x;
        Rect(transform).SetAnchoredPosition(p);
        return;
    }
    case TrackKind::LocalRotation:
        transform->SetLocalRotation(ToQuat(v));
        return;
    case TrackKind::LocalScale:
        transform->SetLocalScale(glm::vec3(v));
        return;
    case TrackKind::LocalScaleX:
    case TrackKind::LocalScaleY:
    case TrackKind::LocalScaleZ: {
        glm::vec3 s = transform->localScale();
        s[static_cast<int>(kind) - static_cast<int>(TrackKind::LocalScaleX)] = v.x;
        transform->SetLocalScale(s);
        return;
    }
    }
}

glm::vec4 TweenTrack::ValueAt(float w) const {
    // The endpoints are the stored values themselves, so cycles end exactly where they should.
    if (w == 0.0f) {
        return start;
    }
    if (w == 1.0f) {
        return end;
    }
    // Mixing quaternions component by component would not turn at an even rate, so rotations go
    // through Slerp.
    if (IsRotation()) {
        return FromQuat(Slerp(ToQuat(start), ToQuat(end), w));
    }
    // Weights outside 0 to 1 extrapolate, as overshooting eases need: from 0 to 10, a weight of
    // 1.1 gives 11.
    return start * (1.0f - w) + end * w;
}

// TrackTo calls this only once the delay is over, so the start is the property's value at that
// moment, not at the tween's creation.
void TweenTrack::Capture() {
    if (hasFrom) {
        start = from;
    } else {
        const bool custom = kind == TrackKind::Float || kind == TrackKind::Vec2 || kind == TrackKind::Vec3 ||
                            kind == TrackKind::Vec4;
        if (custom) {
            const bool hasGetter = std::visit(
                [](const auto& a) {
                    // The monostate has no get member, so its branch has to be chosen at compile
                    // time.
                    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::monostate>) {
                        return false;
                    } else {
                        return static_cast<bool>(a.get);
                    }
                },
                accessor);
            // Without a getter Read returns end, which makes start and end equal and every mix of
            // them the same value.
            if (!hasGetter) {
                Log::Error("tween: a custom step without a getter needs From(); it stays at its end value");
            }
        }
        start = Read();
    }
    started = true;
}

void TweenTrack::WriteAt(double t) {
    // Callers allow for rounding, so a time a hair before the delay can arrive here; it must not
    // become negative progress.
    if (t < delay) {
        Write(start);
        return;
    }
    // A zero duration would make CycleProgress divide by zero.
    if (duration <= 0.0) {
        Write(end);
        return;
    }
    // Mirroring happens before easing, so a backward cycle retraces the forward curve: a quarter
    // of the way into it, the ease is given 0.75.
    Write(ValueAt(Evaluate(ease, CycleProgress(t, delay, duration, cycles, mode))));
}

void TweenTrack::ResetPlayback() {
    started = false;
    // A value below every valid time keeps TrackTo from taking a first move to 0 as already
    // applied and skipping its write.
    local = -1.0;
    completedCycles = 0;
}

} // namespace bl::detail
