#include "engine/render/TextFit.h"

#include <SDL2/SDL_rwops.h>
#include <SDL2/SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

namespace bl {
namespace {

bool EastAsian(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x303F) || // radicals, CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x30FF) || // hiragana, katakana
           (c >= 0x3100 && c <= 0x31FF) || // bopomofo, katakana extensions
           (c >= 0x3400 && c <= 0x4DBF) || // ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) || // ideographs
           (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFF60) || // full-width forms
           (c >= 0x20000 && c <= 0x2FFFF);
}

// Marks that may not start a line: closing brackets and quotes, stops, small kana, the long vowel mark,
// and their full- and half-width forms (as code points: the fonts are cut to the texts' literals).
constexpr uint32_t kNoBreakBefore[] = {
    0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x30FB, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x30FC, 0xFF5E,
    0xFF09, 0x300D, 0x300F, 0x3011, 0x3015, 0x3009, 0x300B, 0x3019, 0x3017, 0x201D, 0x2019,
    0x309D, 0x309E, 0x30FD, 0x30FE, 0x3005, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063,
    0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
    0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65,
    0xFF70, 0x0029, 0x005D, 0x007D, 0x002C, 0x002E, 0x0021, 0x003F, 0x003A, 0x003B, 0x0025,
};

// Marks that may not end a line: opening brackets and quotes.
constexpr uint32_t kNoBreakAfter[] = {
    0xFF08, 0x300C, 0x300E, 0x3010, 0x3014, 0x3008, 0x300A, 0x3018, 0x3016,
    0x201C, 0x2018, 0xFF3B, 0xFF5B, 0xFF62, 0x0028, 0x005B, 0x007B,
};

bool NoBreakBefore(uint32_t c) {
    return std::find(std::begin(kNoBreakBefore), std::end(kNoBreakBefore), c) != std::end(kNoBreakBefore);
}

bool NoBreakAfter(uint32_t c) {
    return std::find(std::begin(kNoBreakAfter), std::end(kNoBreakAfter), c) != std::end(kNoBreakAfter);
}

constexpr const char* kFontFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
constexpr const char* kCjkFontFiles[2] = {"NotoSansCJK-Regular.ttf", "NotoSansCJK-Bold.ttf"};

// A font file's bytes, read whole when the font opens, for FreeType to read from: through the file
// every glyph it loads costs seeks and reads of its own, and in the browser each of those is a call out
// to the page's script (a screen of new text took tens of milliseconds of them). Freed as the font closes.
struct FontBytes {
    std::vector<char> data;
    Sint64 at = 0;
};

FontBytes& BytesOf(SDL_RWops* source) {
    return *static_cast<FontBytes*>(source->hidden.unknown.data1);
}

Sint64 BytesSize(SDL_RWops* source) {
    return static_cast<Sint64>(BytesOf(source).data.size());
}

Sint64 BytesSeek(SDL_RWops* source, Sint64 offset, int whence) {
    FontBytes& bytes = BytesOf(source);
    const Sint64 size = static_cast<Sint64>(bytes.data.size());
    if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END) {
        return SDL_SetError("font bytes: unknown seek origin %d", whence);
    }
    const Sint64 from = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? bytes.at : size;
    bytes.at = std::clamp<Sint64>(from + offset, 0, size);
    return bytes.at;
}

size_t BytesRead(SDL_RWops* source, void* out, size_t size, size_t count) {
    FontBytes& bytes = BytesOf(source);
    if (size == 0) {
        return 0;
    }
    const size_t left = bytes.data.size() - static_cast<size_t>(bytes.at);
    const size_t whole = std::min(count, left / size);
    std::copy_n(bytes.data.data() + bytes.at, whole * size, static_cast<char*>(out));
    bytes.at += static_cast<Sint64>(whole * size);
    return whole;
}

size_t BytesWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("font bytes: read only");
    return 0;
}

int BytesClose(SDL_RWops* source) {
    delete static_cast<FontBytes*>(source->hidden.unknown.data1);
    SDL_FreeRW(source);
    return 0;
}

// The file read whole as a source the font owns, or null when it cannot be read (TTF_OpenFont then
// says why as it always has).
SDL_RWops* ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.is_open() ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        return nullptr;
    }
    auto bytes = std::make_unique<FontBytes>();
    bytes->data.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(bytes->data.data(), size);
    SDL_RWops* source = in.gcount() == size ? SDL_AllocRW() : nullptr;
    if (source == nullptr) {
        return nullptr;
    }
    source->size = &BytesSize;
    source->seek = &BytesSeek;
    source->read = &BytesRead;
    source->write = &BytesWrite;
    source->close = &BytesClose;
    source->type = SDL_RWOPS_UNKNOWN;
    source->hidden.unknown.data1 = bytes.release();
    return source;
}

// Opens a font file; a file that opens but draws no digit (every font of the game has them) is damaged
// all the same.
TTF_Font* OpenUsable(const std::filesystem::path& file, int pixelSize, std::string& why) {
    SDL_RWops* source = ReadWhole(file);
    TTF_Font* font =
        source != nullptr ? TTF_OpenFontRW(source, 1, pixelSize) : TTF_OpenFont(file.c_str(), pixelSize);
    if (font == nullptr) {
        why = TTF_GetError();
        return nullptr;
    }
    if (TTF_GlyphIsProvided32(font, '0') == 0 || TTF_FontHeight(font) <= 0) {
        TTF_CloseFont(font);
        why = "it draws no text";
        return nullptr;
    }
    return font;
}

