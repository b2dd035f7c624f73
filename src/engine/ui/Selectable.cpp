/*
 * Turns the interactable flag and the three pointer flags into one state, and that state into a
 * tint on the target graphic. Each setter stores its value first and then calls Transition, which
 * reads the state back through currentState(). Changes while shown fade; enabling, a new target
 * graphic and RefreshTint set the tint at once.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Graphic.h"

namespace bl {

void Selectable::SetInteractable(bool interactable) {
    if (interactable == _interactable) {
        return;
    }
    _interactable = interactable;
    if (Trace::Enabled() && gameObject().scene().live()) {
        Trace::Emit("interactable", {{"object", gameObject().name()}, {"value", interactable}});
    }
    Transition(false);
}

void Selectable::SetColors(const ColorBlock& colors) {
    if (colors == _colors) {
        return;
    }
    _colors = colors;
    Transition(false);
}

Graphic* Selectable::targetGraphic() const {
    // A graphic that was set and has since been destroyed gives nullptr; it does not fall back to
    // the graphic on this object.
    if (_targetGraphic != nullptr) {
        return _targetLife.expired() ? nullptr : _targetGraphic;
    }
    return gameObject().GetComponent<Graphic>();
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    _targetGraphic = graphic;
    _targetLife = graphic != nullptr ? graphic->gameObject().lifetime() : std::weak_ptr<const void>{};
    Transition(true);
}

SelectionState Selectable::currentState() const {
    // The order of these tests is the priority: a control that is both pressed and hovered shows
    // as pressed, and a disabled one ignores all three flags.
    if (!_interactable) {
        return SelectionState::Disabled;
    }
    if (_pressed) {
        return SelectionState::Pressed;
    }
    if (_selected) {
        return SelectionState::Selected;
    }
    if (_hovered) {
        return SelectionState::Highlighted;
    }
    return SelectionState::Normal;
}

RectTransform* Selectable::rectTransform() const {
    return dynamic_cast<RectTransform*>(&transform());
}

void Selectable::RefreshTint() {
    Transition(true);
}

void Selectable::OnEnable() {
    Transition(true);
}

void Selectable::OnDisable() {
    // A hidden control forgets its pointers; it shows its state afresh when it comes back.
    _pressed = false;
    _hovered = false;
    _selected = false;
}

void Selectable::SetPointerFlags(bool pressed, bool hovered, bool selected) {
    // The flags arrive every frame. Without this test each call would restart the fade from its
    // current tint, and it would not finish in its set time.
    if (pressed == _pressed && hovered == _hovered && selected == _selected) {
        return;
    }
    _pressed = pressed;
    _hovered = hovered;
    _selected = selected;
    Transition(false);
}

void Selectable::Transition(bool instant) {
    // Hidden controls keep their tint; OnEnable sets it when they show again.
    if (!isActiveAndEnabled()) {
        return;
    }
    Graphic* graphic = targetGraphic();
    if (graphic == nullptr) {
        return;
    }
    glm::vec4 tint = _colors.normalColor;
    switch (currentState()) {
    case SelectionState::Normal:
        tint = _colors.normalColor;
        break;
    case SelectionState::Highlighted:
        tint = _colors.highlightedColor;
        break;
    case SelectionState::Pressed:
        tint = _colors.pressedColor;
        break;
    case SelectionState::Selected:
        tint = _colors.selectedColor;
        break;
    case SelectionState::Disabled:
        tint = _colors.disabledColor;
        break;
    }
    // The multiplier scales alpha along with the colour; values above 1 are kept in the tint and
    // clamped only in displayedColor().
    graphic->CrossFadeTint(tint * _colors.colorMultiplier, instant ? 0.0f : _colors.fadeDuration);
}

} // namespace bl
