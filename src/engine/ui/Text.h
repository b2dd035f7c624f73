#pragma once
// A string drawn in its RectTransform's rectangle: colour, size in pixels, alignment inside the rectangle, a
// font id the renderer resolves ("display", "body") and a bold flag. In a live scene every change of the
// string emits a `text` trace record {object, value}. Texts do not take presses unless asked
// (raycastTarget false), so labels never hide what lies under them. Main thread only.

#include "engine/ui/Graphic.h"

#include <cstdint>
#include <string>

namespace bl {

enum class TextAnchor : uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Graphic {
public:
    Text() : Graphic(false) {}

    const std::string& text() const { return _text; }
    /// Sets the string; a change in a live scene is traced.
    void SetText(std::string text);

    /// Glyph height in canvas pixels.
    int fontSize() const { return _fontSize; }
    void SetFontSize(int pixels) { _fontSize = pixels; }

    TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor alignment) { _alignment = alignment; }

    /// The font's id, as the renderer knows it ("display", "body").
    const std::string& font() const { return _font; }
    void SetFont(std::string font) { _font = std::move(font); }

    bool bold() const { return _bold; }
    void SetBold(bool bold) { _bold = bold; }

private:
    std::string _text;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    std::string _font = "body";
    bool _bold = false;
};

} // namespace bl