float Advance(TTF_Font* font, uint32_t cp) {
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0) {
        return 0.0f;
    }
    return static_cast<float>(advance);
}

} // namespace

std::filesystem::path FontFileFor(const std::filesystem::path& fontDir, std::string_view language,
                                  bool bold) {
    const int file = bold ? 1 : 0;
    if (language != "en") {
        const std::filesystem::path own = fontDir.parent_path() / "lang" / std::string(language) / "fonts";
        for (const char* name : {kFontFiles[file], kCjkFontFiles[file]}) {
            std::error_code error;
            if (std::filesystem::is_regular_file(own / name, error)) {
                return own / name;
            }
        }
    }
    return fontDir / kFontFiles[file];
}

OpenedFont OpenFontFor(const std::filesystem::path& fontDir, std::string_view language, bool bold,
                       int pixelSize) {
    const std::filesystem::path base = fontDir / kFontFiles[bold ? 1 : 0];
    OpenedFont opened{nullptr, FontFileFor(fontDir, language, bold), {}};
    std::string why;
    if (opened.file != base) {
        opened.font = OpenUsable(opened.file, pixelSize, why);
        if (opened.font != nullptr) {
            return opened;
        }
        opened.fallbackWhy = "cannot open " + opened.file.string() + " (" + why + ")";
    } else if (language != "en") {
        opened.fallbackWhy = "no " + std::string(language) + " font in " +
                             (fontDir.parent_path() / "lang" / std::string(language) / "fonts").string();
    }
    opened.file = base;
    opened.font = OpenUsable(base, pixelSize, why);
    if (opened.font == nullptr) {
        opened.fallbackWhy = "cannot open " + base.string() + " (" + why + ")";
    }
    return opened;
}

uint32_t NextCodepoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    int extra = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07u;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<size_t>(extra) >= s.size()) {
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            i += static_cast<size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

bool MayBreakBetween(uint32_t before, uint32_t after) {
    if (before == ' ' || after == ' ' || !(EastAsian(before) || EastAsian(after))) {
        return false;
    }
    return !NoBreakBefore(after) && !NoBreakAfter(before);
}

void BreakLines(TTF_Font* font, const std::string& s, float wrapWidth, std::vector<TextLine>& lines) {
    lines.clear();
    size_t lineStart = 0;
    size_t i = 0;
    float width = 0.0f;
    // The last place the line may end: at a space (which then starts no line) or before a character.
    size_t lastBreak = std::string::npos;
    bool breakAtSpace = false;
    float widthAtBreak = 0.0f;
    uint32_t previous = 0;
    while (i < s.size()) {
        const size_t at = i;
        const uint32_t cp = NextCodepoint(s, i);
        if (cp == '\n') {
            lines.push_back({lineStart, at, width});
            lineStart = i;
            width = 0.0f;
            lastBreak = std::string::npos;
            previous = 0;
            continue;
        }
        float advance = Advance(font, cp);
        if (previous != 0) {
            advance += static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font, previous, cp));
            if (at > lineStart && MayBreakBetween(previous, cp)) {
                lastBreak = at;
                breakAtSpace = false;
                widthAtBreak = width;
            }
        }
        if (cp != ' ' && wrapWidth > 0.0f && width + advance > wrapWidth && lastBreak != std::string::npos) {
            lines.push_back({lineStart, lastBreak, widthAtBreak});
            lineStart = breakAtSpace ? lastBreak + 1 : lastBreak;
            i = lineStart;
            width = 0.0f;
            lastBreak = std::string::npos;
            previous = 0;
            continue;
        }
        if (cp == ' ') {
            lastBreak = at;
            breakAtSpace = true;
            widthAtBreak = width;
        }
        width += advance;
        previous = cp;
    }
    lines.push_back({lineStart, s.size(), width});
}

TextFit FitText(FontSource& fonts, const std::string& s, glm::vec2 box, int fontSize) {
    std::vector<TextLine> lines;
    const auto measure = [&](int size) {
        TextFit fit{size, false, 0.0f, 0.0f};
        TTF_Font* font = fonts.At(size);
        if (font == nullptr) {
            fit.fits = true; // nothing to draw with: nothing overflows
            return fit;
        }
        BreakLines(font, s, box.x, lines);
        for (const TextLine& line : lines) {
            fit.width = std::max(fit.width, line.width);
        }
        fit.height = static_cast<float>(TTF_FontLineSkip(font)) * static_cast<float>(lines.size() - 1) +
                     static_cast<float>(TTF_FontHeight(font));
        // Half a pixel of slack: widths are whole pixels, rectangles need not be.
        fit.fits = fit.width <= box.x + 0.5f && fit.height <= box.y + 0.5f;
        return fit;
    };
    const TextFit full = measure(fontSize);
    if (full.fits || s.empty()) {
        return full;
    }
    const int floor = std::max(1, static_cast<int>(std::ceil(static_cast<float>(fontSize) * kShrinkFloor)));
    TextFit best = measure(floor);
    if (!best.fits) {
        return best;
    }
    // The largest size that fits, between the floor (fits) and the full size (does not).
    int low = floor, high = fontSize;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        const TextFit fit = measure(mid);
        if (fit.fits) {
            low = mid;
            best = fit;
        } else {
            high = mid;
        }
    }
    return best;
}

} // namespace bl
