#pragma once
// The base of everything a canvas draws (Image, Text): a colour, whether it takes presses, and a tint that a
// Selectable fades in and out. What the renderer draws is displayedColor() = colour × tint. The tint is a
// pure function of real time (Time::unscaledTime), so it needs no per-frame work. A graphic sits on a UI
// object (one with a RectTransform, Scene::CreateUIObject); on any other object it is neither drawn nor
// pressed. Main thread only.

#include "engine/scene/Component.h"

#include <glm/glm.hpp>

namespace bl {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    /// The colour set by the scene, code and tweens (RGBA, each in [0, 1]).
    glm::vec4 color() const { return _color; }
    void SetColor(glm::vec4 color) { _color = color; }

    /// Whether presses that land on this graphic stop here (and go to the Selectable on it or above it).
    bool raycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }

    /// The current tint, white unless a Selectable or a Toggle tints this graphic.
    glm::vec4 tint() const;
    /// Fades the tint from its current value to `target` over `durationSeconds` of real time (0 or less: at
    /// once).
    void CrossFadeTint(glm::vec4 target, float durationSeconds);
    /// The colour as drawn: colour × tint, each channel clamped to [0, 1].
    glm::vec4 displayedColor() const;

    /// The object's RectTransform, or nullptr on an object without one.
    RectTransform* rectTransform() const;
    /// The nearest canvas at or above this object, or nullptr.
    Canvas* canvas() const;

    void OnEnable() override;

protected:
    explicit Graphic(bool raycastTarget) : _raycastTarget(raycastTarget) {}

private:
    glm::vec4 _color{1.0f};
    bool _raycastTarget;
    glm::vec4 _tintFrom{1.0f};
    glm::vec4 _tintTo{1.0f};
    double _fadeStart = 0.0;
    float _fadeDuration = 0.0f;
};

} // namespace bl
