/*
 * Fits the sprite into the rectangle, or the rectangle to the sprite.
 */
#include "engine/ui/Image.h"

namespace bl {

Rect Image::DrawRect() const {
    const RectTransform* rt = rectTransform();
    if (rt == nullptr) {
        return Rect{};
    }
    Rect r = rt->rect();
    // A rectangle without area is returned as it is, which also avoids dividing by a zero height
    // below.
    if (!_preserveAspect || _sprite == nullptr || r.size.x <= 0.0f || r.size.y <= 0.0f) {
        return r;
    }
    const float spriteAspect = static_cast<float>(_sprite->width()) / static_cast<float>(_sprite->height());
    const float rectAspect = r.size.x / r.size.y;
    const glm::vec2 pivot = rt->pivot();
    // A 200 x 100 sprite in a 100 x 100 rectangle gets height 50; pivot y 0.5 moves its bottom up
    // by 25.
    if (spriteAspect > rectAspect) {
        const float height = r.size.x / spriteAspect;
        r.min.y += (r.size.y - height) * pivot.y;
        r.size.y = height;
    } else {
        const float width = r.size.y * spriteAspect;
        r.min.x += (r.size.x - width) * pivot.x;
        r.size.x = width;
    }
    return r;
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (rt == nullptr || _sprite == nullptr) {
        return;
    }
    rt->SetSizeDelta(glm::vec2(static_cast<float>(_sprite->width()), static_cast<float>(_sprite->height())));
}

} // namespace bl
