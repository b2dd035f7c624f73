/*
 * Builds the tracks that describe tween steps and wraps each in a TweenBuilder. Two helpers do the
 * work: Custom for steps that go through a getter and setter, OnTransform for steps that address a
 * Transform directly. Each public factory only chooses a TrackKind and packs its end value into a
 * glm::vec4, so the kind alone tells how many of the four components count. Both helpers also
 * attach the lifetime token that lets a step end with its target.
 */
#include "engine/tween/Tweens.h"

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"

namespace bl {

// The one place here that calls TweenBuilder's constructor from a track; both helpers return
// through it.
struct TweenBuilderAccess {
    static TweenBuilder Make(detail::TweenTrack track) { return TweenBuilder(std::move(track)); }
};

namespace Tweens {
namespace {

using detail::Accessor;
using detail::TrackKind;
using detail::TweenTrack;

// The test is written as s > 0.0 so that NaN, which fails every comparison, becomes 0 just as a
// negative duration does.
double Seconds(double s) {
    return s > 0.0 ? s : 0.0;
}

// T is the type the getter returns and the setter takes, and it must agree with kind: Float goes
// with float, Vec3 with glm::vec3. A step writes either through set or through sink, and the
// callers here fill only one of them.
template <typename T>
TweenBuilder Custom(TrackKind kind, std::function<T()> get, std::function<void(T)> set, glm::vec4 end,
                    double seconds, std::weak_ptr<const void> lifetime, detail::FloatSink sink = {}) {
    // The error is only logged: the track is still built and returned, so the caller gets a
    // builder it can chain on.
    if (!set && !sink) {
        Log::Error("tween: a custom step without a setter animates nothing");
    }
    TweenTrack track;
    track.kind = kind;
    track.accessor = Accessor<T>{std::move(set), std::move(get)};
    track.sink = sink;
    track.end = end;
    track.duration = Seconds(seconds);
    // An empty token means "no target to outlive": only a token that came from an owner is watched.
    std::weak_ptr<const void> empty;
    // owner_before compares ownership, not whether the owner is alive. A token whose owner has
    // already died therefore still differs from the empty one and is watched, while expired()
    // would be true for both.
    if (lifetime.owner_before(empty) || empty.owner_before(lifetime)) {
        track.lifetime = std::move(lifetime);
        track.hasLifetime = true;
    }
    return TweenBuilderAccess::Make(std::move(track));
}

// The track keeps a bare pointer to the target, so the token of its game object is attached
// without condition here, unlike in Custom.
TweenBuilder OnTransform(Transform& target, TrackKind kind, glm::vec4 end, double seconds) {
    TweenTrack track;
    track.kind = kind;
    track.transform = &target;
    track.end = end;
    track.duration = Seconds(seconds);
    track.lifetime = target.gameObject().lifetime();
    track.hasLifetime = true;
    return TweenBuilderAccess::Make(std::move(track));
}

// Single-number ends travel in x: an end of 5 is stored as (5, 0, 0, 0).
glm::vec4 One(float v) {
    return {v, 0.0f, 0.0f, 0.0f};
}

} // namespace
} // namespace Tweens

// Reached from the inline Float template in the header. The std::function setter stays empty and
// the sink takes its place, which Custom accepts because it asks for just one of the two.
TweenBuilder detail::FloatStep(std::function<float()> get, FloatSink set, float end, double seconds,
                               std::weak_ptr<const void> lifetime) {
    return Tweens::Custom<float>(TrackKind::Float, std::move(get), {}, Tweens::One(end), seconds,
                                 std::move(lifetime), set);
}

namespace Tweens {

TweenBuilder Float(std::function<float()> get, std::function<void(float)> set, float end, double seconds,
                   std::weak_ptr<const void> lifetime) {
    return Custom<float>(TrackKind::Float, std::move(get), std::move(set), One(end), seconds,
                         std::move(lifetime));
}

TweenBuilder Vec2(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end,
                  double seconds, std::weak_ptr<const void> lifetime) {
    return Custom<glm::vec2>(TrackKind::Vec2, std::move(get), std::move(set), glm::vec4(end, 0.0f, 0.0f),
                             seconds, std::move(lifetime));
}

TweenBuilder Vec3(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end,
                  double seconds, std::weak_ptr<const void> lifetime) {
    return Custom<glm::vec3>(TrackKind::Vec3, std::move(get), std::move(set), glm::vec4(end, 0.0f), seconds,
                             std::move(lifetime));
}

TweenBuilder Vec4(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end,
                  double seconds, std::weak_ptr<const void> lifetime) {
    return Custom<glm::vec4>(TrackKind::Vec4, std::move(get), std::move(set), end, seconds,
                             std::move(lifetime));
}

TweenBuilder LocalPosition(Transform& target, glm::vec3 end, double seconds) {
    return OnTransform(target, TrackKind::LocalPosition, glm::vec4(end, 0.0f), seconds);
}
TweenBuilder LocalPositionX(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalPositionX, One(end), seconds);
}
TweenBuilder LocalPositionY(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalPositionY, One(end), seconds);
}
TweenBuilder LocalPositionZ(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalPositionZ, One(end), seconds);
}

// The parameter type makes the compiler reject a plain Transform; past this point the target is
// handled as a Transform and only the kind marks it as anchored.
TweenBuilder AnchoredPosition(RectTransform& target, glm::vec2 end, double seconds) {
    return OnTransform(target, TrackKind::AnchoredPosition, glm::vec4(end, 0.0f, 0.0f), seconds);
}
TweenBuilder AnchoredPositionX(RectTransform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::AnchoredPositionX, One(end), seconds);
}
TweenBuilder AnchoredPositionY(RectTransform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::AnchoredPositionY, One(end), seconds);
}

TweenBuilder LocalRotation(Transform& target, glm::vec3 eulerDegrees, double seconds) {
    // The angles become one orientation here, so whole turns are lost: 360 degrees ends in the
    // same pose as 0. The quaternion is packed with w last, whereas glm::quat's constructor takes
    // w first, so code that unpacks the end must keep this order.
    const glm::quat q = Transform::EulerToQuat(eulerDegrees);
    return OnTransform(target, TrackKind::LocalRotation, glm::vec4(q.x, q.y, q.z, q.w), seconds);
}

// One factor serves all three axes: 2 is stored as (2, 2, 2, 0) under the same kind as the vector
// overload.
TweenBuilder LocalScale(Transform& target, float uniform, double seconds) {
    return OnTransform(target, TrackKind::LocalScale, glm::vec4(glm::vec3(uniform), 0.0f), seconds);
}
TweenBuilder LocalScale(Transform& target, glm::vec3 end, double seconds) {
    return OnTransform(target, TrackKind::LocalScale, glm::vec4(end, 0.0f), seconds);
}
TweenBuilder LocalScaleX(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalScaleX, One(end), seconds);
}
TweenBuilder LocalScaleY(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalScaleY, One(end), seconds);
}
TweenBuilder LocalScaleZ(Transform& target, float end, double seconds) {
    return OnTransform(target, TrackKind::LocalScaleZ, One(end), seconds);
}

} // namespace Tweens
} // namespace bl
