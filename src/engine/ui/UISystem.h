#pragma once
// Routes pointer presses to the canvases, once per frame in the engine's input phase (before time advances,
// so button handlers run there). InstallUI adds one to an engine; it lives as long as that engine.
//
// Each frame it first refits every root canvas to the screen, then takes this frame's Input::PointerEvents()
// in order. Every pointer is tracked on its own (each touch finger by its id, the mouse as pointer 0), so two
// fingers can hold and press two controls at once. A finger going down is given to the topmost element there
// that takes presses (RaycastUI); the control receiving it shows its pressed tint while the finger holds it.
// A control that acts on press-down (Button::actOnPressDown) acts at once; any other acts when the finger is
// released over it, unless the finger left it in between (leaving cancels the press for good). A press on
// a non-interactable control, or on an element that only blocks, does nothing, and nothing under it gets it.
// A press also selects the interactable control it lands on (selected tint) and deselects the previous one.
// The mouse, pointer 0, highlights the control under it while no button is held. Main thread only.

#include "engine/core/Input.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

namespace bl {

class Engine;
class Selectable;

class UISystem {
public:
    UISystem() = default;
    ~UISystem();
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;

    /// The system of the running engine, or nullptr when none is installed.
    static UISystem* Current() { return s_current; }

    /// One frame: refit the canvases, route this frame's pointer events, update the controls' states.
    void Process();
    /// Routes one pointer event (Process calls it for each of the frame's events). Returns the control that
    /// acted on it (clicked, flipped), or nullptr.
    Selectable* HandlePointer(const PointerEvent& event);

    /// How many presses have reached a control that acts on press-down (the action buttons) so far: a
    /// frame that raises it handled such a press, for the browser's input-latency figure.
    uint64_t pressDownActions() const { return _pressDownActions; }

    /// The control that the last press selected, or nullptr.
    Selectable* selected() const;
    /// The control that pointer `id` holds (down on it and not cancelled), or nullptr.
    Selectable* heldBy(int64_t id) const;

private:
    struct ControlRef {
        Selectable* control = nullptr;
        std::weak_ptr<const void> life;
        Selectable* get() const;
        void Set(Selectable* s);
    };
    struct Pointer {
        int64_t id = 0;
        glm::vec2 position{0.0f};
        bool down = false;
        ControlRef held;
    };
    struct Flags {
        ControlRef ref;
        bool pressed = false;
        bool hovered = false;
        bool selected = false;
    };

    Pointer* Find(int64_t id);
    Selectable* Down(const PointerEvent& event);
    void Move(const PointerEvent& event);
    Selectable* Up(const PointerEvent& event);
    void Erase(int64_t id);
    void PushFlags();

    std::vector<Pointer> _pointers;
    uint64_t _pressDownActions = 0;
    ControlRef _selected;
    ControlRef _hovered;
    std::vector<Flags> _flagged;
    std::vector<Flags> _scratch;

    friend UISystem& InstallUI(Engine& engine);
    static inline UISystem* s_current = nullptr;
};

/// Creates the UI system, adds it to the engine's input phase and returns it.
UISystem& InstallUI(Engine& engine);

} // namespace bl
