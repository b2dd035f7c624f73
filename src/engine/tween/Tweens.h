#pragma once
// Factories of tween steps. Each returns a TweenBuilder to refine, start or add to a Sequence. Durations
// are seconds (negative ones are taken as 0). The transform factories tie the step to the object's
// lifetime, so a destroyed object ends its steps quietly; the custom ones take the lifetime token of
// whatever their getter and setter reach (ui colours, audio volumes wrap these). Main thread only.

#include "engine/tween/TweenBuilder.h"
#include "engine/tween/TweenTrack.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>

namespace bl {

class Transform;
class RectTransform;

namespace detail {
TweenBuilder FloatStep(std::function<float()> get, FloatSink set, float end, double seconds,
                       std::weak_ptr<const void> lifetime);
} // namespace detail

namespace Tweens {

TweenBuilder Float(std::function<float()> get, std::function<void(float)> set, float end, double seconds,
                   std::weak_ptr<const void> lifetime = {});
/// A setter no bigger than a pointer that copies trivially (a lambda capturing one pointer or
/// reference) is kept as a plain function and context, which makes every frame's write cheaper.
template <typename Get, detail::InlineFloatSetter Set>
TweenBuilder Float(Get get, Set set, float end, double seconds, std::weak_ptr<const void> lifetime = {});
TweenBuilder Vec2(std::function<glm::vec2()> get, std::function<void(glm::vec2)> set, glm::vec2 end,
                  double seconds, std::weak_ptr<const void> lifetime = {});
TweenBuilder Vec3(std::function<glm::vec3()> get, std::function<void(glm::vec3)> set, glm::vec3 end,
                  double seconds, std::weak_ptr<const void> lifetime = {});
/// For colours (red, green, blue, alpha).
TweenBuilder Vec4(std::function<glm::vec4()> get, std::function<void(glm::vec4)> set, glm::vec4 end,
                  double seconds, std::weak_ptr<const void> lifetime = {});

TweenBuilder LocalPosition(Transform& target, glm::vec3 end, double seconds);
TweenBuilder LocalPositionX(Transform& target, float end, double seconds);
TweenBuilder LocalPositionY(Transform& target, float end, double seconds);
TweenBuilder LocalPositionZ(Transform& target, float end, double seconds);

TweenBuilder AnchoredPosition(RectTransform& target, glm::vec2 end, double seconds);
TweenBuilder AnchoredPositionX(RectTransform& target, float end, double seconds);
TweenBuilder AnchoredPositionY(RectTransform& target, float end, double seconds);

/// To Euler degrees (applied z, x, y as Transform does); interpolated as orientations along the
/// shorter arc, so (0, 0, -270) to (0, 0, -360) turns 90 degrees.
TweenBuilder LocalRotation(Transform& target, glm::vec3 eulerDegrees, double seconds);

TweenBuilder LocalScale(Transform& target, float uniform, double seconds);
TweenBuilder LocalScale(Transform& target, glm::vec3 end, double seconds);
TweenBuilder LocalScaleX(Transform& target, float end, double seconds);
TweenBuilder LocalScaleY(Transform& target, float end, double seconds);
TweenBuilder LocalScaleZ(Transform& target, float end, double seconds);

template <typename Get, detail::InlineFloatSetter Set>
TweenBuilder Float(Get get, Set set, float end, double seconds, std::weak_ptr<const void> lifetime) {
    return detail::FloatStep(std::function<float()>(std::move(get)), detail::FloatSink::Of(set), end, seconds,
                             std::move(lifetime));
}

} // namespace Tweens
} // namespace bl
