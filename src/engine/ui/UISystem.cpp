/*
 * Turns pointer events into presses and tells controls how they are being pointed at. Down, Move
 * and Up work on shared pointer records: Down stores the control it hit, Move may clear it, and Up
 * reads it to decide whether to act. Process runs the steps in a fixed order, ending with
 * PushFlags, so the flags describe the state after all of the frame's events. Remembered controls
 * are not owned and are re-checked through get(), since they can be disabled or destroyed between
 * events.
 */
#include "engine/ui/UISystem.h"

#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasElements.h"
#include "engine/ui/Selectable.h"

#include <algorithm>

namespace bl {
namespace {

constexpr int64_t kMousePointer = 0;

} // namespace

Selectable* UISystem::ControlRef::get() const {
    // The order matters: the lifetime is tested before the raw pointer is followed. A disabled
    // control also yields nullptr, but stays stored, so it would be returned again once enabled.
    if (control == nullptr || life.expired() || control->gameObject().destroyed() ||
        !control->isActiveAndEnabled()) {
        return nullptr;
    }
    return control;
}

void UISystem::ControlRef::Set(Selectable* s) {
    control = s;
    life = s != nullptr ? s->gameObject().lifetime() : std::weak_ptr<const void>{};
}

UISystem::~UISystem() {
    // A system installed later may have taken over s_current, which must then stay as it is.
    if (s_current == this) {
        s_current = nullptr;
    }
}

UISystem& InstallUI(Engine& engine) {
    auto system = std::make_shared<UISystem>();
    UISystem::s_current = system.get();
    // The callback's copy of the shared pointer is the sole owner after this function returns, so
    // the returned reference lasts as long as the engine keeps the callback.
    engine.AddSystem(FramePhase::Input, [system] { system->Process(); });
    return *system;
}

void UISystem::Process() {
    // Canvases are fitted first so that the hit tests below see the current screen layout.
    for (Canvas* canvas : Canvas::enabledCanvases()) {
        canvas->FitToScreen();
    }
    // A control that went away while held loses the press for good, even if it comes back.
    for (Pointer& pointer : _pointers) {
        // A stored control that get() refuses is one that was destroyed or disabled since the
        // press.
        if (pointer.held.control != nullptr && pointer.held.get() == nullptr) {
            pointer.held.Set(nullptr);
        }
    }
    // By index and by copy: a handler may push events or change the list.
    const std::vector<PointerEvent>& events = Input::PointerEvents();
    for (size_t i = 0; i < events.size(); ++i) {
        const PointerEvent event = events[i];
        HandlePointer(event);
    }
    // The mouse hovers whatever moves under it, even when it stands still.
    _hovered.Set(nullptr);
    if (const Pointer* mouse = Find(kMousePointer); mouse != nullptr && !mouse->down) {
        _hovered.Set(RaycastUI(mouse->position).receiver);
    }
    PushFlags();
}

Selectable* UISystem::HandlePointer(const PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::Down:
        return Down(event);
    case PointerPhase::Move:
        Move(event);
        return nullptr;
    case PointerPhase::Up:
        return Up(event);
    case PointerPhase::Cancel:
        // With its record gone, a later Up for this id finds nothing and cannot act.
        Erase(event.id);
        return nullptr;
    }
    return nullptr;
}

Selectable* UISystem::selected() const {
    return _selected.get();
}

Selectable* UISystem::heldBy(int64_t id) const {
    for (const Pointer& pointer : _pointers) {
        if (pointer.id == id && pointer.down) {
            return pointer.held.get();
        }
    }
    return nullptr;
}

// The result points into _pointers, so adding or erasing a record invalidates it.
UISystem::Pointer* UISystem::Find(int64_t id) {
    for (Pointer& pointer : _pointers) {
        if (pointer.id == id) {
            return &pointer;
        }
    }
    return nullptr;
}

