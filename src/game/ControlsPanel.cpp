/*
 * Shows the bindings and lets the player change them, leaving the bindings and the wait itself to
 * Controls. Wait starts a capture, Update steps it each frame, and Refresh redraws every row from
 * Controls whenever something may have changed.
 */
#include "game/ControlsPanel.h"

#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/platform/KeyNames.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"

namespace bl::game {
namespace {

// A key's or button's name follows the language (KeyNames.h says which are translated).
void ShowKey(Text* text, Key key) {
    if (text != nullptr) {
        text->SetLocalized([key] { return platform::LocalizedKeyLabel(key); });
    }
}

void ShowTranslated(Text* text, const char* english) {
    if (text != nullptr) {
        text->SetTranslated(english);
    }
}

} // namespace

void ControlsPanel::OnEnable() { Refresh(); }

// Closing the panel must end the wait: with Update no longer stepping it, Pressed would stay false
// for every action.
void ControlsPanel::OnDisable() { Controls::Current().CancelCapture(); }

void ControlsPanel::Update() {
    if (Controls::Current().Step(PlayerPrefs::Default())) {
        Refresh();
    }
}

void ControlsPanel::Wait(ControlAction action) {
    // Refused while closed for the same reason, as no Update would finish the capture.
    if (!isActiveAndEnabled()) {
        Log::Info("Controls: the controls panel is closed; open it to change a binding");
        return;
    }
    Controls::Current().Capture(action);
    Refresh();
}

void ControlsPanel::ResetToDefaults() {
    Controls& controls = Controls::Current();
    // Cancelled first, or the wait would outlast the reset and the next key would change a
    // default.
    controls.CancelCapture();
    controls.Reset(PlayerPrefs::Default());
    Refresh();
}

void ControlsPanel::Refresh() {
    const Controls& controls = Controls::Current();
    // All rows are redrawn, because a swap changes two of them.
    for (ControlAction action : kControlActions) {
        const size_t i = static_cast<size_t>(action);
        if (controls.capturing() == action) {
            ShowTranslated(keyTexts[i], lang::N_("PRESS A KEY"));
            ShowTranslated(buttonTexts[i], lang::N_("OR A BUTTON"));
        } else {
            ShowKey(keyTexts[i], controls.key(action));
            ShowKey(buttonTexts[i], controls.button(action));
        }
    }
}

} // namespace bl::game
