/*
 * Keeps the on/off value and mirrors it in the alpha of an optional graphic. Taps and code both go
 * through SetIsOn, so they notify alike.
 */
#include "engine/ui/Toggle.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"

namespace bl {

void Toggle::SetIsOn(bool on) {
    if (on == _isOn) {
        return;
    }
    // The value and the graphic are updated first, so handlers already see the new state.
    SetIsOnWithoutNotify(on);
    onValueChanged.Raise(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    _isOn = on;
    ShowGraphic();
}

Graphic* Toggle::graphic() const {
    // With no graphic set the lifetime is empty and counts as expired too.
    return _graphicLife.expired() ? nullptr : _graphic;
}

void Toggle::SetGraphic(Graphic* graphic) {
    _graphic = graphic;
    _graphicLife = graphic != nullptr ? graphic->gameObject().lifetime() : std::weak_ptr<const void>{};
    ShowGraphic();
}

bool Toggle::Press() {
    if (!isActiveAndEnabled() || !interactable()) {
        return false;
    }
    SetIsOn(!_isOn);
    return true;
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic()) {
        g->CrossFadeTint(glm::vec4(1.0f, 1.0f, 1.0f, _isOn ? 1.0f : 0.0f), 0.0f);
    }
}

} // namespace bl