Selectable* UISystem::Down(const PointerEvent& event) {
    // A second down without an up in between: the first press ends without acting.
    Erase(event.id);
    const glm::vec2 p(event.x, event.y);
    const UIHit hit = RaycastUI(p);
    Selectable* receiver = hit.receiver;
    // A press on empty space or on a non-interactable control clears the selection.
    _selected.Set(receiver != nullptr && receiver->interactable() ? receiver : nullptr);
    Pointer pointer;
    pointer.id = event.id;
    pointer.position = p;
    pointer.down = true;
    pointer.held.Set(receiver);
    // The record goes in before Press runs, so a handler that asks heldBy already sees this press.
    _pointers.push_back(pointer);
    if (receiver != nullptr && receiver->ActsOnPressDown() && receiver->Press()) {
        ++_pressDownActions;
        return receiver;
    }
    return nullptr;
}

void UISystem::Move(const PointerEvent& event) {
    const glm::vec2 p(event.x, event.y);
    Pointer* pointer = Find(event.id);
    if (pointer == nullptr) {
        // A pointer seen moving without a press: the mouse hovering.
        Pointer hovering;
        hovering.id = event.id;
        hovering.position = p;
        _pointers.push_back(hovering);
        return;
    }
    pointer->position = p;
    Selectable* held = pointer->held.get();
    // Only the hold is cleared; the pointer stays down, so its Up is still matched but acts on
    // nothing, even if it has returned to the control.
    if (pointer->down && held != nullptr && RaycastUI(p).receiver != held) {
        pointer->held.Set(nullptr);
    }
}

Selectable* UISystem::Up(const PointerEvent& event) {
    const glm::vec2 p(event.x, event.y);
    Pointer* pointer = Find(event.id);
    if (pointer == nullptr) {
        return nullptr;
    }
    if (!pointer->down) {
        if (event.id != kMousePointer) {
            Erase(event.id);
        }
        return nullptr;
    }
    // Taken out before the record is cleared or erased below, which would lose the hold.
    Selectable* held = pointer->held.get();
    if (event.id == kMousePointer) {
        // The mouse stays over the screen after its button comes up.
        pointer->down = false;
        pointer->position = p;
        pointer->held.Set(nullptr);
    } else {
        Erase(event.id);
    }
    // The ray is cast again because the release may be at a different point from the last move.
    // Controls that act on press-down are excluded, or one tap would act twice.
    if (held != nullptr && !held->ActsOnPressDown() && RaycastUI(p).receiver == held && held->Press()) {
        return held;
    }
    return nullptr;
}

void UISystem::Erase(int64_t id) {
    std::erase_if(_pointers, [id](const Pointer& pointer) { return pointer.id == id; });
}

// Gathers the flags per control before sending them, so a control held by two fingers, or both
// held and selected, gets one call with everything combined: held and selected but not hovered
// gives (true, false, true).
void UISystem::PushFlags() {
    _scratch.clear();
    // The returned reference is good only until the next entry is added, so callers set one flag
    // and drop it.
    auto flagsOf = [this](Selectable* s) -> Flags& {
        for (Flags& f : _scratch) {
            if (f.ref.control == s) {
                return f;
            }
        }
        Flags f;
        f.ref.Set(s);
        _scratch.push_back(f);
        return _scratch.back();
    };
    for (const Pointer& pointer : _pointers) {
        if (Selectable* held = pointer.down ? pointer.held.get() : nullptr) {
            flagsOf(held).pressed = true;
        }
    }
    if (Selectable* hovered = _hovered.get()) {
        flagsOf(hovered).hovered = true;
    }
    if (Selectable* selected = _selected.get()) {
        flagsOf(selected).selected = true;
    } else {
        // A selected control that was disabled or destroyed is forgotten here and does not regain
        // the selection when it comes back.
        _selected.Set(nullptr);
    }
    // Controls flagged last frame and not now go back to plain.
    for (const Flags& old : _flagged) {
        Selectable* s = old.ref.get();
        const bool stillFlagged =
            std::any_of(_scratch.begin(), _scratch.end(), [&](const Flags& f) { return f.ref.control == s; });
        if (s != nullptr && !stillFlagged) {
            s->SetPointerFlags(false, false, false);
        }
    }
    for (const Flags& f : _scratch) {
        f.ref.control->SetPointerFlags(f.pressed, f.hovered, f.selected);
    }
    // This frame's entries become the ones to compare against next time; the old list is cleared
    // at the next call.
    std::swap(_flagged, _scratch);
}

} // namespace bl
