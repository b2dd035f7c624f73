#pragma once
// An on/off switch. A player's tap (a release inside it) flips it; so does SetIsOn from code, which reports
// the change to `onValueChanged` exactly as a tap does, whether or not the toggle is shown; a value that does
// not change reports nothing. The optional `graphic` (a checkmark) is shown while the toggle is on and hidden
// while it is off, through its tint's alpha; it should not be the target graphic. Main thread only.

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

#include <memory>

namespace bl {

class Toggle : public Selectable {
public:
    /// Called with the new value after every change.
    Event<bool> onValueChanged;

    bool isOn() const { return _isOn; }
    /// Sets the value; a change is reported to onValueChanged.
    void SetIsOn(bool on);
    /// Sets the value without reporting it (for setting up a scene).
    void SetIsOnWithoutNotify(bool on);

    /// The checkmark shown while on, or nullptr.
    Graphic* graphic() const;
    void SetGraphic(Graphic* graphic);

    /// Flips the value when the toggle is active, enabled and interactable; returns whether it did.
    bool Press() override;

    void OnEnable() override;

private:
    void ShowGraphic();

    bool _isOn = false;
    Graphic* _graphic = nullptr;
    std::weak_ptr<const void> _graphicLife;
};

} // namespace bl
