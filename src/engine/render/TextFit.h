#pragma once
// How a text is laid out in its rectangle: broken into lines where it may break, and shrunk when it would
// not fit. Lines break at spaces and, in East Asian text, between characters, but never before a closing
// mark (。、」ー…) or after an opening one (「（…). A text whose lines are wider or taller than its
// rectangle is drawn smaller, at the largest size that fits, down to kShrinkFloor of its own size; below
// that it is drawn at the floor, overflowing. The renderer draws with this, and the fit tests measure every
// catalogue's texts with it. Main thread only.

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace bl {

/// The smallest share of its own size a text is shrunk to.
inline constexpr float kShrinkFloor = 0.6f;

struct TextLine {
    size_t begin = 0, end = 0; // byte offsets
    float width = 0.0f;
};

/// The font file a language draws with: its own (assets/lang/CODE/fonts, under the base fonts' names or
/// Noto Sans CJK's) where it has one, else the base font in `fontDir` (assets/fonts). Bold for the
/// display face and bold texts.
std::filesystem::path FontFileFor(const std::filesystem::path& fontDir, std::string_view language, bool bold);

/// A font opened for drawing: the file it came from, and why it is not the language's own when that one
/// failed (empty otherwise).
struct OpenedFont {
    TTF_Font* font = nullptr;
    std::filesystem::path file;
    std::string fallbackWhy;
};

/// Opens the font a language draws with (FontFileFor) at a pixel size (SDL_ttf started). A language's own
/// font that is missing (not fetched yet in the browser) or damaged gives way to the base font, so that
/// its texts are still drawn, with `fallbackWhy` said for the caller's log; nullptr only when the base font
/// fails too. English draws with the base font and has nothing to fall back from.
OpenedFont OpenFontFor(const std::filesystem::path& fontDir, std::string_view language, bool bold,
                       int pixelSize);

/// The code point at `i` of UTF-8 text, moving `i` past it; a broken sequence reads as U+FFFD.
uint32_t NextCodepoint(const std::string& s, size_t& i);

/// Whether a line may break between two characters that touch (no space between them): East Asian
/// ideographs and kana, less the marks that may not start or end a line.
bool MayBreakBetween(uint32_t before, uint32_t after);

/// Breaks `s` into lines no wider than `wrapWidth` (0: only at newlines) with `font`'s advances and
/// kerning. A word wider than the width stays whole on a line of its own.
void BreakLines(TTF_Font* font, const std::string& s, float wrapWidth, std::vector<TextLine>& lines);

/// Opens a font at a pixel size (cached by the caller); nullptr when it cannot.
class FontSource {
public:
    virtual ~FontSource() = default;
    virtual TTF_Font* At(int pixelSize) = 0;
};

struct TextFit {
    int size = 0;                      // the pixel size to draw at
    bool fits = false;                 // false: even the floor overflows the rectangle
    float width = 0.0f, height = 0.0f; // of the lines at that size
};

/// The size at which `s`, wrapped to `box.x`, fits in `box`: `fontSize` when it does, else the largest
/// smaller size that does, down to the floor.
TextFit FitText(FontSource& fonts, const std::string& s, glm::vec2 box, int fontSize);

} // namespace bl
