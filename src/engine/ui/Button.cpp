/*
 * A press raises onClick unless the button is inactive, disabled or non-interactable.
 */
#include "engine/ui/Button.h"

namespace bl {

bool Button::Press() {
    if (!isActiveAndEnabled() || !interactable()) {
        return false;
    }
    onClick.Raise();
    return true;
}

} // namespace bl
