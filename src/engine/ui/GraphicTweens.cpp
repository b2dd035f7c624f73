/*
 * Builds colour tweens from a getter, a setter and the lifetime of the graphic's object.
 */
#include "engine/ui/GraphicTweens.h"

#include "engine/scene/GameObject.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"

namespace bl::Tweens {

TweenBuilder Color(Graphic& target, glm::vec4 end, double seconds) {
    return Vec4([&target] { return target.color(); }, [&target](glm::vec4 c) { target.SetColor(c); }, end,
                seconds, target.gameObject().lifetime());
}

TweenBuilder Alpha(Graphic& target, float end, double seconds) {
    return Float([&target] { return target.color().a; },
                 [&target](float a) {
                     // Reads the whole colour afresh at each step, so red, green and blue set by
                     // other code during the fade are kept.
                     glm::vec4 c = target.color();
                     c.a = a;
                     target.SetColor(c);
                 },
                 end, seconds, target.gameObject().lifetime());
}

} // namespace bl::Tweens
