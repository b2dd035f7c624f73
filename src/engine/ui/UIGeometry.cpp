/*
 * Maps UI rectangles to screen pixels and tests screen points against them. Corners and bounding
 * boxes push a rectangle forward through the element's matrix, while the point test runs the other
 * way and brings the point back into local space. Nothing is cached: each element query walks the
 * parent chain again, so it reflects the hierarchy as it stands at the call.
 */
#include "engine/ui/UIGeometry.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace bl {
namespace {

// The screen matrix of a root canvas: its origin sits at its safe-area offset from the screen's corner.
glm::mat4 RootCanvasMatrix(const Canvas& canvas) {
    const SafeAreaInsets insets = canvas.safeArea();
    return glm::translate(glm::mat4(1.0f), glm::vec3(insets.left, insets.bottom, 0.0f));
}

} // namespace

glm::mat4 LocalToScreenMatrix(const RectTransform& rt) {
    const Transform* rootCanvas = nullptr;
    // The walk goes on past the first canvas found, so the outermost one wins and a nested canvas
    // counts as an ordinary transform.
    for (const Transform* t = &rt; t != nullptr; t = t->parent()) {
        if (t->gameObject().GetComponent<Canvas>() != nullptr) {
            rootCanvas = t;
        }
    }
    if (rootCanvas == nullptr) {
        return rt.localToWorldMatrix();
    }
    glm::mat4 m(1.0f);
    // Each parent multiplies on the left, so the element's own transform applies first. The loop
    // stops short of the root canvas, whose local matrix is replaced by RootCanvasMatrix; for the
    // root canvas itself, m stays the identity.
    for (const Transform* t = &rt; t != rootCanvas; t = t->parent()) {
        m = t->localMatrix() * m;
    }
    return RootCanvasMatrix(*rootCanvas->gameObject().GetComponent<Canvas>()) * m;
}

void ScreenCorners(const RectTransform& rt, glm::vec2 corners[4]) {
    glm::vec3 mapped[4];
    rt.GetCorners(LocalToScreenMatrix(rt), mapped);
    for (int i = 0; i < 4; ++i) {
        corners[i] = glm::vec2(mapped[i]);
    }
}

Rect ScreenRect(const RectTransform& rt) {
    glm::vec2 corners[4];
    ScreenCorners(rt, corners);
    // Starting from a real corner rather than zero keeps the screen origin out of the box.
    glm::vec2 lo = corners[0];
    glm::vec2 hi = corners[0];
    for (const glm::vec2& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    return Rect{lo, hi - lo};
}

bool ScreenPointInRect(const glm::mat4& localToScreen, const Rect& localRect, glm::vec2 p,
                       float marginPixels) {
    // The canvas projects straight onto the screen: screen = A · local + t, with A the 2 × 2 upper-left
    // block.
    const glm::vec2 ax(localToScreen[0][0], localToScreen[0][1]);
    const glm::vec2 ay(localToScreen[1][0], localToScreen[1][1]);
    const glm::vec2 t(localToScreen[3][0], localToScreen[3][1]);
    const float det = ax.x * ay.y - ay.x * ax.y;
    // A NaN determinant would pass the size comparison, hence the separate finite check before
    // dividing.
    if (!std::isfinite(det) || std::abs(det) < 1e-12f) {
        return false;
    }
    const glm::vec2 d = p - t;
    // Cramer's rule for A · local = d. With a scale of 2 and t = (10, 0), p = (30, 8) gives d =
    // (20, 8), det = 4 and local = (10, 4).
    const glm::vec2 local((d.x * ay.y - ay.x * d.y) / det, (ax.x * d.y - d.x * ax.y) / det);
    // The margin is in screen pixels; one local unit spans |ax| (or |ay|) pixels.
    const float marginX = marginPixels > 0.0f ? marginPixels / glm::length(ax) : 0.0f;
    const float marginY = marginPixels > 0.0f ? marginPixels / glm::length(ay) : 0.0f;
    // At a scale of 2, a margin of 10 pixels grows the rectangle by 5 local units per side.
    const glm::vec2 lo = localRect.min - glm::vec2(marginX, marginY);
    const glm::vec2 hi = localRect.max() + glm::vec2(marginX, marginY);
    return local.x >= lo.x && local.y >= lo.y && local.x <= hi.x && local.y <= hi.y;
}

bool ContainsScreenPoint(const RectTransform& rt, glm::vec2 p, float marginPixels) {
    return ScreenPointInRect(LocalToScreenMatrix(rt), rt.rect(), p, marginPixels);
}

} // namespace bl
