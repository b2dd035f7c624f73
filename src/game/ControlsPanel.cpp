#include "game/ControlsPanel.h"

#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/platform/KeyNames.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <iterator>

namespace bl::game {
namespace {

// The names of the keys and buttons most often bound, which the catalogues translate; any other shows as
// the platform names it.
constexpr const char* kKeyLabels[] = {
    lang::NC_("key", "RIGHT ARROW"),   lang::NC_("key", "LEFT ARROW"),     lang::NC_("key", "UP ARROW"),
    lang::NC_("key", "DOWN ARROW"),    lang::NC_("key", "ESCAPE"),         lang::NC_("key", "SPACE"),
    lang::NC_("key", "RETURN"),        lang::NC_("key", "BACKSPACE"),      lang::NC_("key", "LEFT SHIFT"),
    lang::NC_("key", "RIGHT SHIFT"),   lang::NC_("key", "LEFT STICK"),     lang::NC_("key", "RIGHT STICK"),
    lang::NC_("key", "LEFT SHOULDER"), lang::NC_("key", "RIGHT SHOULDER"), lang::NC_("key", "D-PAD UP"),
    lang::NC_("key", "D-PAD DOWN"),    lang::NC_("key", "D-PAD LEFT"),     lang::NC_("key", "D-PAD RIGHT"),
    lang::NC_("key", "BACK"),
};

void ShowKey(Text* text, const std::string& label) {
    if (text == nullptr) {
        return;
    }
    if (std::find(std::begin(kKeyLabels), std::end(kKeyLabels), label) != std::end(kKeyLabels)) {
        text->SetLocalized([label] { return lang::TrContext("key", label); });
    } else {
        text->SetText(label);
    }
}

void ShowTranslated(Text* text, const char* english) {
    if (text != nullptr) {
        text->SetTranslated(english);
    }
}

} // namespace

void ControlsPanel::OnEnable() { Refresh(); }

void ControlsPanel::OnDisable() { Controls::Current().CancelCapture(); }

void ControlsPanel::Update() {
    if (Controls::Current().Step(PlayerPrefs::Default())) {
        Refresh();
    }
}

void ControlsPanel::Wait(ControlAction action) {
    if (!isActiveAndEnabled()) {
        Log::Info("Controls: the controls panel is closed; open it to change a binding");
        return;
    }
    Controls::Current().Capture(action);
    Refresh();
}

void ControlsPanel::ResetToDefaults() {
    Controls& controls = Controls::Current();
    controls.CancelCapture();
    controls.Reset(PlayerPrefs::Default());
    Refresh();
}

void ControlsPanel::Refresh() {
    const Controls& controls = Controls::Current();
    for (ControlAction action : kControlActions) {
        const size_t i = static_cast<size_t>(action);
        if (controls.capturing() == action) {
            ShowTranslated(keyTexts[i], lang::N_("PRESS A KEY"));
            ShowTranslated(buttonTexts[i], lang::N_("OR A BUTTON"));
        } else {
            ShowKey(keyTexts[i], platform::KeyLabel(controls.key(action)));
            ShowKey(buttonTexts[i], platform::KeyLabel(controls.button(action)));
        }
    }
}

} // namespace bl::game
