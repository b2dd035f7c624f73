#pragma once
// The elements of the screen canvases in the order they are drawn, for the renderer and for press routing,
// and the press test against them. Both are pure functions of the live scenes. Main thread only.

#include "engine/scene/RectTransform.h"

#include <vector>

namespace bl {

class Canvas;
class GameObject;
class Graphic;
class Selectable;

/// One active UI object that draws or takes presses.
struct CanvasElement {
    RectTransform* rectTransform = nullptr;
    /// The object's graphic when it is active and enabled, else nullptr.
    Graphic* graphic = nullptr;
    /// The object's control when it is active and enabled, else nullptr.
    Selectable* selectable = nullptr;
    /// The canvas whose order the element is drawn in.
    Canvas* canvas = nullptr;
    /// From the element's local space (where rectTransform->rect() lives) to screen pixels.
    glm::mat4 localToScreen{1.0f};
};

/// Every element of every enabled canvas, back to front (see Canvas for the order). Clears `out` first;
/// reusing one vector avoids allocating every frame.
void CollectCanvasElements(std::vector<CanvasElement>& out);

/// What a press at a screen point lands on.
struct UIHit {
    /// The topmost object there that takes presses, or nullptr when the press reaches no canvas element.
    GameObject* object = nullptr;
    /// The control that receives the press: the object's own, else the nearest active one above it; nullptr
    /// when the object only blocks the press (a panel's image).
    Selectable* receiver = nullptr;
};

/// The topmost element at screen point `p` that takes presses: an active, enabled control (its rectangle
/// grown by its press margin) or an active, enabled graphic that is a raycast target.
UIHit RaycastUI(glm::vec2 p);

} // namespace bl
