#pragma once
// The base of the controls a player presses (Button, Toggle): an interactable flag, a ColorBlock that tints a
// target graphic by state, and a press area. The UI system routes presses here: a press that lands on the
// control's rectangle (grown by `pressMarginPixels` on every side) or on a graphic under it that takes
// presses goes to the control, interactable or not; only an interactable control acts on it. In a live scene
// every change of the interactable flag emits an `interactable` trace record {object, value}. Main thread
// only.

#include "engine/scene/Component.h"
#include "engine/ui/ColorBlock.h"

#include <cstdint>
#include <memory>

namespace bl {

class Graphic;
class RectTransform;

enum class SelectionState : uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component {
public:
    bool interactable() const { return _interactable; }
    /// A non-interactable control still takes the presses that land on it, and does nothing with them.
    void SetInteractable(bool interactable);

    const ColorBlock& colors() const { return _colors; }
    /// Replaces the tints; the target graphic fades to the current state's new tint.
    void SetColors(const ColorBlock& colors);

    /// The graphic tinted by state: the one set here, else the first Graphic on this object; nullptr if none.
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* graphic);

    /// Extra pixels on every side of the rectangle that still take presses (for moving targets); default 0.
    float pressMarginPixels() const { return _pressMarginPixels; }
    void SetPressMarginPixels(float pixels) { _pressMarginPixels = pixels > 0.0f ? pixels : 0.0f; }

    /// Disabled when not interactable, else pressed while a pointer holds it, else selected, else
    /// highlighted while the mouse hovers it, else normal.
    SelectionState currentState() const;
    bool isPressed() const { return _pressed; }
    bool isSelected() const { return _selected; }

    /// The object's RectTransform, or nullptr on an object without one.
    RectTransform* rectTransform() const;

    /// What a completed press by a player does (a click, a flip), with a player's limits: nothing unless the
    /// control is active, enabled and interactable. Returns whether it acted.
    virtual bool Press() = 0;
    /// True for controls that act when the finger goes down rather than on a release inside them.
    virtual bool ActsOnPressDown() const { return false; }

    /// Sets the target graphic's tint for the current state at once.
    void RefreshTint();

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class UISystem;

    // The UI system's view of the pointers, pushed once per frame.
    void SetPointerFlags(bool pressed, bool hovered, bool selected);
    void Transition(bool instant);

    bool _interactable = true;
    ColorBlock _colors;
    Graphic* _targetGraphic = nullptr;
    std::weak_ptr<const void> _targetLife;
    float _pressMarginPixels = 0.0f;
    bool _pressed = false;
    bool _hovered = false;
    bool _selected = false;
};

} // namespace bl
