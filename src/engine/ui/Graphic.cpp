/*
 * Holds a tint fade as two end colours, a start time and a duration. CrossFadeTint writes them,
 * tint() works out the blend when asked, and displayedColor() multiplies it into the set colour.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"

#include <algorithm>

namespace bl {

glm::vec4 Graphic::tint() const {
    // Returning here also keeps the division below away from a zero duration.
    if (_fadeDuration <= 0.0f) {
        return _tintTo;
    }
    const double t = (Time::unscaledTime() - _fadeStart) / static_cast<double>(_fadeDuration);
    return glm::mix(_tintFrom, _tintTo, static_cast<float>(std::clamp(t, 0.0, 1.0)));
}

void Graphic::CrossFadeTint(glm::vec4 target, float durationSeconds) {
    // Sampled before the fields below are overwritten, so an interrupted fade goes on from what is
    // shown: 1.0 to 0.5 cut at half time restarts from 0.75.
    _tintFrom = tint();
    _tintTo = target;
    _fadeStart = Time::unscaledTime();
    _fadeDuration = durationSeconds > 0.0f ? durationSeconds : 0.0f;
}

glm::vec4 Graphic::displayedColor() const {
    return glm::clamp(_color * tint(), glm::vec4(0.0f), glm::vec4(1.0f));
}

RectTransform* Graphic::rectTransform() const {
    return dynamic_cast<RectTransform*>(&transform());
}

Canvas* Graphic::canvas() const {
    for (const Transform* t = &transform(); t != nullptr; t = t->parent()) {
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) {
            return c;
        }
    }
    return nullptr;
}

void Graphic::OnEnable() {
    // A Selectable on this object that woke before its graphic existed tints it now.
    if (Selectable* selectable = gameObject().GetComponent<Selectable>()) {
        if (selectable->targetGraphic() == this) {
            selectable->RefreshTint();
        }
    }
}

} // namespace bl
