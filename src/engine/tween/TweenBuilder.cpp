/*
 * Fills in one track description and hands it to the current engine. Setters write straight into
 * the builder's track and return the builder, so a later call replaces an earlier one.
 * Out-of-range cycles and delays are corrected on the spot, while a From value of the wrong shape
 * leaves the track as it was. The From overloads judge that shape by the track's kind, which must
 * therefore be set before they are called.
 */
#include "engine/tween/TweenBuilder.h"

#include "engine/core/Log.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenEngine.h"

namespace bl {
namespace {

using detail::TrackKind;

// Counts the components a caller passes to From, not those stored: a rotation counts as 3 because
// it is given as Euler angles, though its quaternion fills four. The fallback 0 matches no
// overload, so such a kind refuses every From.
int Dimensions(TrackKind kind) {
    switch (kind) {
    case TrackKind::Float:
    case TrackKind::LocalPositionX:
    case TrackKind::LocalPositionY:
    case TrackKind::LocalPositionZ:
    case TrackKind::AnchoredPositionX:
    case TrackKind::AnchoredPositionY:
    case TrackKind::LocalScaleX:
    case TrackKind::LocalScaleY:
    case TrackKind::LocalScaleZ:
        return 1;
    case TrackKind::Vec2:
    case TrackKind::AnchoredPosition:
        return 2;
    case TrackKind::Vec3:
    case TrackKind::LocalPosition:
    case TrackKind::LocalRotation:
    case TrackKind::LocalScale:
        return 3;
    case TrackKind::Vec4:
        return 4;
    }
    return 0;
}

} // namespace

TweenBuilder& TweenBuilder::SetEase(Ease ease) & {
    _track.ease = ease;
    return *this;
}

TweenBuilder& TweenBuilder::SetCycles(int cycles, CycleMode mode) & {
    _track.cycles = cycles == -1 ? -1 : (cycles < 1 ? 1 : cycles);
    _track.mode = mode;
    return *this;
}

TweenBuilder& TweenBuilder::SetDelay(double seconds) & {
    // NaN fails the comparison too and becomes 0.
    _track.delay = seconds > 0.0 ? seconds : 0.0;
    return *this;
}

TweenBuilder& TweenBuilder::SetTime(TweenTime time) & {
    _track.time = time;
    return *this;
}

TweenBuilder& TweenBuilder::From(float start) & {
    // Has to come before the size check, which would refuse a single float for this
    // three-component kind. From(2.0f) becomes (2, 2, 2).
    if (_track.kind == TrackKind::LocalScale) {
        return From(glm::vec3(start));
    }
    if (Dimensions(_track.kind) != 1) {
        Log::Error("tween: From(float) on a step that is not a single value; ignored");
        return *this;
    }
    _track.from = glm::vec4(start, 0.0f, 0.0f, 0.0f);
    _track.hasFrom = true;
    return *this;
}

TweenBuilder& TweenBuilder::From(glm::vec2 start) & {
    if (Dimensions(_track.kind) != 2) {
        Log::Error("tween: From(vec2) on a step that is not a two-component value; ignored");
        return *this;
    }
    _track.from = glm::vec4(start, 0.0f, 0.0f);
    _track.hasFrom = true;
    return *this;
}

TweenBuilder& TweenBuilder::From(glm::vec3 start) & {
    if (Dimensions(_track.kind) != 3) {
        Log::Error("tween: From(vec3) on a step that is not a three-component value; ignored");
        return *this;
    }
    if (_track.IsRotation()) {
        const glm::quat q = Transform::EulerToQuat(start);
        // All four components are used here, with w last; code reading the track must keep that
        // order.
        _track.from = glm::vec4(q.x, q.y, q.z, q.w);
    } else {
        _track.from = glm::vec4(start, 0.0f);
    }
    _track.hasFrom = true;
    return *this;
}

TweenBuilder& TweenBuilder::From(glm::vec4 start) & {
    if (Dimensions(_track.kind) != 4) {
        Log::Error("tween: From(vec4) on a step that is not a four-component value; ignored");
        return *this;
    }
    _track.from = start;
    _track.hasFrom = true;
    return *this;
}

TweenBuilder& TweenBuilder::OnComplete(std::function<void()> callback) & {
    _track.onComplete = std::move(callback);
    return *this;
}

TweenBuilder& TweenBuilder::SetLifetime(std::weak_ptr<const void> token) & {
    _track.lifetime = std::move(token);
    // An expired token and one never set look alike through the weak_ptr, so this flag tells them
    // apart.
    _track.hasLifetime = true;
    return *this;
}

TweenHandle TweenBuilder::Start() {
    TweenEngine* engine = TweenEngine::Current();
    if (engine == nullptr) {
        Log::Error("tween: Start() without a tween engine; nothing plays");
        return {};
    }
    // The track is moved out only after the engine check, so a Start() that finds no engine keeps
    // the description.
    return engine->StartTween(std::move(_track));
}

} // namespace bl
