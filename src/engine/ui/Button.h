#pragma once
// A push button. `onClick` is raised when a player's finger (or the mouse) is released inside the button it
// went down on, without having left it in between; a button that acts on press-down (the action buttons)
// raises it as soon as the finger goes down on it instead. A non-interactable button takes the press and
// raises nothing. Main thread only.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace bl {

class Button : public Selectable {
public:
    Event<> onClick;

    bool actOnPressDown() const { return _actOnPressDown; }
    void SetActOnPressDown(bool act) { _actOnPressDown = act; }

    /// Raises onClick when the button is active, enabled and interactable; returns whether it did.
    bool Press() override;
    bool ActsOnPressDown() const override { return _actOnPressDown; }

private:
    bool _actOnPressDown = false;
};

} // namespace bl
