/*
 * Works out a rectangle from the parent's rectangle, and from it the local position and corners.
 * No result is stored: each query climbs through parentRect() until it meets a parent that is not
 * a rect.
 */
#include "engine/scene/RectTransform.h"

namespace bl {

RectLayout ResolveRect(const Rect& parentRect, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                       glm::vec2 sizeDelta) {
    const glm::vec2 minPoint = parentRect.min + anchorMin * parentRect.size;
    const glm::vec2 maxPoint = parentRect.min + anchorMax * parentRect.size;
    const glm::vec2 size = (maxPoint - minPoint) + sizeDelta;
    RectLayout layout;
    layout.rect.min = -pivot * size;
    layout.rect.size = size;
    // On one axis, a parent from -200 to 200 with anchors 0 and 1, pivot 0.25 and size delta -20
    // gives size 380, rect.min -95 and anchorRef -100.
    layout.anchorRef = minPoint + (maxPoint - minPoint) * pivot;
    return layout;
}

Rect RectTransform::parentRect() const {
    const auto* p = dynamic_cast<const RectTransform*>(parent());
    // With an empty parent rectangle the anchors have no effect, and the size is the size delta
    // alone.
    return p != nullptr ? p->rect() : Rect{};
}

Rect RectTransform::rect() const {
    return ResolveRect(parentRect(), _anchorMin, _anchorMax, _pivot, _sizeDelta).rect;
}

glm::vec3 RectTransform::localPosition() const {
    const RectLayout layout = ResolveRect(parentRect(), _anchorMin, _anchorMax, _pivot, _sizeDelta);
    return {layout.anchorRef + _anchoredPosition, _localZ};
}

void RectTransform::SetLocalPosition(glm::vec3 position) {
    const RectLayout layout = ResolveRect(parentRect(), _anchorMin, _anchorMax, _pivot, _sizeDelta);
    // Inverts localPosition(), so reading the position back gives the one set here.
    Assign(_anchoredPosition, glm::vec2(position) - layout.anchorRef);
    Assign(_localZ, position.z);
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) const { GetCorners(localToWorldMatrix(), corners); }

void RectTransform::GetCorners(const glm::mat4& m, glm::vec3 corners[4]) const {
    const Rect r = rect();
    const glm::vec2 lo = r.min;
    const glm::vec2 hi = r.max();
    corners[0] = glm::vec3(m * glm::vec4(lo.x, lo.y, 0, 1));
    corners[1] = glm::vec3(m * glm::vec4(lo.x, hi.y, 0, 1));
    corners[2] = glm::vec3(m * glm::vec4(hi.x, hi.y, 0, 1));
    corners[3] = glm::vec3(m * glm::vec4(hi.x, lo.y, 0, 1));
}

} // namespace bl
