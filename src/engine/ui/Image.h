#pragma once
// A sprite drawn in its RectTransform's rectangle, tinted by its colour. Without a sprite it draws a plain
// rectangle of its colour. It takes presses by default (raycastTarget). Main thread only.

#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

#include <memory>

namespace bl {

enum class ImageType : uint8_t {
    Simple, // The sprite stretched over the rectangle.
    Sliced, // 9-slice: the sprite's border keeps its pixel size, the middle stretches.
};

class Image : public Graphic {
public:
    Image() : Graphic(true) {}

    const std::shared_ptr<const Sprite>& sprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<const Sprite> sprite) { _sprite = std::move(sprite); }

    ImageType type() const { return _type; }
    void SetType(ImageType type) { _type = type; }

    /// Draws the sprite at its own aspect ratio, as large as fits, placed in the rectangle by the pivot.
    bool preserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool preserve) { _preserveAspect = preserve; }

    /// Where the sprite is drawn, in the RectTransform's local space: the rectangle itself, or with
    /// preserveAspect and a sprite, the part of it that keeps the sprite's aspect. Presses use the whole
    /// rectangle. Empty on an object without a RectTransform.
    Rect DrawRect() const;

    /// Sets the RectTransform's size delta to the sprite's size in pixels; nothing without a sprite.
    void SetNativeSize();

private:
    std::shared_ptr<const Sprite> _sprite;
    ImageType _type = ImageType::Simple;
    bool _preserveAspect = false;
};

} // namespace bl
