#pragma once
// The transform of a canvas element. Its rectangle is given relative to the parent's rectangle: anchors
// (fractions of the parent's size), a pivot (a fraction of its own size), an anchored position (pixels
// from the anchor reference point to the pivot) and a size delta (pixels added to the anchored span).
// The local position is derived from these, so setting either one moves the other. One canvas unit is
// one screen pixel.

#include "engine/scene/Transform.h"

namespace bl {

/// A rectangle in some local space: minimum corner and size.
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 size{0.0f};
    glm::vec2 max() const { return min + size; }
    glm::vec2 center() const { return min + size * 0.5f; }
    bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

/// Where a child's rectangle and pivot land inside its parent's rectangle (parent-local space). Pure.
struct RectLayout {
    Rect rect;             // In the child's own local space (pivot at the origin).
    glm::vec2 anchorRef{}; // The anchor reference point in the parent's local space.
};
RectLayout ResolveRect(const Rect& parentRect, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                       glm::vec2 sizeDelta);

class RectTransform : public Transform {
public:
    using Transform::Transform;

    glm::vec2 anchorMin() const { return _anchorMin; }
    glm::vec2 anchorMax() const { return _anchorMax; }
    glm::vec2 pivot() const { return _pivot; }
    glm::vec2 anchoredPosition() const { return _anchoredPosition; }
    glm::vec2 sizeDelta() const { return _sizeDelta; }

    /// Changing anchors or pivot keeps the anchored position (so the element may move on screen).
    void SetAnchorMin(glm::vec2 v) { Assign(_anchorMin, v); }
    void SetAnchorMax(glm::vec2 v) { Assign(_anchorMax, v); }
    void SetAnchors(glm::vec2 min, glm::vec2 max) {
        Assign(_anchorMin, min);
        Assign(_anchorMax, max);
    }
    void SetPivot(glm::vec2 v) { Assign(_pivot, v); }
    void SetAnchoredPosition(glm::vec2 v) { Assign(_anchoredPosition, v); }
    void SetSizeDelta(glm::vec2 v) { Assign(_sizeDelta, v); }

    /// The rectangle in this transform's local space.
    Rect rect() const;
    /// The parent's rectangle in the parent's local space (empty when the parent is not a rect).
    Rect parentRect() const;

    glm::vec3 localPosition() const override;
    void SetLocalPosition(glm::vec3 position) override;

    /// The four corners in world space (canvas pixels for a screen canvas): bottom-left first, clockwise.
    void GetWorldCorners(glm::vec3 corners[4]) const;
    /// The four corners mapped by `localToSpace` from this transform's local space, in the same order.
    void GetCorners(const glm::mat4& localToSpace, glm::vec3 corners[4]) const;

    bool IsRect() const override { return true; }

private:
    glm::vec2 _anchorMin{0.5f, 0.5f};
    glm::vec2 _anchorMax{0.5f, 0.5f};
    glm::vec2 _pivot{0.5f, 0.5f};
    glm::vec2 _anchoredPosition{0.0f};
    glm::vec2 _sizeDelta{100.0f, 100.0f};
    float _localZ = 0.0f;
};

} // namespace bl
