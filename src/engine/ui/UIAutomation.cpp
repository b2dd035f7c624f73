/*
 * Finds objects by name and works their controls for automated runs, reporting why a press could
 * not be made. FlipToggleAsPlayer calls the toggle's Press directly, while PressButtonAsPlayer
 * sends a finger down and up through the UI system at the button's centre, so whatever covers the
 * button gets the press.
 */
#include "engine/ui/UIAutomation.h"

#include "engine/core/Input.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasElements.h"
#include "engine/ui/TapScript.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UISystem.h"

namespace bl {
namespace {

// Fingers of PressButtonAsPlayer: below the taps' ids, far above the platform's.
int64_t s_nextFinger = TapScript::kFirstPointerId / 2;

} // namespace

// Searches the active scene, then the persistent one, and returns the first active match. An
// inactive match is only remembered, so an active object in the persistent scene wins over an
// inactive one in the active scene.
GameObject* FindUIObject(std::string_view name) {
    Engine& engine = Engine::Current();
    GameObject* inactive = nullptr;
    for (const Scene* scene : {static_cast<const Scene*>(engine.activeScene()),
                               static_cast<const Scene*>(&engine.persistentScene())}) {
        if (scene == nullptr) {
            continue;
        }
        for (const auto& object : scene->objects()) {
            if (object->name() != name || object->destroyed()) {
                continue;
            }
            if (object->activeInHierarchy()) {
                return object.get();
            }
            if (inactive == nullptr) {
                inactive = object.get();
            }
        }
    }
    return inactive;
}

// An empty result means the toggle now has the wanted value or Press was called to flip it;
// otherwise the text says what stood in the way.
std::string FlipToggleAsPlayer(std::string_view name, bool on) {
    const std::string quoted = "'" + std::string(name) + "'";
    GameObject* object = FindUIObject(name);
    if (object == nullptr) {
        return "no object is named " + quoted;
    }
    Toggle* toggle = object->GetComponent<Toggle>();
    if (toggle == nullptr) {
        return quoted + " has no toggle";
    }
    if (!toggle->isActiveAndEnabled()) {
        return quoted + " is not shown, so a player cannot tap it";
    }
    if (!toggle->interactable()) {
        return quoted + " is not interactable";
    }
    // A toggle already at the wanted value is left alone, so its change event is not raised.
    if (toggle->isOn() != on) {
        toggle->Press();
    }
    return {};
}

PlayerPress PressButtonAsPlayer(std::string_view name) {
    PlayerPress press;
    const std::string quoted = "'" + std::string(name) + "'";
    UISystem* ui = UISystem::Current();
    if (ui == nullptr) {
        press.message = "no UI system is installed";
        return press;
    }
    GameObject* object = FindUIObject(name);
    if (object == nullptr) {
        press.message = "no object is named " + quoted;
        return press;
    }
    Button* button = object->GetComponent<Button>();
    if (button == nullptr) {
        press.message = quoted + " has no button";
        return press;
    }
    if (!button->isActiveAndEnabled()) {
        press.message = quoted + " is not shown, so a player cannot press it";
        return press;
    }
    const RectTransform* rt = button->rectTransform();
    if (rt == nullptr) {
        press.message = quoted + " is not on a canvas";
        return press;
    }
    const glm::vec2 centre = ScreenRect(*rt).center();
    // Asked before the finger goes down: the click may hide the button.
    press.reached = RaycastUI(centre).receiver == button;
    // A new id for each press keeps it apart from other pointers.
    const int64_t finger = s_nextFinger++;
    const Selectable* downActed = ui->HandlePointer({finger, PointerPhase::Down, centre.x, centre.y});
    const Selectable* upActed = ui->HandlePointer({finger, PointerPhase::Up, centre.x, centre.y});
    // Either event may be the one that acts, as some controls act on the down and others on the
    // release. A button that is reached but does not act gets no message here.
    press.acted = press.reached && (downActed == button || upActed == button);
    if (!press.reached) {
        press.message = quoted + " is covered at its centre (" + std::to_string(centre.x) + ", " +
                        std::to_string(centre.y) + ")";
    }
    return press;
}

nlohmann::json RectSample(const RectTransform& rt) {
    const Rect r = ScreenRect(rt);
    // The rectangle is written as left, bottom, right, top in screen pixels, not as a position and
    // size.
    return {{"corner", {rt.anchorMin().x, rt.anchorMin().y}},
            {"pos", {rt.anchoredPosition().x, rt.anchoredPosition().y}},
            {"rect", {r.min.x, r.min.y, r.max().x, r.max().y}}};
}

} // namespace bl
