#pragma once
// The controls panel over the menu: one entry for each of drink, smash and pause, showing its keyboard
// key and its gamepad button. Pressing an entry (Wait) makes it wait for the next key or button, which
// then binds; Escape cancels. The panel takes keys only while it is shown, and closing it cancels a
// wait. The scene builder sets the texts. Main thread only.

#include "engine/scene/Component.h"
#include "game/Controls.h"

#include <array>

namespace bl {
class Text;
}

namespace bl::game {

class ControlsPanel : public Component {
public:
    /// Per action, in the order of kControlActions: the key's text and the button's text.
    std::array<Text*, 3> keyTexts{};
    std::array<Text*, 3> buttonTexts{};

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// Waits for the next key or button for `action`; refused while the panel is hidden.
    void Wait(ControlAction action);
    /// Every binding back to its default.
    void ResetToDefaults();
    /// Shows the bindings in use.
    void Refresh();
};

} // namespace bl::game
