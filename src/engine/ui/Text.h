#pragma once
// A string drawn in its RectTransform's rectangle: colour, size in pixels, alignment inside the rectangle, a
// font id the renderer resolves ("display", "body") and a bold flag. In a live scene every change of the
// string emits a `text` trace record {object, value}. Texts do not take presses unless asked
// (raycastTarget false), so labels never hide what lies under them. Main thread only.

#include "engine/ui/Graphic.h"

#include <cstdint>
#include <functional>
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
    ~Text() override;

    const std::string& text() const { return _text; }
    /// Sets the string; a change in a live scene is traced. Ends a SetLocalized source.
    void SetText(std::string text);
    /// Sets the string from `source` (a translation, engine/core/Language.h), now and again whenever the
    /// language changes, until SetText or another source replaces it.
    void SetLocalized(std::function<std::string()> source);
    /// Shows the translation of an English text (lang::Tr), following the language; empty: no text.
    void SetTranslated(std::string english);
    /// True while the string comes from a SetLocalized source.
    bool localized() const { return static_cast<bool>(_source); }
    /// Asks the source again (the language changed).
    void Relocalize();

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
    void Show(std::string text);

    std::string _text;
    std::function<std::string()> _source;
    int _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    std::string _font = "body";
    bool _bold = false;
};

} // namespace bl
