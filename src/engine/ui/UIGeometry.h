#pragma once
// Where UI elements are on the screen: pure functions of the hierarchy. Screen space is pixels with the
// origin at the bottom-left corner and y growing upwards, as pointer events and `sim` records measure it.
// An element under a root canvas maps to the screen through the transforms between it and that canvas, and
// the canvas's own place on the screen (its safe-area offset); anything above the root canvas is ignored.
// An element under no canvas maps through its world matrix. Main thread only.

#include "engine/scene/RectTransform.h"

namespace bl {

/// The matrix from the element's local space to screen pixels (z is carried along and ignored).
glm::mat4 LocalToScreenMatrix(const RectTransform& rt);

/// The four corners of the element's rectangle on the screen: bottom-left first, clockwise (as
/// RectTransform::GetWorldCorners).
void ScreenCorners(const RectTransform& rt, glm::vec2 corners[4]);

/// The element's rectangle on the screen; for a rotated element, the bounding box of its corners.
Rect ScreenRect(const RectTransform& rt);

/// Whether screen point `p` lies in `localRect` (edges included) grown by `marginPixels` screen pixels on
/// every side, under the mapping `localToScreen`. False for an element scaled to nothing or seen edge-on.
bool ScreenPointInRect(const glm::mat4& localToScreen, const Rect& localRect, glm::vec2 p,
                       float marginPixels = 0.0f);

/// Whether screen point `p` lies on the element (grown by `marginPixels` screen pixels on every side).
bool ContainsScreenPoint(const RectTransform& rt, glm::vec2 p, float marginPixels = 0.0f);

} // namespace bl
